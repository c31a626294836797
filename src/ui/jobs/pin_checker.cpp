#include "ui/jobs/pin_checker.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include "storage/app_config.h"
#include "ui/jobs/job_runner.h"

namespace ferrolume {

namespace {

// What the worker is handed: the secrets in wipeable memory, zeroed as soon
// as the work is over, and what it finds.
struct PinWork {
    SecretText current;
    std::optional<SecretText> replacement;
    bool accepted = false;
    // Held by pointer: a JSON value's destructor counts as one that may
    // throw (it takes nested values apart on a growing stack), which no
    // destructor of this struct may.
    std::unique_ptr<Json> new_record;

    void wipe() {
        current.clear();
        if (replacement)
            replacement->clear();
    }
};

}  // namespace

PinChecker::PinChecker(QObject* parent, AppConfig& config, WallClock clock,
                       std::optional<KdfParams> new_pin_kdf)
    : QObject(parent),
      config_(config),
      throttle_(config, std::move(clock)),
      new_pin_kdf_(std::move(new_pin_kdf)),
      runner_(new JobRunner(this)) {}

PinChecker::~PinChecker() {
    runner_->stop_all_and_wait();
}

int PinChecker::seconds_left() {
    return static_cast<int>(throttle_.wait_left().count());
}

bool PinChecker::busy() const {
    return runner_->any_busy();
}

void PinChecker::stop() {
    runner_->stop_all_and_wait();
}

void PinChecker::check(const SecretText& pin, Done done) {
    start_check(pin, std::nullopt, std::move(done));
}

void PinChecker::replace(const SecretText& current, const SecretText& replacement, Done done) {
    start_check(current, SecretText::copy_of(replacement.view()), std::move(done));
}

void PinChecker::start_check(const SecretText& current, std::optional<SecretText> replacement,
                             Done done) {
    if (seconds_left() > 0 || busy()) {
        done(nullptr, false);
        return;
    }
    // Keeping the count is no reason to refuse a PIN: a failure to save it
    // is not reported, and the count in memory applies anyway.
    try {
        throttle_.record_failure();
    } catch (const std::exception&) {
    }
    auto work = std::make_shared<PinWork>();
    work->current = SecretText::copy_of(current.view());
    work->replacement = std::move(replacement);
    const Json record = config_.app_auth;
    const std::optional<KdfParams> kdf = new_pin_kdf_;
    runner_->start(
        this, QStringLiteral("Comprobando el PIN"),
        [work, record, kdf](JobControl&) {
            try {
                work->accepted = pin_record_accepts(record, work->current);
                if (work->accepted && work->replacement && !work->replacement->empty())
                    work->new_record =
                        std::make_unique<Json>(make_pin_record(*work->replacement, kdf));
            } catch (...) {
                work->wipe();
                throw;
            }
            work->wipe();
        },
        [this, work, done = std::move(done)](const std::exception_ptr& failure) {
            if (failure || !work->accepted) {
                done(failure, false);
                return;
            }
            try {
                if (work->replacement)
                    apply_replacement(work->new_record ? *work->new_record : Json(nullptr));
                else
                    throttle_.record_success();
            } catch (const std::exception&) {
                // Only the replacement's save reports: the PIN was right.
                if (work->replacement) {
                    done(std::current_exception(), true);
                    return;
                }
            }
            done(nullptr, true);
        });
}

void PinChecker::apply_replacement(const Json& record) {
    const Json previous = config_.app_auth;
    config_.app_auth = record.is_object() ? record : Json(nullptr);
    config_.pin_attempts = PinAttempts{};
    try {
        config_.save();
    } catch (...) {
        // Not on disk: the PIN the next start asks for is still the old one,
        // and so it stays in this run too.
        config_.app_auth = previous;
        throw;
    }
}

}  // namespace ferrolume
