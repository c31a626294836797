/*
 * Predicts how long a derivation will take from its costs and words a warning when that is long.
 * The notice first drops parameters beyond the caps, then compares the estimate with the
 * threshold; no key is derived.
 */
#include "crypto/kdf_cost_estimate.h"

#include <algorithm>

namespace ferrolume {
namespace {

// Measured on a two-core desktop shared with other work: about 5 ms per MiB
// and pass of Argon2id, and 0.4 µs per PBKDF2-HMAC-SHA256 iteration.
constexpr double ARGON2_MILLISECONDS_PER_MIB_PASS = 5.0;
constexpr double PBKDF2_MILLISECONDS_PER_ITERATION = 0.0004;
constexpr std::int64_t KIB_PER_MIB = 1024;

// Rounds up at both steps: 119 seconds are given as seconds, 120 as 2 minutes and 121 as 3.
std::string spoken_duration(std::chrono::milliseconds estimate) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(estimate).count();
    if (seconds < 120)
        return "unos " + std::to_string(seconds) + " segundos";
    const auto minutes = (seconds + 59) / 60;
    return "unos " + std::to_string(minutes) + " minutos";
}

}  // namespace

std::chrono::milliseconds estimated_derivation_time(const KdfParameters& parameters) noexcept {
    double milliseconds = 0;
    if (parameters.algorithm == KdfAlgorithm::Argon2id) {
        // Negative costs count as 0. The defaults, 65536 KiB and 3 passes, give 64 * 3 * 5 = 960
        // ms; parallelism is left out.
        const double mib = static_cast<double>(std::max<std::int64_t>(parameters.memory_cost, 0)) /
                           static_cast<double>(KIB_PER_MIB);
        const double passes = static_cast<double>(std::max<std::int64_t>(parameters.time_cost, 0));
        milliseconds = mib * passes * ARGON2_MILLISECONDS_PER_MIB_PASS;
    } else {
        milliseconds = static_cast<double>(std::max<std::int64_t>(parameters.iterations, 0)) *
                       PBKDF2_MILLISECONDS_PER_ITERATION;
    }
    return std::chrono::milliseconds(static_cast<std::int64_t>(milliseconds));
}

std::optional<std::string> costly_derivation_notice(const KdfParameters& parameters) {
    // A derivation beyond the caps is refused without being tried.
    if (!within_kdf_caps(parameters))
        return std::nullopt;
    const std::chrono::milliseconds estimate = estimated_derivation_time(parameters);
    // An estimate of exactly 10 seconds gives no notice.
    if (estimate <= COSTLY_DERIVATION_THRESHOLD)
        return std::nullopt;
    std::string notice =
        "Este baúl pide una derivación de clave muy costosa: " + spoken_duration(estimate);
    // Only Argon2id has a memory cost to report; the division drops any part of a MiB.
    if (parameters.algorithm == KdfAlgorithm::Argon2id) {
        notice += " y " + std::to_string(parameters.memory_cost / KIB_PER_MIB) + " MiB de memoria";
    }
    return notice + ". El programa no responderá mientras tanto.";
}

}  // namespace ferrolume
