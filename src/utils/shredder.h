#pragma once

#include <filesystem>

namespace ferrolume {

inline constexpr int SHRED_DEFAULT_PASSES = 3;
inline constexpr std::size_t SHRED_CHUNK_SIZE = 65536;

// Overwrites a file in place (zeros, 0xFF, then random passes), syncing after
// each pass, truncates it, renames it to "del_<16 hex>.tmp" in its folder and
// removes it. Returns false (never throws) when the path is not a regular
// file or any step failed.
bool secure_shred_file(const std::filesystem::path& file_path, int passes = SHRED_DEFAULT_PASSES) noexcept;

}  // namespace ferrolume
