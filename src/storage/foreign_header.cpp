/*
 * Judges whether a key belongs to another vault by trying it on the smallest stored payloads. One
 * payload that authenticates settles the answer as false; true needs at least one payload and a
 * failure in each try. An exception outside the tries also gives false.
 */
#include "storage/foreign_header.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "storage/payload_stream.h"
#include "utils/uuid.h"

namespace ferrolume {
namespace {

// Enough to tell a damaged payload from another vault's key, and the
// smallest cost least.
constexpr std::size_t PAYLOADS_TRIED = 3;

// Payloads (size, id) of the data folder, smallest first.
std::vector<std::pair<std::uintmax_t, std::string>> payloads_by_size(
    const std::filesystem::path& data_dir) {
    std::vector<std::pair<std::uintmax_t, std::string>> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(data_dir, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& path = it->path();
        const std::string id = path.stem().string();
        std::error_code size_error;
        const std::uintmax_t size = it->file_size(size_error);
        // Skips names that are not "<uuid>.dat" and files whose size cannot be read, as they could
        // not be ranked.
        if (path.extension() == ".dat" && is_canonical_uuid(id) && !size_error)
            found.emplace_back(size, id);
    }
    // Pairs compare by size and then by id, so payloads of equal size have a fixed order.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

bool key_opens_no_payload(const std::filesystem::path& data_dir, ByteView dek) noexcept {
    try {
        const auto payloads = payloads_by_size(data_dir);
        if (payloads.empty())
            return false;
        const std::size_t tried = std::min(payloads.size(), PAYLOADS_TRIED);
        for (std::size_t i = 0; i < tried; ++i) {
            const std::string& id = payloads[i].second;
            try {
                (void)authenticate_payload(data_dir / (id + ".dat"), dek, id);
                // authenticate_payload reports failure by throwing, so reaching this line means
                // the key fits. With five payloads, a success on the third gives false; three
                // failures give true and the other two are not tried.
                return false;
            } catch (...) {
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace ferrolume
