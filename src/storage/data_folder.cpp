/*
 * Judges the path with lstat, which does not follow a final symbolic link: a link to a folder
 * fails S_ISDIR and is refused like a file. Failures other than ENOENT go to throw_file_error().
 */
#include "storage/data_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "crypto/exceptions.h"
#include "storage/posix_file.h"

namespace ferrolume {

void require_real_data_folder(const std::filesystem::path& data_dir) {
    struct stat info {};
    if (::lstat(data_dir.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return;
        throw_file_error("stat", data_dir, errno);
    }
    if (S_ISDIR(info.st_mode))
        return;
    throw DataCorruptionError("La carpeta «" + data_dir.string() +
                              "» del baúl no es una carpeta real (es un enlace o un archivo); "
                              "no se usa.");
}

}  // namespace ferrolume
