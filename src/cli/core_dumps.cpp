/*
 * When NDEBUG is defined, sets the core size limit to zero and, on Linux, marks the process
 * undumpable.
 */
#include "cli/core_dumps.h"

#include <sys/resource.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace ferrolume::cli {

void refuse_core_dumps() noexcept {
#if defined(NDEBUG)
    const rlimit no_core{0, 0};
    (void)::setrlimit(RLIMIT_CORE, &no_core);
#if defined(__linux__)
    (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
#endif
}

}  // namespace ferrolume::cli
