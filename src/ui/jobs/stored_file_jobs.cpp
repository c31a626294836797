/*
 * Runs two worker jobs on one stored file: the first gathers its verified plaintext in a wipeable
 * buffer and decodes it for the preview, the second hands a new source file to the vault. Both
 * give totals and the file's start to the JobControl, look for a stop before calling the vault,
 * and mark the file finished only on success. Failures leave as exceptions.
 */
#include "ui/jobs/stored_file_jobs.h"

#include <cstring>
#include <system_error>

#include "crypto/exceptions.h"
#include "crypto/secure_buffer.h"
#include "ui/jobs/preview_content.h"
#include "utils/errors.h"

namespace ferrolume {

namespace {

[[noreturn]] void throw_size_mismatch(const FileEntry& entry) {
    throw DataCorruptionError("Error de integridad en " + entry.original_name +
                              ": el tamaño no coincide con el registrado.");
}

}  // namespace

void read_preview_job(const VaultManager& vault, const FileEntry& entry, JobControl& control,
                      PreviewContent& content) {
    // A negative recorded size counts as 0, so any non-empty chunk is then a mismatch.
    const auto size = static_cast<std::uint64_t>(entry.original_size > 0 ? entry.original_size : 0);
    control.set_totals(1, size);
    control.begin_file(0, entry.original_name);
    control.throw_if_cancelled();
    // Refused here as well as before the job: above the limit the core
    // reads in two passes and nothing bounds what memory would hold.
    if (size > PREVIEW_SIZE_LIMIT)
        throw InvalidArgumentError("El archivo es demasiado grande para la vista previa.");
    SecureBuffer plaintext(static_cast<std::size_t>(size));
    std::size_t filled = 0;
    vault.read_verified(entry.id, [&](ByteView chunk) {
        // `filled` never passes the buffer's size, so the subtraction cannot wrap. With 10 bytes
        // recorded and 8 filled, a 3-byte chunk is refused before it is copied.
        if (chunk.size() > plaintext.size() - filled)
            throw_size_mismatch(entry);
        if (!chunk.empty())
            std::memcpy(plaintext.data() + filled, chunk.data(), chunk.size());
        filled += chunk.size();
    });
    // The check inside the callback catches only a payload that is too long; this one catches one
    // that ended early.
    if (filled != plaintext.size())
        throw_size_mismatch(entry);
    control.throw_if_cancelled();
    content.decode(plaintext.view());
    control.finish_file(size);
}

ReplaceResult replace_content_job(VaultManager& vault, const FileEntry& entry,
                                  const std::filesystem::path& source, JobControl& control) {
    std::error_code error;
    // A size that cannot be read becomes 0 for the progress and does not end the job.
    const std::uintmax_t size = std::filesystem::file_size(source, error);
    control.set_totals(1, error ? 0 : static_cast<std::uint64_t>(size));
    control.begin_file(0, source.filename().string());
    control.throw_if_cancelled();
    ReplaceResult result = vault.replace_file_content(entry.id, source, control.file_progress());
    control.finish_file(error ? 0 : static_cast<std::uint64_t>(size));
    return result;
}

}  // namespace ferrolume
