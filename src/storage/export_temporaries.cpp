/*
 * Names the temporaries of extractions and later recognises leftovers by the same shape. The name
 * builder and the pattern must change together, or leftovers would no longer be found. The
 * once-only form remembers in a process-wide set, under a mutex, which folders it was given.
 */
#include "storage/export_temporaries.h"

#include <limits.h>

#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <system_error>

#include "storage/safe_names.h"
#include "utils/uuid.h"

namespace ferrolume {
namespace {

constexpr const char* MARK = ".ferrolume-";
constexpr const char* ENDING = ".tmp";

// Built on first use and then shared, since compiling a regex for each file name would be
// wasteful.
const std::regex& export_temporary_pattern() {
    static const std::regex pattern(R"(.*\.ferrolume-[0-9a-f]{32}\.tmp)");
    return pattern;
}

std::string random_hex() {
    std::string text = uuid4();
    // A UUID's 36 characters less its four hyphens leave the 32 hex digits the pattern asks for.
    std::erase(text, '-');
    return text;
}

}  // namespace

std::filesystem::path export_temp_path_for(const std::filesystem::path& target_path) {
    const std::string suffix = MARK + random_hex() + ENDING;
    // The suffix takes 11 + 32 + 4 = 47 bytes, so with a NAME_MAX of 255 the original name keeps
    // at most 208.
    const std::string name = utf8_prefix(target_path.filename().string(), NAME_MAX - suffix.size());
    return target_path.parent_path() / (name + suffix);
}

std::size_t remove_stale_export_temporaries(const std::filesystem::path& folder,
                                            std::chrono::seconds grace) noexcept {
    try {
        std::size_t removed = 0;
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            // The cheap ending test spares most names the regex, and only a full match reaches the
            // removal.
            if (name.ends_with(ENDING) && std::regex_match(name, export_temporary_pattern()) &&
                remove_if_abandoned(it->path(), grace))
                ++removed;
        }
        return removed;
    } catch (...) {
        return 0;
    }
}

void remove_stale_export_temporaries_once(const std::filesystem::path& folder) noexcept {
    try {
        static std::mutex guard;
        static std::set<std::filesystem::path> cleaned;
        {
            const std::lock_guard<std::mutex> hold(guard);
            // The folder is marked before it is cleaned, so a failed scan is not retried. The lock
            // ends with this block, so a slow scan holds up no other thread.
            if (!cleaned.insert(folder).second)
                return;
        }
        (void)remove_stale_export_temporaries(folder);
    } catch (...) {
    }
}

}  // namespace ferrolume
