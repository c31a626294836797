#pragma once

#include <filesystem>
#include <vector>

namespace ferrolume {

// Remembers what a vault creation adds to the disk, so that a creation that
// fails half-way can take back exactly that (and nothing that was there
// before) and the user can simply try again.
class CreationUndo {
  public:
    // Notes which of `inner_folder` and the folders above it do not exist yet.
    explicit CreationUndo(const std::filesystem::path& inner_folder);

    // Notes a file about to be written; a name that already exists is not
    // ours to remove later.
    void wrote(const std::filesystem::path& file);
    // The creation succeeded: nothing is to be undone.
    void keep() noexcept { files_.clear(), folders_.clear(); }
    // Removes the noted files, then the noted folders if they are empty.
    void run() noexcept;

  private:
    std::vector<std::filesystem::path> files_;
    std::vector<std::filesystem::path> folders_;  // deepest first
};

}  // namespace ferrolume
