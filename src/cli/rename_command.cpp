/*
 * Resolves an operand to one stored file and renames that file by its id.
 */
#include "cli/rename_command.h"

#include <iostream>

#include "cli/display_text.h"
#include "cli/exit_status.h"
#include "cli/stored_file_lookup.h"

namespace ferrolume::cli {

int rename_stored_file(VaultManager& manager, const std::string& operand,
                       const std::string& new_name) {
    // Empty means several files matched and were already listed; no match at all throws instead.
    const std::optional<FileEntry> file = the_file_named_by(manager, operand);
    if (!file)
        return STATUS_USAGE;
    const FileEntry renamed = manager.rename_file(file->id, new_name);
    // Printed from the entry rename_file returned, not from new_name.
    std::cout << printable(renamed.id) << '\t' << printable(renamed.original_name) << '\n';
    return STATUS_SUCCESS;
}

}  // namespace ferrolume::cli
