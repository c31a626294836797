#pragma once

#include <chrono>
#include <string>

namespace ferrolume {

// UTC ISO 8601 text "YYYY-MM-DDTHH:MM:SS.ffffff+00:00"; the fraction is left
// out when the microseconds are zero. Texts of this form sort in time order.
std::string format_utc_timestamp(std::chrono::system_clock::time_point when);

// The wall clock, now, in the form above.
std::string utc_now_iso();

}  // namespace ferrolume
