#pragma once

#include <functional>

namespace ferrolume {

// A write path whose steps a test can fail: `hook` runs right before each
// named step of every write (see before_write_step), and throwing from it
// makes that step fail as a full disk or an I/O error would. An empty hook
// lets every step go ahead again. Works in programs that link
// failing_write_steps.cpp (every test program that links the core does).
using WriteStepHook = std::function<void(const char* step)>;
void set_write_step_hook(WriteStepHook hook);

}  // namespace ferrolume
