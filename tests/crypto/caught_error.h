#pragma once

#include <exception>
#include <ostream>
#include <string>

#include "crypto/exceptions.h"
#include "utils/errors.h"

namespace ferrolume::testing {

// The kind and text of the error an action raised, so that tables of cases
// can state both; the most derived kind is named.
struct CaughtError {
    std::string kind;
    std::string message;
};

inline std::ostream& operator<<(std::ostream& out, const CaughtError& error) {
    return out << error.kind << ": " << error.message;
}

template <typename Action>
CaughtError catch_error(Action&& action) {
    try {
        action();
    } catch (const InvalidPasswordError& e) {
        return {"InvalidPasswordError", e.what()};
    } catch (const DataCorruptionError& e) {
        return {"DataCorruptionError", e.what()};
    } catch (const InvalidVaultHeaderError& e) {
        return {"InvalidVaultHeaderError", e.what()};
    } catch (const KeyDerivationError& e) {
        return {"KeyDerivationError", e.what()};
    } catch (const FerrolumeCryptoError& e) {
        return {"FerrolumeCryptoError", e.what()};
    } catch (const InvalidArgumentError& e) {
        return {"InvalidArgumentError", e.what()};
    } catch (const KeyNotFoundError& e) {
        return {"KeyNotFoundError", e.what()};
    } catch (const std::exception& e) {
        return {"std::exception", e.what()};
    }
    return {"none", ""};
}

// True when the error carries a cause reachable with std::rethrow_if_nested.
inline bool has_nested_cause(const std::exception& error) {
    try {
        std::rethrow_if_nested(error);
    } catch (...) {
        return true;
    }
    return false;
}

}  // namespace ferrolume::testing
