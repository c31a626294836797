#include "storage/direct_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ferrolume {
namespace {

// Covers the logical block size of every common disk, and the page size.
constexpr std::size_t ALIGNMENT = 4096;
constexpr std::size_t BLOCK_SIZE = std::size_t{1} << 20;

bool set_direct(int fd, bool on) noexcept {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return false;
    const int wanted = on ? (flags | O_DIRECT) : (flags & ~O_DIRECT);
    return ::fcntl(fd, F_SETFL, wanted) == 0;
}

}  // namespace

void DirectOutput::FreeAligned::operator()(std::uint8_t* block) const noexcept {
    // The pair of aligned_alloc, which O_DIRECT's alignment needs; owned by
    // a unique_ptr, so this is the only place it is freed.
    std::free(block);  // NOLINT(cppcoreguidelines-no-malloc)
}

DirectOutput::DirectOutput(PosixFile& file, std::uint64_t expected_size) : file_(file) {
    if (expected_size < DIRECT_OUTPUT_MIN_SIZE)
        return;
    buffer_.reset(static_cast<std::uint8_t*>(std::aligned_alloc(ALIGNMENT, BLOCK_SIZE)));
    direct_ = buffer_ != nullptr && set_direct(file_.fd(), true);
}

DirectOutput::~DirectOutput() {
    if (buffer_)
        ::explicit_bzero(buffer_.get(), BLOCK_SIZE);
}

void DirectOutput::write(ByteView data) {
    if (!direct_) {
        file_.write_all(data);
        return;
    }
    while (!data.empty()) {
        const std::size_t taken = std::min(data.size(), BLOCK_SIZE - filled_);
        std::memcpy(buffer_.get() + filled_, data.data(), taken);
        filled_ += taken;
        data = data.subspan(taken);
        if (filled_ == BLOCK_SIZE)
            write_block();
        if (!direct_) {
            file_.write_all(data);
            return;
        }
    }
}

// One whole block at an aligned offset. Should the file system refuse it
// after all (a direct write it cannot do for this file), the block goes
// through the page cache instead; any other failure is the caller's.
void DirectOutput::write_block() {
    std::size_t done = 0;
    while (done < BLOCK_SIZE) {
        const ssize_t n = ::write(file_.fd(), buffer_.get() + done, BLOCK_SIZE - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EINVAL)
            throw_file_error("write", file_.path(), errno);
        if (n <= 0 || (done + static_cast<std::size_t>(n)) % ALIGNMENT != 0) {
            // A short or refused direct write: the rest goes the usual way.
            done += n > 0 ? static_cast<std::size_t>(n) : 0;
            stop_direct();
            file_.write_all(ByteView(buffer_.get() + done, BLOCK_SIZE - done));
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    filled_ = 0;
}

void DirectOutput::stop_direct() {
    if (direct_ && !set_direct(file_.fd(), false))
        throw_file_error("fcntl", file_.path(), errno);
    direct_ = false;
}

void DirectOutput::finish() {
    if (!direct_)
        return;
    stop_direct();
    file_.write_all(ByteView(buffer_.get(), filled_));
    filled_ = 0;
}

}  // namespace ferrolume
