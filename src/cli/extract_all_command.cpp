/*
 * Exports the vault's files one after another, letting only the first of each name overwrite, and
 * keeps the first failure's status while the loop goes on.
 */
#include "cli/extract_all_command.h"

#include <iostream>
#include <string>
#include <unordered_set>

#include "cli/display_text.h"
#include "cli/exit_status.h"
#include "crypto/exceptions.h"
#include "utils/errors.h"

namespace ferrolume::cli {

int extract_every_file(VaultManager& manager, const std::filesystem::path& destination,
                       bool overwrite, const ProgressCallback& progress) {
    int status = STATUS_SUCCESS;
    std::unordered_set<std::string> written_names;
    for (const FileEntry& entry : manager.list_files()) {
        // insert gives false for a name already met, even if that earlier export failed: with two
        // files called a.txt and overwrite true, the first may replace a.txt on disk and the
        // second is passed false.
        const bool first_of_its_name = written_names.insert(entry.original_name).second;
        try {
            const std::filesystem::path written = manager.export_file(
                entry.id, destination, std::nullopt, overwrite && first_of_its_name, progress);
            std::cout << printable(written.string()) << '\n';
        } catch (...) {
            std::exception_ptr error = std::current_exception();
            try {
                // Rethrown so that its type can be matched; an error of another type goes on to
                // report_error unchanged.
                std::rethrow_exception(error);
            } catch (const FileNotFoundError& missing) {
                // Only the encrypted copy can be missing here: the vault is damaged.
                error = std::make_exception_ptr(DataCorruptionError(missing.what()));
            } catch (...) {
            }
            const int failure = report_error(error, entry.original_name);
            if (status == STATUS_SUCCESS)
                status = failure;
        }
    }
    return status;
}

}  // namespace ferrolume::cli
