#pragma once

#include <optional>
#include <string>
#include <vector>

#include "storage/models.h"
#include "storage/vault_manager.h"

namespace ferrolume::cli {

// The stored files an operand of extract, rm, rename or cat names: the file
// whose id it is, else every file stored under exactly that name (several
// files may share one). An id wins over a file named like another's id.
std::vector<FileEntry> files_named_by(const VaultManager& manager, const std::string& operand);

// The text for an operand that names no stored file.
std::string nothing_named_text(const std::string& operand);

// Writes on standard error that `operand` names several files, one line per
// file with its id, so that the user can pick one.
void list_ambiguous(const std::string& operand, const std::vector<FileEntry>& files);

// The one file `operand` names. Raises StoredNameNotFoundError when it names none;
// when it names several, lists them (list_ambiguous) and gives nothing: the
// caller then does nothing and exits with the usage status.
std::optional<FileEntry> the_file_named_by(const VaultManager& manager, const std::string& operand);

// The ids of the files `operands` name, one per operand in order; an
// operand that names no file keeps its place as itself (removing it then
// finds nothing). When one names several files, lists them and gives
// nothing, so that nothing is removed.
std::optional<std::vector<std::string>> ids_named_by(const VaultManager& manager,
                                                     const std::vector<std::string>& operands);

}  // namespace ferrolume::cli
