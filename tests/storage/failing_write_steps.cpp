// Linked into test programs in place of the library's write_steps.cpp.
#include "storage/failing_write_steps.h"

#include <utility>

#include "storage/write_steps.h"

namespace ferrolume {
namespace {

WriteStepHook& step_hook() {
    static WriteStepHook hook;
    return hook;
}

}  // namespace

void set_write_step_hook(WriteStepHook hook) {
    step_hook() = std::move(hook);
}

void before_write_step(const char* step) {
    if (step_hook())
        step_hook()(step);
}

}  // namespace ferrolume
