/*
 * Turns a count of failed PIN attempts into a wait that doubles up to a cap, and keeps the count
 * and the optional retry time as two integer members of a JSON document. Reading tolerates absent
 * or malformed members, and what it returns can be handed back to the writer.
 */
#include "storage/pin_attempts.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ferrolume {

namespace {

constexpr const char* FAILURES_MEMBER = "pin_failures";
constexpr const char* RETRY_AT_MEMBER = "pin_retry_at_ms";

// Beyond this many doublings the wait is at its maximum anyway.
constexpr int LAST_DOUBLING = 6;

std::optional<std::int64_t> integer_member(const Json& document, const char* key) {
    const auto member = document.find(key);
    if (member == document.end() || !member->is_number_integer())
        return std::nullopt;
    // The JSON library counts unsigned values as integers too, so one above the int64 maximum is
    // rejected here instead of wrapping negative.
    if (member->is_number_unsigned()) {
        const auto value = member->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    return member->get<std::int64_t>();
}

}  // namespace

std::chrono::seconds pin_delay_after(int failures) {
    if (failures <= 0)
        return std::chrono::seconds{0};
    // The first failure gives 1 second and the third 1 << 2 = 4, before the cap; limiting the
    // exponent keeps the shift defined for huge counts.
    const int doublings = std::min(failures - 1, LAST_DOUBLING);
    return std::min(std::chrono::seconds{std::int64_t{1} << doublings}, MAX_PIN_DELAY);
}

PinAttempts read_pin_attempts(const Json& document) {
    PinAttempts attempts;
    if (!document.is_object())
        return attempts;
    const std::optional<std::int64_t> failures = integer_member(document, FAILURES_MEMBER);
    // Without a positive count, a stored retry time is ignored as well.
    if (!failures || *failures <= 0)
        return attempts;
    // Clamped before narrowing, so an oversized count stays large.
    attempts.failures =
        static_cast<int>(std::min<std::int64_t>(*failures, std::numeric_limits<int>::max()));
    if (const std::optional<std::int64_t> retry_at = integer_member(document, RETRY_AT_MEMBER))
        attempts.retry_at = WallTime{std::chrono::milliseconds{*retry_at}};
    return attempts;
}

void write_pin_attempts(const PinAttempts& attempts, Json& document) {
    // Nothing is written for a zero count, since absent members already read back as no failures.
    if (attempts.failures <= 0)
        return;
    document[FAILURES_MEMBER] = attempts.failures;
    if (attempts.retry_at) {
        document[RETRY_AT_MEMBER] = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        attempts.retry_at->time_since_epoch())
                                        .count();
    }
}

}  // namespace ferrolume
