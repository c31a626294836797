// Release builds refuse core dumps and same-user tracing, so an unlocked
// vault's key cannot be read from a crash dump or another process. Both the
// application and the command-line tool call this one function first thing.
#include "utils/process_hardening.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

namespace ferrolume {
namespace {

TEST(ProcessHardening, ReleaseBuildsRefuseDumpsAndTracing) {
#if !defined(__linux__)
    FAIL() << "the process controls checked here exist on Linux only";
#else
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &before), 0);
    const int dumpable_before = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);

    harden_process();

    rlimit after{};
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &after), 0);
    if (process_hardening_enabled()) {
        EXPECT_EQ(after.rlim_cur, rlim_t(0));
        EXPECT_EQ(after.rlim_max, rlim_t(0));
        EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    } else {
        // Debug and sanitizer builds keep dumps for diagnosis.
        EXPECT_EQ(after.rlim_cur, before.rlim_cur);
        EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), dumpable_before);
    }
#endif
}

}  // namespace
}  // namespace ferrolume
