#pragma once

#include <filesystem>
#include <functional>

#include "utils/bytes.h"

namespace ferrolume {

// The one routine through which every file the program produces is written:
// a temporary "<name>.<32 hex>.tmp" beside the target, write, flush, fsync,
// rename over the target, then fsync the parent folder so the rename survives
// a power cut. On failure the temporary file is removed and the error
// (std::filesystem::filesystem_error / std::system_error) passes unchanged;
// the previous target stays intact.
void atomic_write_bytes(const std::filesystem::path& target_path, ByteView data);

// The temporary path for `target_path` (fresh random name each call).
std::filesystem::path atomic_temp_path_for(const std::filesystem::path& target_path);

// Flushes a folder's entries (after a rename or removal) to disk.
void sync_directory(const std::filesystem::path& dir);

// Test seam: a hook called before each step of a write; throwing from it
// simulates that step failing. Steps: "create", "write", "fsync", "rename",
// "dirsync". Shared with the streaming payload writer.
using WriteFaultHook = std::function<void(const char* step)>;
void set_write_fault_hook_for_testing(WriteFaultHook hook);
void write_fault_point(const char* step);

}  // namespace ferrolume
