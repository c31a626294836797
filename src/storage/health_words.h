#pragma once

#include <exception>

namespace ferrolume {

// What a check of a vault can find, file by file.
enum class HealthState {
    damaged,         // fails authentication or its checksum
    missing,         // listed, but its payload is gone
    unreadable,      // its payload could not be read (I/O, permissions)
    syncing,         // its payload is still on its way from another device
    orphan,          // a payload no entry lists, that authenticates
    damaged_orphan,  // a payload no entry lists, that does not
    unmerged_copy,   // a sync engine's copy of the index, not merged yet
    header_copy,     // a sync engine's copy of the header
};

// The word that names a state, the same in the window's check and in the
// terminal's: whoever reads both, or a script reading the terminal's, meets
// one word for one state.
const char* health_word(HealthState state);

// The state of a listed file whose check raised `error`.
HealthState failed_check_state(const std::exception_ptr& error);

}  // namespace ferrolume
