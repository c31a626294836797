#include "storage/atomic_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "storage/posix_file.h"
#include "utils/uuid.h"

namespace ferrolume {
namespace {

WriteFaultHook& fault_hook() {
    static WriteFaultHook hook;
    return hook;
}

std::string uuid_hex() {
    std::string text = uuid4();
    std::erase(text, '-');
    return text;
}

std::filesystem::path parent_folder_of(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

}  // namespace

void set_write_fault_hook_for_testing(WriteFaultHook hook) {
    fault_hook() = std::move(hook);
}

void write_fault_point(const char* step) {
    if (fault_hook())
        fault_hook()(step);
}

std::filesystem::path atomic_temp_path_for(const std::filesystem::path& target_path) {
    return parent_folder_of(target_path) /
           (target_path.filename().string() + "." + uuid_hex() + ".tmp");
}

void sync_directory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw_file_error("open", dir, errno);
    const int result = ::fsync(fd);
    const int error_number = errno;
    ::close(fd);
    // Some file systems cannot sync a folder at all (EINVAL); there is nothing
    // more to do for them, and the data itself was already synced.
    if (result != 0 && error_number != EINVAL)
        throw_file_error("fsync", dir, error_number);
}

void atomic_write_bytes(const std::filesystem::path& target_path, ByteView data) {
    const std::filesystem::path folder = parent_folder_of(target_path);
    std::filesystem::create_directories(folder);
    const std::filesystem::path temp_path = atomic_temp_path_for(target_path);
    try {
        write_fault_point("create");
        PosixFile file = PosixFile::create_truncated(temp_path);
        write_fault_point("write");
        file.write_all(data);
        write_fault_point("fsync");
        file.sync();
        file.close();
        write_fault_point("rename");
        rename_or_throw(temp_path, target_path);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(temp_path, ignored);
        throw;
    }
    // Without this a power cut shortly after the rename can bring back the
    // previous target (for the manifest: a list without the new file).
    write_fault_point("dirsync");
    sync_directory(folder);
}

}  // namespace ferrolume
