/*
 * Spreads the syncs over a few threads that share one atomic counter: each worker, the calling
 * thread included, claims the next index until the list runs out.
 */
#include "storage/parallel_sync.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace ferrolume {

void sync_files_together(const std::vector<PosixFile*>& files) {
    if (files.size() <= 1) {
        for (PosixFile* file : files)
            file->sync();
        return;
    }
    std::atomic<std::size_t> next{0};
    std::mutex failure_guard;
    std::exception_ptr failure;
    const auto work = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            try {
                files[i]->sync();
            } catch (...) {
                const std::lock_guard<std::mutex> hold(failure_guard);
                if (!failure)
                    failure = std::current_exception();
            }
        }
    };
    // The caller is a worker too: 40 files start 15 helpers, 3 files start 2.
    const auto helpers = std::min<std::size_t>(files.size(), PARALLEL_SYNCS) - 1;
    std::vector<std::jthread> threads;
    threads.reserve(helpers);
    try {
        for (std::size_t i = 0; i < helpers; ++i)
            threads.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads only means fewer syncs at once.
    }
    work();
    // The join must come before failure is read, because that read takes no lock.
    threads.clear();  // joins
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace ferrolume
