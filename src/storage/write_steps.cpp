// Alone in its file: test programs replace this object with a failing one at
// link time, which works only while nothing else here is needed.
#include "storage/write_steps.h"

namespace ferrolume {

void before_write_step(const char* /*step*/) {}

}  // namespace ferrolume
