/*
 * Turns a time point into fixed-width UTC text by splitting it into a calendar day and a time of
 * day.
 */
#include "utils/timestamp.h"

#include <cstdio>

namespace ferrolume {

std::string format_utc_timestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto micros_total = time_point_cast<microseconds>(when);
    // Rounds down, not toward zero, so the time of day stays non-negative before 1970: one second
    // before the epoch gives day -1 and 23:59:59.
    const auto day = floor<days>(micros_total);
    const year_month_day ymd{day};
    const hh_mm_ss<microseconds> tod{micros_total - day};
    const long long micros = tod.subseconds().count();

    char buf[48];
    // The fraction has six digits or none: 5 microseconds print as .000005. Since '+' sorts before
    // '.', a whole second still sorts before its own fractions.
    if (micros == 0) {
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lld+00:00",
                      static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                      static_cast<unsigned>(ymd.day()), static_cast<long long>(tod.hours().count()),
                      static_cast<long long>(tod.minutes().count()),
                      static_cast<long long>(tod.seconds().count()));
    } else {
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%06lld+00:00",
                      static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                      static_cast<unsigned>(ymd.day()), static_cast<long long>(tod.hours().count()),
                      static_cast<long long>(tod.minutes().count()),
                      static_cast<long long>(tod.seconds().count()), micros);
    }
    return buf;
}

std::string utc_now_iso() {
    return format_utc_timestamp(std::chrono::system_clock::now());
}

}  // namespace ferrolume
