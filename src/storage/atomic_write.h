#pragma once

#include <filesystem>

#include "storage/write_steps.h"  // the writers built on this path name their steps
#include "utils/bytes.h"

namespace ferrolume {

// The one routine through which every file the program produces is written:
// a private (0600) PendingFile beside the target (unnamed where the file
// system allows, else "<name>.<32 hex>.tmp"), write, fsync, put in place over
// the target, then fsync the parent folder so the rename survives a power
// cut. On failure the temporary file is removed and the error
// (std::filesystem::filesystem_error / std::system_error) passes unchanged;
// the previous target stays intact. When only that last folder sync fails,
// the new file is already in place: DurabilityUnconfirmedError is raised,
// with the sync's error nested.
void atomic_write_bytes(const std::filesystem::path& target_path, ByteView data);

// The temporary path for `target_path` (fresh random name each call):
// "<name>.<32 hex>.tmp", the name shortened (at a character boundary) as far
// as needed to stay within the file-name limit.
std::filesystem::path atomic_temp_path_for(const std::filesystem::path& target_path);

// Flushes a folder's entries (after a rename or removal) to disk. A folder
// that cannot be opened for lack of permission, or whose file system cannot
// sync folders, is skipped.
void sync_directory(const std::filesystem::path& dir);

}  // namespace ferrolume
