#include "storage/creation_undo.h"

#include "storage/posix_file.h"

namespace ferrolume {

CreationUndo::CreationUndo(const std::filesystem::path& inner_folder) {
    for (std::filesystem::path path = inner_folder; !path.empty() && !names_anything(path);
         path = path.parent_path()) {
        folders_.push_back(path);
        if (path == path.parent_path())
            break;
    }
}

void CreationUndo::wrote(const std::filesystem::path& file) {
    if (!names_anything(file))
        files_.push_back(file);
}

void CreationUndo::run() noexcept {
    std::error_code ignored;
    for (const auto& file : files_)
        std::filesystem::remove(file, ignored);
    // remove() takes a folder only when it is empty: anything someone else
    // put there in the meantime stays, with its folder.
    for (const auto& folder : folders_)
        std::filesystem::remove(folder, ignored);
    keep();
}

}  // namespace ferrolume
