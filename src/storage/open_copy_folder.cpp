#include "storage/open_copy_folder.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "utils/hex.h"
#include "utils/secure_random.h"
#include "utils/shredder.h"

namespace ferrolume {

namespace {

constexpr std::size_t COPY_FOLDER_RANDOM_BYTES = 16;
constexpr int COPY_FOLDER_ATTEMPTS = 4;

[[noreturn]] void throw_copy_folder_error(const std::string& what,
                                          const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path,
                                            std::error_code(error, std::generic_category()));
}

// A file system kept in memory: what is written there never reaches a disk,
// and it is gone when the machine stops, whatever happens to the program.
bool is_memory_backed(const std::filesystem::path& folder) {
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0)
        return false;
    return info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC;
}

bool is_copy_folder_name(const std::string& name) {
    const std::string prefix = OPEN_COPY_FOLDER_PREFIX;
    if (name.size() != prefix.size() + 2 * COPY_FOLDER_RANDOM_BYTES || name.rfind(prefix, 0) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Opens the folder itself (never through a link) and takes its lock without
// waiting; -1 when it is held by a living program or cannot be opened.
int open_and_lock_copy_folder(const std::filesystem::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// True when `descriptor` is still the folder named `folder`: a cleaner of
// another program may have removed it between its creation and our lock.
bool copy_folder_still_named(int descriptor, const std::filesystem::path& folder) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(descriptor, &opened) == 0 && ::lstat(folder.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Every file under `folder` is overwritten before the tree goes: the copy
// and whatever the other program wrote beside it hold plaintext.
bool shred_copy_folder(const std::filesystem::path& folder) noexcept {
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error) && !it->is_symlink(error))
            files.push_back(it->path());
    }
    for (const std::filesystem::path& file : files)
        (void)shred_named_file(file);
    error.clear();
    std::filesystem::remove_all(folder, error);
    return !error && !std::filesystem::exists(std::filesystem::symlink_status(folder, error));
}

}  // namespace

RuntimeFolderCheck private_runtime_folder(const char* runtime_dir_value) {
    RuntimeFolderCheck check;
    if (runtime_dir_value == nullptr || *runtime_dir_value == '\0') {
        check.problem =
            "la variable XDG_RUNTIME_DIR no está definida, así que no hay una "
            "carpeta privada en memoria.";
        return check;
    }
    const std::filesystem::path folder(runtime_dir_value);
    struct stat info {};
    if (!folder.is_absolute() || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        check.problem = "XDG_RUNTIME_DIR («" + folder.string() + "») no es una carpeta.";
        return check;
    }
    if (info.st_uid != ::geteuid()) {
        check.problem =
            "la carpeta XDG_RUNTIME_DIR («" + folder.string() + "») pertenece a otro usuario.";
        return check;
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        check.problem = "otros usuarios pueden entrar en la carpeta XDG_RUNTIME_DIR («" +
                        folder.string() + "»).";
        return check;
    }
    if (!is_memory_backed(folder)) {
        check.problem = "la carpeta XDG_RUNTIME_DIR («" + folder.string() +
                        "») no está en memoria: la copia abierta quedaría en el disco.";
        return check;
    }
    check.folder = folder;
    return check;
}

std::unique_ptr<OpenCopyFolder> OpenCopyFolder::create(
    const std::filesystem::path& runtime_folder) {
    int last_error = EEXIST;
    for (int attempt = 0; attempt < COPY_FOLDER_ATTEMPTS; ++attempt) {
        const std::filesystem::path folder =
            runtime_folder /
            (OPEN_COPY_FOLDER_PREFIX + to_hex(secure_random_bytes(COPY_FOLDER_RANDOM_BYTES)));
        // Created closed to others: there is no moment in which another user
        // could open it or put something in it.
        if (::mkdir(folder.c_str(), S_IRWXU) != 0) {
            last_error = errno;
            if (last_error == EEXIST)
                continue;
            throw_copy_folder_error("No se pudo crear la carpeta privada", folder, last_error);
        }
        const int descriptor = open_and_lock_copy_folder(folder);
        if (descriptor < 0 || !copy_folder_still_named(descriptor, folder)) {
            last_error = EAGAIN;
            if (descriptor >= 0)
                ::close(descriptor);
            continue;
        }
        // The umask may have taken bits from the mode asked for; none may be added.
        if (::fchmod(descriptor, S_IRWXU) != 0) {
            last_error = errno;
            (void)shred_copy_folder(folder);
            ::close(descriptor);
            throw_copy_folder_error("No se pudo cerrar la carpeta privada a otros", folder,
                                    last_error);
        }
        return std::unique_ptr<OpenCopyFolder>(new OpenCopyFolder(folder, descriptor));
    }
    throw_copy_folder_error("No se pudo crear la carpeta privada", runtime_folder, last_error);
}

OpenCopyFolder::~OpenCopyFolder() {
    (void)remove();
}

bool OpenCopyFolder::remove() noexcept {
    if (lock_descriptor_ < 0)
        return true;
    const bool removed = shred_copy_folder(path_);
    // The lock goes last, so that no cleaner takes the folder for abandoned
    // while it is being emptied.
    ::close(lock_descriptor_);
    lock_descriptor_ = -1;
    return removed;
}

std::size_t remove_abandoned_open_copy_folders(
    const std::filesystem::path& runtime_folder) noexcept {
    std::size_t removed = 0;
    std::error_code error;
    std::vector<std::filesystem::path> candidates;
    for (std::filesystem::directory_iterator it(runtime_folder, error), end; !error && it != end;
         it.increment(error)) {
        if (is_copy_folder_name(it->path().filename().string()))
            candidates.push_back(it->path());
    }
    for (const std::filesystem::path& folder : candidates) {
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid())
            continue;
        const int descriptor = open_and_lock_copy_folder(folder);
        if (descriptor < 0)
            continue;  // its program still runs
        if (copy_folder_still_named(descriptor, folder) && shred_copy_folder(folder))
            ++removed;
        ::close(descriptor);
    }
    return removed;
}

}  // namespace ferrolume
