/*
 * Tests the warning shown before a slow key derivation and the time estimate behind it, from
 * tables of Argon2id and PBKDF2 costs.
 */
#include "crypto/kdf_cost_estimate.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrolume {
namespace {

// Memory is in KiB; members not set here keep the defaults of KdfParameters.
KdfParameters argon2id(std::int64_t memory_kib, std::int64_t passes) {
    KdfParameters parameters;
    parameters.algorithm = KdfAlgorithm::Argon2id;
    parameters.memory_cost = memory_kib;
    parameters.time_cost = passes;
    return parameters;
}

KdfParameters pbkdf2(std::int64_t iterations) {
    KdfParameters parameters;
    parameters.algorithm = KdfAlgorithm::Pbkdf2Sha256;
    parameters.iterations = iterations;
    return parameters;
}

struct NoticeCase {
    const char* name;
    KdfParameters parameters;
    const char* notice;  // empty: no notice
};

class CostlyDerivationNotice : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(CostlyDerivationNotice, IsShownOnlyForAllowedDerivationsOverTenSeconds) {
    const std::optional<std::string> notice = costly_derivation_notice(GetParam().parameters);
    if (*GetParam().notice == '\0') {
        // The streamed text is evaluated only when the check fails, and then a notice exists to be
        // read.
        EXPECT_FALSE(notice.has_value()) << *notice;
    } else {
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(*notice, GetParam().notice);
    }
}

// The Argon2id estimate grows with memory times passes. 2 GiB with two passes gives 21 seconds; 1
// GiB with one pass is a quarter of that, under ten, so nothing is shown. At the caps, 16 passes
// make it eight times 21, or 168 seconds, shown as 3 minutes.
INSTANTIATE_TEST_SUITE_P(
    Costs, CostlyDerivationNotice,
    ::testing::Values(
        NoticeCase{"defaults", argon2id(ARGON2_DEFAULT_MEMORY_COST, ARGON2_DEFAULT_TIME_COST), ""},
        NoticeCase{"one_gib_one_pass", argon2id(1048576, 1), ""},
        NoticeCase{"two_gib_two_passes", argon2id(2097152, 2),
                   "Este baúl pide una derivación de clave muy costosa: unos 21 segundos y 2048 "
                   "MiB de memoria. El programa no responderá mientras tanto."},
        NoticeCase{"at_the_caps", argon2id(ARGON2_MAX_MEMORY_COST, ARGON2_MAX_TIME_COST),
                   "Este baúl pide una derivación de clave muy costosa: unos 3 minutos y 2048 MiB "
                   "de memoria. El programa no responderá mientras tanto."},
        NoticeCase{"beyond_the_caps_is_refused_not_announced", argon2id(4194304, 64), ""},
        NoticeCase{"pbkdf2_default", pbkdf2(PBKDF2_DEFAULT_ITERATIONS), ""},
        NoticeCase{"pbkdf2_at_the_cap", pbkdf2(PBKDF2_MAX_ITERATIONS), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DerivationEstimate, GrowsWithMemoryPassesAndIterations) {
    const auto defaults = estimated_derivation_time(argon2id(65536, 3));
    // Needed because an estimate of zero would satisfy the doubling checks below.
    EXPECT_GT(defaults.count(), 0);
    EXPECT_EQ(estimated_derivation_time(argon2id(131072, 3)), 2 * defaults);
    EXPECT_EQ(estimated_derivation_time(argon2id(65536, 6)), 2 * defaults);
    EXPECT_EQ(estimated_derivation_time(pbkdf2(2000000)),
              2 * estimated_derivation_time(pbkdf2(1000000)));
}

}  // namespace
}  // namespace ferrolume
