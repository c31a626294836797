/*
 * Holds one job's progress, stop flag and outcome for the two threads that share it. Byte counts
 * build on finished_bytes_, the sum of the files closed by finish_file, to which file_progress
 * adds the running file's own count. The stop flag is an atomic outside the mutex, so asking and
 * checking take no lock; everything else is read and written under mutex_.
 */
#include "ui/jobs/job_control.h"

#include <algorithm>
#include <utility>

#include "crypto/exceptions.h"

namespace ferrolume {

void JobControl::request_cancel() noexcept {
    cancel_.store(true);
}

bool JobControl::cancel_requested() const noexcept {
    return cancel_.load();
}

void JobControl::throw_if_cancelled() const {
    if (cancel_requested())
        throw OperationCancelledError("Operación cancelada por el usuario.");
}

void JobControl::set_totals(int file_count, std::uint64_t bytes_total) {
    const std::lock_guard<std::mutex> hold(mutex_);
    state_.file_count = file_count;
    state_.bytes_total = bytes_total;
}

void JobControl::begin_file(int index, std::string name) {
    const std::lock_guard<std::mutex> hold(mutex_);
    state_.file_index = index;
    state_.file_name = std::move(name);
    state_.bytes_done = finished_bytes_;
}

void JobControl::finish_file(std::uint64_t file_bytes) {
    const std::lock_guard<std::mutex> hold(mutex_);
    finished_bytes_ += file_bytes;
    state_.bytes_done = finished_bytes_;
    // A file that grew since the totals were taken must not show over 100 %.
    state_.bytes_total = std::max(state_.bytes_total, finished_bytes_);
}

ProgressCallback JobControl::file_progress() {
    // Captures a bare `this`, so the callback must not outlive the control.
    return [this](std::uint64_t done, std::uint64_t /*total*/) {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            // Set, not summed, because `done` counts from the file's start: with 300 bytes
            // finished, reports of 50 and then 80 give 350 and then 380.
            state_.bytes_done = finished_bytes_ + done;
            state_.bytes_total = std::max(state_.bytes_total, state_.bytes_done);
        }
        throw_if_cancelled();
    };
}

JobSnapshot JobControl::snapshot() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    JobSnapshot copy = state_;
    // state_ never carries the flag, so it is filled in from the atomic.
    copy.cancel_requested = cancel_requested();
    return copy;
}

void JobControl::finish_work(std::exception_ptr failure) noexcept {
    const std::lock_guard<std::mutex> hold(mutex_);
    failure_ = std::move(failure);
    work_finished_ = true;
}

bool JobControl::work_finished() const noexcept {
    const std::lock_guard<std::mutex> hold(mutex_);
    return work_finished_;
}

std::exception_ptr JobControl::failure() const noexcept {
    const std::lock_guard<std::mutex> hold(mutex_);
    return failure_;
}

bool is_cancellation(const std::exception_ptr& failure) {
    // Rethrowing a null pointer is undefined, so success is answered here.
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const OperationCancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace ferrolume
