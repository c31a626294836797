/*
 * Keeps a fixed table of paths in static memory and unlinks the ready ones when an interrupt
 * signal arrives. An entry object claims a slot when built and frees it when destroyed; the slot's
 * atomic state tells the handler whether its path may be read. After the cleanup the handler
 * restores the default action and raises the signal again.
 */
#include "storage/interrupt_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace ferrolume {
namespace {

constexpr int SLOT_COUNT = 32;
enum SlotState : int { FREE = 0, FILLING = 1, READY = 2 };

struct Slot {
    std::atomic<int> state{FREE};
    char path[PATH_MAX]{};
};

std::array<Slot, SLOT_COUNT>& slots() {
    static std::array<Slot, SLOT_COUNT> all;
    return all;
}

extern "C" void remove_and_reraise(int signal_number) {
    remove_registered_files();
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

}  // namespace

InterruptCleanupEntry::InterruptCleanupEntry(const std::filesystem::path& path) noexcept {
    const std::string& text = path.native();
    // A path of exactly PATH_MAX bytes is refused too, as the terminating zero needs the last one;
    // slot_ then stays -1.
    if (text.size() >= PATH_MAX)
        return;
    for (int i = 0; i < SLOT_COUNT; ++i) {
        Slot& slot = slots()[static_cast<std::size_t>(i)];
        int expected = FREE;
        // Claiming is one atomic step, so two threads cannot take the same slot.
        if (!slot.state.compare_exchange_strong(expected, FILLING))
            continue;
        std::memcpy(slot.path, text.c_str(), text.size() + 1);
        // Set only after the copy, so a signal during it sees FILLING and skips the unfinished
        // path.
        slot.state.store(READY);
        slot_ = i;
        return;
    }
}

InterruptCleanupEntry::~InterruptCleanupEntry() {
    if (slot_ >= 0)
        slots()[static_cast<std::size_t>(slot_)].state.store(FREE);
}

void remove_registered_files() noexcept {
    for (Slot& slot : slots()) {
        if (slot.state.load() == READY)
            (void)::unlink(slot.path);
    }
}

void remove_registered_files_on_interrupt() {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = remove_and_reraise;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal_number, &action, nullptr);
    }
}

std::size_t registered_file_count() noexcept {
    std::size_t count = 0;
    for (const Slot& slot : slots())
        count += slot.state.load() == READY ? 1 : 0;
    return count;
}

}  // namespace ferrolume
