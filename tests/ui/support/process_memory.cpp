/*
 * Searches the process's own memory for a byte sequence, so a test can tell whether a secret is
 * still lying around. The mappings are listed once, then each is read piece by piece into a
 * private buffer and searched there. Hits that start in the caller's own copies or in that buffer
 * are dropped. The buffer must exist before the mappings are listed and stay mapped until the scan
 * ends, as its address range is what gets skipped.
 */
#include "ui/support/process_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ferrolume::testing {
namespace {

// Larger than any heap this program uses; the sanitizers reserve shadow
// memory in mappings of many terabytes that hold no program data.
constexpr std::uintptr_t LARGEST_SCANNED_MAPPING = std::uintptr_t{1} << 34;  // 16 GiB
// 1 MiB, the distance the scan advances between two reads of a mapping.
constexpr std::size_t CHUNK_SIZE = std::size_t{1} << 20;

struct Mapping {
    std::uintptr_t start;
    std::uintptr_t end;
};

std::vector<Mapping> writable_mappings() {
    std::vector<Mapping> mappings;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, path;
        fields >> range >> permissions >> offset >> device >> inode >> path;
        // Only the first two flags count: "rw-p" and "rw-s" pass, "r--p" and "r-xp" do not.
        // Anonymous mappings have no path, which leaves `path` empty and lets them through the
        // next check.
        if (permissions.size() < 2 || permissions[0] != 'r' || permissions[1] != 'w')
            continue;
        if (path.rfind("/dev/", 0) == 0)
            continue;
        // The addresses are hexadecimal without a prefix: "1000-3000" gives start 0x1000 and end
        // 0x3000, 8192 bytes with the end excluded.
        const auto dash = range.find('-');
        const Mapping mapping{std::stoull(range.substr(0, dash), nullptr, 16),
                              std::stoull(range.substr(dash + 1), nullptr, 16)};
        if (mapping.end - mapping.start <= LARGEST_SCANNED_MAPPING)
            mappings.push_back(mapping);
    }
    return mappings;
}

// Only the match's first byte is tested, against a half-open range: for a copy at 100 of size 10,
// address 109 is inside and 110 is not.
bool inside(std::uintptr_t address, const std::vector<OwnCopy>& own_copies) {
    return std::any_of(own_copies.begin(), own_copies.end(), [address](const OwnCopy& copy) {
        const auto start = reinterpret_cast<std::uintptr_t>(copy.start);
        return address >= start && address < start + copy.size;
    });
}

// Returns null when the needle is longer than what remains. The needle must not be empty, which
// the caller checks first.
const std::uint8_t* find_bytes(const std::uint8_t* from, const std::uint8_t* end, ByteView needle) {
    return static_cast<const std::uint8_t*>(
        memmem(from, static_cast<std::size_t>(end - from), needle.data(), needle.size()));
}

// The chunk the memory is read into is a private mapping of its own: once a
// match has been read into it, it must not be found again when the scan
// reaches the chunk itself.
class Chunk {
  public:
    explicit Chunk(std::size_t size)
        : size_(size),
          data_(static_cast<std::uint8_t*>(
              mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {}
    ~Chunk() {
        // mmap reports failure as MAP_FAILED, not null, so that is the value to test before
        // touching the buffer.
        if (data_ != MAP_FAILED) {
            std::memset(data_, 0, size_);
            munmap(data_, size_);
        }
    }
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;

    bool valid() const { return data_ != MAP_FAILED; }
    std::uint8_t* data() const { return data_; }
    OwnCopy range() const { return {data_, size_}; }

  private:
    std::size_t size_;
    std::uint8_t* data_;
};

}  // namespace

std::vector<std::uintptr_t> find_in_writable_memory(ByteView needle,
                                                    const std::vector<OwnCopy>& own_copies,
                                                    std::string& reason) {
    std::vector<std::uintptr_t> found;
    const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    Chunk chunk(CHUNK_SIZE + needle.size());
    if (memory < 0 || !chunk.valid() || needle.empty()) {
        reason = "cannot read /proc/self/mem";
        if (memory >= 0)
            ::close(memory);
        return found;
    }
    std::vector<OwnCopy> skipped = own_copies;
    skipped.push_back(chunk.range());
    std::size_t scanned = 0;
    for (const Mapping& mapping : writable_mappings()) {
        // Each read overlaps the previous one by the needle's length less one,
        // so a match across the boundary is still seen.
        for (std::uintptr_t at = mapping.start; at < mapping.end; at += CHUNK_SIZE) {
            // With a 4-byte needle a read takes 1048579 bytes and the next starts at 1048576. A
            // match at offset 1048574 is complete in the first read; one at 1048576 is cut off
            // there and found only in the second.
            const std::size_t wanted =
                std::min<std::uintptr_t>(CHUNK_SIZE + needle.size() - 1, mapping.end - at);
            // The file offset is the virtual address itself. A read that fails or returns nothing
            // ends this mapping, and the scan goes on with the next.
            const ssize_t got = ::pread(memory, chunk.data(), wanted, static_cast<off_t>(at));
            if (got <= 0)
                break;
            scanned += static_cast<std::size_t>(got);
            const std::uint8_t* end = chunk.data() + got;
            // The search resumes one byte after each hit, so overlapping matches count: "aa" is
            // found twice in "aaa".
            for (const std::uint8_t* hit = chunk.data();
                 (hit = find_bytes(hit, end, needle)) != nullptr; ++hit) {
                const std::uintptr_t address = at + static_cast<std::uintptr_t>(hit - chunk.data());
                if (!inside(address, skipped) && (found.empty() || found.back() != address))
                    found.push_back(address);
            }
        }
    }
    ::close(memory);
    // `reason` is not cleared on success, so callers should pass it in empty to tell "nothing
    // found" from "not searched".
    if (scanned == 0)
        reason = "no writable memory could be read";
    return found;
}

}  // namespace ferrolume::testing
