#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "storage/models.h"

namespace ferrolume {

// Called before each chunk of a source is read; may throw to stop the search.
using ChunkCheckpoint = std::function<void()>;

// For each of `sources`, whether the vault already lists a file with the same
// name and the same content: the size first (cheap), then the SHA-256 of the
// source compared with the one the entry records. Only sources whose name is
// listed are read at all. A source that cannot be read counts as not stored,
// so that the import itself reports why it failed.
// Whether any of `sources` has the name of a listed file: without one, no
// source can be stored already, and nothing needs reading.
bool any_name_listed(const std::vector<FileEntry>& listed,
                     const std::vector<std::filesystem::path>& sources);

std::vector<bool> find_already_stored(const std::vector<FileEntry>& listed,
                                      const std::vector<std::filesystem::path>& sources,
                                      const ChunkCheckpoint& checkpoint = {});

}  // namespace ferrolume
