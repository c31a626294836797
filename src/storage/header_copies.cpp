/*
 * Reads a header copy as JSON and puts a copy in the place of the current header. The old header
 * first gets a second name in the merged-copies folder, and only then does the rename replace it,
 * so a failure before the rename leaves it where it was. The swap does not parse the copy; that is
 * left to read_header_copy.
 */
#include "storage/header_copies.h"

#include <exception>
#include <system_error>

#include "crypto/exceptions.h"
#include "storage/atomic_write.h"
#include "storage/posix_file.h"
#include "storage/safe_names.h"
#include "storage/vault_manager.h"

namespace ferrolume {
namespace {

constexpr std::uint64_t MAX_HEADER_COPY_SIZE = std::uint64_t{1} << 20;

void keep_old_header(const std::filesystem::path& header, const std::filesystem::path& kept) {
    std::error_code error;
    std::filesystem::create_hard_link(header, kept, error);
    // Serves where hard links are refused. copy_file throws on failure, which stops the swap
    // before the old header is replaced.
    if (error)
        std::filesystem::copy_file(header, kept);
}

}  // namespace

Json read_header_copy(const std::filesystem::path& copy) {
    try {
        return parse_json(as_text(read_small_file(copy, MAX_HEADER_COPY_SIZE)));
    } catch (const std::exception& error) {
        std::throw_with_nested(InvalidVaultHeaderError("No se pudo leer la copia de la cabecera " +
                                                       copy.filename().string() + ": " +
                                                       error.what()));
    }
}

std::filesystem::path put_header_copy_in_place(const std::filesystem::path& vault_dir,
                                               const std::filesystem::path& copy) {
    const std::filesystem::path header = vault_dir / META_FILENAME;
    const std::filesystem::path folder = vault_dir / MERGED_CONFLICTS_DIRNAME;
    create_private_directory(folder);
    // Stays empty, and is returned so, when the vault had no header to set aside.
    std::filesystem::path kept;
    if (names_anything(header)) {
        kept = free_destination(folder, META_FILENAME);
        keep_old_header(header, kept);
        // Must come before the rename: otherwise a power cut could keep the new header and lose
        // the old one's second name.
        sync_directory(folder);
    }
    // The rename uses up `copy`: afterwards that file exists only as the header.
    rename_or_throw(copy, header);
    sync_directory(vault_dir);
    return kept;
}

}  // namespace ferrolume
