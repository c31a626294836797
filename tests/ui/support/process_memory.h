#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "utils/bytes.h"

namespace ferrolume::testing {

// A range of our own memory that legitimately holds what is searched for
// (the test's own copy of it); matches starting inside it are not reported.
struct OwnCopy {
    const void* start;
    std::size_t size;
};

// Where `needle` occurs in this process's readable and writable memory (heap,
// stacks, anonymous and data mappings, as listed in /proc/self/maps), read
// through /proc/self/mem so that freed memory can be read too. Mappings of
// devices and the sanitizers' terabyte-sized shadow reservations are left out.
// `reason` receives why the search could not run; it then returns nothing.
std::vector<std::uintptr_t> find_in_writable_memory(ByteView needle,
                                                    const std::vector<OwnCopy>& own_copies,
                                                    std::string& reason);

}  // namespace ferrolume::testing
