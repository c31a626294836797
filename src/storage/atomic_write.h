#pragma once

#include <filesystem>
#include <functional>

#include "utils/bytes.h"

namespace ferrolume {

// The one routine through which every file the program produces is written:
// a private (0600) PendingFile beside the target (unnamed where the file
// system allows, else "<name>.<32 hex>.tmp"), write, fsync, put in place over
// the target, then fsync the parent folder so the rename survives a power
// cut. On failure the temporary file is removed and the error
// (std::filesystem::filesystem_error / std::system_error) passes unchanged;
// the previous target stays intact.
void atomic_write_bytes(const std::filesystem::path& target_path, ByteView data);

// The temporary path for `target_path` (fresh random name each call):
// "<name>.<32 hex>.tmp", the name shortened (at a character boundary) as far
// as needed to stay within the file-name limit.
std::filesystem::path atomic_temp_path_for(const std::filesystem::path& target_path);

// Flushes a folder's entries (after a rename or removal) to disk. A folder
// that cannot be opened for lack of permission, or whose file system cannot
// sync folders, is skipped.
void sync_directory(const std::filesystem::path& dir);

// Test seam: a hook called before each step of a write; throwing from it
// simulates that step failing. Steps: "create", "write", "fsync", "rename",
// "dirsync", and "replace" between giving an unnamed file a temporary name
// and renaming it over an existing target. Shared with the streaming payload
// writer.
using WriteFaultHook = std::function<void(const char* step)>;
void set_write_fault_hook_for_testing(WriteFaultHook hook);
void write_fault_point(const char* step);

}  // namespace ferrolume
