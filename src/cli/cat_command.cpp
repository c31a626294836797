#include "cli/cat_command.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "cli/exit_status.h"
#include "cli/stored_file_lookup.h"
#include "crypto/exceptions.h"
#include "utils/errors.h"

namespace ferrolume::cli {
namespace {

// Straight to the descriptor: plaintext is never kept in a stream's buffer
// beyond the call, and a closed pipe or a full disk is an error, not silence.
void write_to_standard_output(ByteView chunk) {
    std::size_t written = 0;
    while (written < chunk.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, chunk.data() + written, chunk.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(),
                                    "No se pudo escribir en la salida estándar");
        }
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace

int write_stored_file(const VaultManager& manager, const std::string& operand) {
    const std::optional<FileEntry> file = the_file_named_by(manager, operand);
    if (!file)
        return STATUS_USAGE;
    try {
        manager.read_verified(file->id, write_to_standard_output);
    } catch (const FileNotFoundError& missing) {
        // Only the encrypted copy can be missing here: the vault is damaged.
        throw DataCorruptionError(missing.what());
    }
    return STATUS_SUCCESS;
}

}  // namespace ferrolume::cli
