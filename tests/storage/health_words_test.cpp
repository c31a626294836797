#include "storage/health_words.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "crypto/exceptions.h"
#include "storage/file_syncing_error.h"
#include "utils/errors.h"

namespace ferrolume {
namespace {

template <class Error, class... Arguments>
std::exception_ptr raised(Arguments... arguments) {
    return std::make_exception_ptr(Error(arguments...));
}

// A check's failure gets the state the window and the terminal both name;
// a payload still arriving is never counted as missing or damaged.
TEST(HealthWords, FailedCheckStateFollowsTheError) {
    const struct {
        const char* label;
        std::exception_ptr error;
        HealthState state;
        const char* word;
    } cases[] = {
        {"tag or checksum", raised<DataCorruptionError>("alterado"), HealthState::damaged,
         "DAÑADO"},
        {"payload gone", raised<FileNotFoundError>("no existe"), HealthState::missing, "FALTA"},
        {"still arriving", raised<FileStillSyncingError>(), HealthState::syncing, "SINCRONIZANDO"},
        {"read error", raised<std::runtime_error>("E/S"), HealthState::unreadable, "ILEGIBLE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failed_check_state(c.error), c.state) << c.label;
        EXPECT_STREQ(health_word(failed_check_state(c.error)), c.word) << c.label;
    }
}

}  // namespace
}  // namespace ferrolume
