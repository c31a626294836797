#include "storage/atomic_write.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <string>
#include <utility>

#include "storage/durability_error.h"
#include "storage/pending_file.h"
#include "storage/posix_file.h"
#include "utils/uuid.h"

namespace ferrolume {
namespace {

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

std::filesystem::path atomic_temp_path_for(const std::filesystem::path& target_path) {
    const std::string suffix = "." + uuid_hex() + ".tmp";
    std::string name = target_path.filename().string();
    // A long name would push the temporary name past the file-name limit;
    // only its start is needed to recognise it.
    if (name.size() + suffix.size() > NAME_MAX) {
        std::size_t keep = NAME_MAX - suffix.size();
        // Never cut a multi-byte UTF-8 character in two.
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
            --keep;
        name.resize(keep);
    }
    return parent_folder_of(target_path) / (name + suffix);
}

void sync_directory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder the user may write but not read (mode 0300) cannot be opened,
    // so it cannot be synced: like a file system that cannot sync folders,
    // the rename is as durable as the system lets us make it.
    if (fd < 0 && (errno == EACCES || errno == EPERM))
        return;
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
    {
        before_write_step("create");
        PendingFile pending(target_path);
        before_write_step("write");
        pending.file().write_all(data);
        before_write_step("fsync");
        pending.file().sync();
        before_write_step("rename");
        pending.publish_replacing(target_path);
    }
    // Without this a power cut shortly after the rename can bring back the
    // previous target (for the manifest: a list without the new file).
    try {
        before_write_step("dirsync");
        sync_directory(folder);
    } catch (...) {
        std::throw_with_nested(
            DurabilityUnconfirmedError("El cambio está hecho, pero no se pudo confirmar que "
                                       "esté en disco."));
    }
}

}  // namespace ferrolume
