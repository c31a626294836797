/*
 * Finds which source files are already listed, using the cheapest test first: name, then size,
 * then SHA-256. Listed entries are indexed by name, and a source is read only if an entry shares
 * both its name and its size. A source whose size or content cannot be obtained stays marked
 * false, while an exception from the checkpoint ends the whole search.
 */
#include "storage/already_stored.h"

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "crypto/sha256_stream.h"

namespace ferrolume {

namespace {

constexpr std::size_t READ_CHUNK = 1 << 20;

// The hex SHA-256 of a file's content, or nothing when it cannot be read.
std::optional<std::string> file_sha256(const std::filesystem::path& path,
                                       const ChunkCheckpoint& checkpoint) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    Sha256Stream digest;
    std::vector<std::uint8_t> chunk(READ_CHUNK);
    // The last read usually comes up short and ends the loop, yet its bytes still count: 2.5 MiB
    // arrives as 1, 1 and 0.5 MiB.
    while (in) {
        if (checkpoint)
            checkpoint();
        in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
        const std::streamsize got = in.gcount();
        if (got > 0)
            digest.update(ByteView(chunk.data(), static_cast<std::size_t>(got)));
    }
    // Reaching the end also sets failbit, so only badbit tells a read error from a normal finish.
    if (in.bad())
        return std::nullopt;
    return digest.finish_hex();
}

bool same_size(const FileEntry& entry, std::uintmax_t size) {
    // The sign is tested before the cast, since -1 would turn into a huge unsigned size.
    return entry.original_size >= 0 && static_cast<std::uintmax_t>(entry.original_size) == size;
}

}  // namespace

bool any_name_listed(const std::vector<FileEntry>& listed,
                     const std::vector<std::filesystem::path>& sources) {
    std::set<std::string> names;
    for (const std::filesystem::path& source : sources)
        names.insert(source.filename().string());
    for (const FileEntry& entry : listed) {
        if (names.count(entry.original_name) != 0)
            return true;
    }
    return false;
}

std::vector<bool> find_already_stored(const std::vector<FileEntry>& listed,
                                      const std::vector<std::filesystem::path>& sources,
                                      const ChunkCheckpoint& checkpoint) {
    // Several entries may share a name, so each is kept; the pointers refer into listed, which
    // must stay unchanged meanwhile.
    std::multimap<std::string, const FileEntry*> by_name;
    for (const FileEntry& entry : listed)
        by_name.emplace(entry.original_name, &entry);
    std::vector<bool> stored(sources.size(), false);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const auto [first, last] = by_name.equal_range(sources[i].filename().string());
        if (first == last)
            continue;
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(sources[i], error);
        if (error)
            continue;
        bool size_matches = false;
        for (auto it = first; it != last; ++it)
            size_matches = size_matches || same_size(*it->second, size);
        if (!size_matches)
            continue;
        const std::optional<std::string> digest = file_sha256(sources[i], checkpoint);
        if (!digest)
            continue;
        // One digest serves all entries of that name; the size is checked again because only one
        // of them had to match above.
        for (auto it = first; it != last && !stored[i]; ++it)
            stored[i] = same_size(*it->second, size) && it->second->sha256 == *digest;
    }
    return stored;
}

}  // namespace ferrolume
