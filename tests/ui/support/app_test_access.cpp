/*
 * Turns the callback-based unlock of the app into a blocking call for tests. The overload taking
 * plain text wraps it and forwards to the other, which starts the unlock, runs the event loop
 * until the callback reports the end, and rethrows a reported failure in the test.
 */
#include "ui/support/app_test_access.h"

#include <QTest>
#include <exception>
#include <memory>
#include <stdexcept>

namespace ferrolume {

namespace {

// Upper bound only: the wait returns as soon as the unlock has ended.
constexpr int UNLOCK_WAIT_MS = 30000;

}  // namespace

void FerrolumeAppTestAccess::unlock(FerrolumeApp& app, const std::string& vault_id,
                                    std::string_view password) {
    unlock(app, vault_id, SecretText::copy_of(password));
}

void FerrolumeAppTestAccess::unlock(FerrolumeApp& app, const std::string& vault_id,
                                    const SecretText& password) {
    // Shared with the answer, which may come after a failed wait returned.
    struct Outcome {
        bool ended = false;
        std::exception_ptr failure;
    };
    auto outcome = std::make_shared<Outcome>();
    app._start_unlock(vault_id, SecretText::copy_of(password.view()),
                      [outcome](std::exception_ptr failure) {
                          outcome->failure = failure;
                          outcome->ended = true;
                      });
    if (!QTest::qWaitFor([&outcome] { return outcome->ended; }, UNLOCK_WAIT_MS))
        throw std::runtime_error("the unlock did not end in time");
    // A null pointer means success, and rethrowing a null one is undefined.
    if (outcome->failure)
        std::rethrow_exception(outcome->failure);
}

}  // namespace ferrolume
