/*
 * Maps each HealthState to its Spanish word, and the exception of a failed check to one of four
 * states: syncing, damaged, missing or unreadable.
 */
#include "storage/health_words.h"

#include "crypto/exceptions.h"
#include "storage/file_syncing_error.h"
#include "utils/errors.h"

namespace ferrolume {

const char* health_word(HealthState state) {
    switch (state) {
        case HealthState::damaged:
            return "DAÑADO";
        case HealthState::missing:
            return "FALTA";
        case HealthState::unreadable:
            return "ILEGIBLE";
        case HealthState::syncing:
            return "SINCRONIZANDO";
        case HealthState::orphan:
            return "HUÉRFANO";
        case HealthState::damaged_orphan:
            return "HUÉRFANO DAÑADO";
        case HealthState::unmerged_copy:
            return "COPIA SIN FUSIONAR";
        // Leaves the switch for the return below, so every path returns a word. Without a default
        // label, the compiler can warn when a new state has no case.
        case HealthState::header_copy:
            break;
    }
    return "COPIA DE CABECERA";
}

// Needs a non-null `error`. Handlers are tried in order, and whatever the first three do not name,
// a permission error for example, counts as unreadable rather than damaged.
HealthState failed_check_state(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const FileStillSyncingError&) {
        return HealthState::syncing;
    } catch (const DataCorruptionError&) {
        return HealthState::damaged;
    } catch (const FileNotFoundError&) {
        return HealthState::missing;
    } catch (...) {
        return HealthState::unreadable;
    }
}

}  // namespace ferrolume
