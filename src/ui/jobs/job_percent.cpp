/*
 * Turns a snapshot into a whole percentage, rounded down: 50 of 200 bytes gives 25, and without a
 * byte total, file index 1 of 3 gives 33.
 */
#include "ui/jobs/job_percent.h"

#include <algorithm>
#include <cstdint>

#include "ui/jobs/job_control.h"

namespace ferrolume {

namespace {

constexpr std::uint64_t HUNDRED_PERCENT = 100;

}  // namespace

int percent_done(const JobSnapshot& snapshot) {
    std::uint64_t percent = 0;
    if (snapshot.bytes_total > 0) {
        percent = snapshot.bytes_done * HUNDRED_PERCENT / snapshot.bytes_total;
    } else if (snapshot.file_count > 0) {
        // A negative index would become huge once unsigned.
        percent = static_cast<std::uint64_t>(std::max(snapshot.file_index, 0)) * HUNDRED_PERCENT /
                  static_cast<std::uint64_t>(snapshot.file_count);
    }
    return static_cast<int>(std::min(percent, HUNDRED_PERCENT));
}

}  // namespace ferrolume
