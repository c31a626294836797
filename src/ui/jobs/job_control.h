#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>

#include "storage/vault_manager.h"

namespace ferrolume {

// What a running job has done so far, as the window shows it.
struct JobSnapshot {
    std::string file_name;
    int file_index = 0;  // 0-based position of the current file
    int file_count = 0;
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
    bool cancel_requested = false;
};

// Shared by one job's worker thread and the window's thread: the worker
// reports its files and bytes here and looks here for a request to stop; the
// window reads snapshots and asks it to stop. Free of Qt, so the work it
// drives is plain core code.
class JobControl {
  public:
    void request_cancel() noexcept;
    bool cancel_requested() const noexcept;
    // Raises OperationCancelledError once a stop was asked for; the work
    // calls it between files and, through file_progress, after every chunk.
    void throw_if_cancelled() const;

    void set_totals(int file_count, std::uint64_t bytes_total);
    void begin_file(int index, std::string name);
    // The current file is over (done or failed): its bytes count as done.
    void finish_file(std::uint64_t file_bytes);
    // A progress callback for the current file's core operation.
    ProgressCallback file_progress();

    JobSnapshot snapshot() const;

    // Kept by the runner. The worker records its outcome (what ended the
    // work, or null) as its very last step, and the window's thread reads it
    // once the worker has ended, both under this control's lock: that lock
    // is the hand-over which makes everything the work wrote (a vault
    // manager, its index) visible to the window's thread. Qt's own thread
    // wait would do as much, but with locks a thread checker cannot see.
    void finish_work(std::exception_ptr failure) noexcept;
    // True once finish_work has run: the worker is about to end.
    bool work_finished() const noexcept;
    std::exception_ptr failure() const noexcept;

  private:
    std::atomic<bool> cancel_{false};
    mutable std::mutex mutex_;
    JobSnapshot state_;
    std::uint64_t finished_bytes_ = 0;
    std::exception_ptr failure_;
    bool work_finished_ = false;
};

// True when `failure` is the user's own request to stop.
bool is_cancellation(const std::exception_ptr& failure);

}  // namespace ferrolume
