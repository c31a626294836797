// Linked into test programs in place of the library's unnamed_files.cpp.
#include "storage/named_temporaries_only.h"

#include <atomic>

#include "storage/unnamed_files.h"

namespace ferrolume {
namespace {

std::atomic<bool> g_disabled{false};

}  // namespace

void set_unnamed_files_disabled(bool disabled) {
    g_disabled.store(disabled);
}

bool may_use_unnamed_files() noexcept {
    return !g_disabled.load();
}

}  // namespace ferrolume
