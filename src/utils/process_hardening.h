#pragma once

namespace ferrolume {

// True in release builds, where `harden_process` refuses core dumps and
// tracing; debug and sanitizer builds keep both for diagnosis.
bool process_hardening_enabled() noexcept;

// Keeps an unlocked vault's key out of crash dumps and out of reach of other
// processes of the same user (ptrace, /proc/<pid>/mem). Call first in main.
// Failures are ignored: the program still runs, only less shielded.
void harden_process() noexcept;

}  // namespace ferrolume
