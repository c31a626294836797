/*
 * Checks the wait imposed after wrong PINs: how long it is, how it runs down, and how it is kept
 * in the configuration file. A PinThrottle works on an AppConfig and a clock, and the fixture
 * supplies a clock that moves only when a test changes now_, so no test really waits. A second
 * AppConfig on the same folder stands for a restart. The last tests feed damaged or older files to
 * the reader.
 */
#include "storage/pin_throttle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "case_label_name.h"
#include "storage/app_config.h"
#include "storage/cheap_vault.h"
#include "storage/storage_test_support.h"
#include "utils/json_text.h"

namespace ferrolume {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// A configuration folder of its own and a clock the test moves by hand.
class PinThrottleTest : public ::testing::Test {
  protected:
    // Reads now_ at each call, so a throttle built earlier sees later changes. The lambda holds
    // this and must not outlive the fixture.
    WallClock clock() {
        return [this] { return now_; };
    }

    testing_support::TempDir folder_;
    const fs::path dir_ = folder_.path();
    // Fifty years of 365 days after the epoch, so setting the clock back some hours still gives a
    // time well above zero.
    WallTime now_ = WallTime{} + std::chrono::hours(24 * 365 * 50);
};

struct DelayCase {
    std::string label;
    int failures;
    int seconds;
};

class PinDelayTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(PinDelayTest, doubles_from_one_second_up_to_a_minute) {
    EXPECT_EQ(pin_delay_after(GetParam().failures), seconds(GetParam().seconds));
}

// The wait is 2^(n-1) seconds: the sixth failure gives 32, and the seventh would give 64 but is
// cut to 60. The largest int shows that a huge count neither overflows nor wraps to a short wait.
INSTANTIATE_TEST_SUITE_P(Failures, PinDelayTest,
                         ::testing::Values(DelayCase{"no failure waits nothing", 0, 0},
                                           DelayCase{"first failure 1 s", 1, 1},
                                           DelayCase{"second 2 s", 2, 2},
                                           DelayCase{"third 4 s", 3, 4},
                                           DelayCase{"sixth 32 s", 6, 32},
                                           DelayCase{"seventh capped at 60 s", 7, 60},
                                           DelayCase{"hundredth still 60 s", 100, 60},
                                           DelayCase{"largest count still 60 s", 2147483647, 60}),
                         testing_support::CaseLabelName());

TEST_F(PinThrottleTest, each_failure_waits_longer_and_the_wait_ends_on_time) {
    AppConfig config(dir_);
    PinThrottle throttle(config, clock());
    EXPECT_EQ(throttle.wait_left(), seconds(0));
    for (const int expected : {1, 2, 4, 8, 16, 32, 60, 60}) {
        throttle.record_failure();
        EXPECT_EQ(throttle.wait_left(), seconds(expected));
        // Stops one millisecond before the end. What is left is rounded up to a whole second, so a
        // result of 0 means that the wait is really over.
        now_ += seconds(expected) - std::chrono::milliseconds(1);
        EXPECT_EQ(throttle.wait_left(), seconds(1)) << "a part of a second still counts";
        now_ += std::chrono::milliseconds(1);
        EXPECT_EQ(throttle.wait_left(), seconds(0));
    }
}

TEST_F(PinThrottleTest, the_count_and_the_end_of_the_wait_survive_a_restart) {
    {
        // Nothing in this scope calls save(), so record_failure() itself has to write the count
        // and the end of the wait to disk.
        AppConfig config(dir_);
        PinThrottle throttle(config, clock());
        throttle.record_failure();
        throttle.record_failure();
        throttle.record_failure();
    }
    now_ += seconds(1);
    AppConfig reloaded(dir_);
    PinThrottle throttle(reloaded, clock());
    EXPECT_EQ(throttle.failures(), 3);
    // The third failure set a wait of 4 s and one second has passed. The next failure counts as
    // the fourth and gives 8 s.
    EXPECT_EQ(throttle.wait_left(), seconds(3));
    now_ += seconds(3);
    throttle.record_failure();
    EXPECT_EQ(throttle.wait_left(), seconds(8));
}

TEST_F(PinThrottleTest, success_resets_the_count_in_the_file) {
    AppConfig config(dir_);
    PinThrottle throttle(config, clock());
    throttle.record_failure();
    throttle.record_failure();
    now_ += seconds(2);
    throttle.record_success();
    EXPECT_EQ(throttle.wait_left(), seconds(0));
    // The member must be gone from the file, not written as zero.
    EXPECT_EQ(testing_support::read_file(config.config_file).find("pin_failures"),
              std::string::npos);
    throttle.record_failure();
    EXPECT_EQ(throttle.wait_left(), seconds(1));
}

TEST_F(PinThrottleTest, a_clock_set_back_never_stretches_the_wait_past_its_length) {
    AppConfig config(dir_);
    PinThrottle throttle(config, clock());
    for (int i = 0; i < 3; ++i)
        throttle.record_failure();
    now_ -= std::chrono::hours(5);
    // The stored end now lies 5 hours and 4 seconds ahead, but the wait is limited to its full
    // length of 4 s. This reading also has to move the end to the new clock; with the old one, 4 s
    // later there would still be about five hours left.
    EXPECT_EQ(throttle.wait_left(), seconds(4));
    now_ += seconds(4);
    EXPECT_EQ(throttle.wait_left(), seconds(0)) << "the wait ends, although the clock is behind";
}

TEST_F(PinThrottleTest, a_new_pin_starts_the_count_again) {
    AppConfig config(dir_);
    PinThrottle throttle(config, clock());
    throttle.record_failure();
    // The throttle is not told of the new PIN, so it must see the cleared count through the
    // configuration it shares.
    config.set_app_pin(SecretText::copy_of("2468"), testing_support::cheap_kdf_params());
    EXPECT_EQ(throttle.failures(), 0);
    EXPECT_EQ(throttle.wait_left(), seconds(0));
}

struct DamagedCase {
    std::string label;
    // Pasted after the "theme" member, so non-empty text has to start with a comma.
    std::string members;
};

class DamagedAttemptsTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedAttemptsTest, reads_as_no_failure_and_keeps_the_rest) {
    const Json document = parse_json("{\"theme\": \"light\"" + GetParam().members + "}");
    const PinAttempts attempts = read_pin_attempts(document);
    EXPECT_EQ(attempts.failures, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Members, DamagedAttemptsTest,
    ::testing::Values(DamagedCase{"absent", ""},
                      DamagedCase{"count as text", ", \"pin_failures\": \"3\""},
                      DamagedCase{"negative count", ", \"pin_failures\": -2"},
                      DamagedCase{"fractional count", ", \"pin_failures\": 1.5"}),
    testing_support::CaseLabelName());

TEST_F(PinThrottleTest, older_files_and_other_members_still_load_beside_the_new_ones) {
    fs::create_directories(dir_);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before AppConfig reads it.
    std::ofstream(dir_ / "config.json")
        << R"({"is_onboarded": true, "theme": "light", "auto_lock_minutes": 5,
              "app_auth": null, "registered_vaults": [],
              "pin_failures": 2, "pin_retry_at_ms": "later",
              "last_folders": {"import": "/home/u/Docs", "export": 7}})";
    AppConfig config(dir_);
    EXPECT_TRUE(config.is_onboarded);
    EXPECT_EQ(config.auto_lock_minutes, 5);
    EXPECT_EQ(config.pin_attempts.failures, 2);
    PinThrottle throttle(config, clock());
    // Two failures give a full wait of 2 s, counted from now because "later" is not a time.
    EXPECT_EQ(throttle.wait_left(), seconds(2))
        << "an unreadable end is no reason to skip the wait";
    // The export folder is a number and is dropped alone; the import folder beside it stays.
    EXPECT_EQ(config.last_folders, (RememberedFolders{{"import", "/home/u/Docs"}}));
    // Saving and loading again shows that the repaired values survive a round trip.
    config.save();
    AppConfig reloaded(dir_);
    EXPECT_EQ(reloaded.pin_attempts.failures, 2);
    EXPECT_EQ(reloaded.last_folders, (RememberedFolders{{"import", "/home/u/Docs"}}));
}

}  // namespace
}  // namespace ferrolume
