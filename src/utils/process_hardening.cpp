#include "utils/process_hardening.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#endif
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace ferrolume {

bool process_hardening_enabled() noexcept {
#if defined(NDEBUG)
    return true;
#else
    return false;
#endif
}

void harden_process() noexcept {
    if (!process_hardening_enabled())
        return;
#if defined(__unix__) || defined(__APPLE__)
    const rlimit no_core{0, 0};
    (void)setrlimit(RLIMIT_CORE, &no_core);
#endif
#if defined(__linux__)
    // Not dumpable also means same-user processes can neither attach with
    // ptrace nor read our memory through /proc.
    (void)prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

}  // namespace ferrolume
