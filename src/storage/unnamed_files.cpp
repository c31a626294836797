// Alone in its file: test programs replace this object at link time, which
// works only while nothing else here is needed.
#include "storage/unnamed_files.h"

namespace ferrolume {

bool may_use_unnamed_files() noexcept {
    return true;
}

}  // namespace ferrolume
