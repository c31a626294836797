#pragma once

namespace ferrolume::cli {

// In release builds, keeps the process out of core dumps and out of reach of
// other processes of the same user (ptrace, /proc/<pid>/mem), so that an
// unlocked key never lands on disk in a crash dump. Debug builds keep dumps
// for diagnosis. Failures are ignored: the tool still runs, less shielded.
void refuse_core_dumps() noexcept;

}  // namespace ferrolume::cli
