#pragma once

#include <string>
#include <string_view>

#include "utils/errors.h"

namespace ferrolume {

// No file with this id is listed in the vault. Still a KeyNotFoundError, the
// id being the missing key, so handlers of that kind keep catching it; its
// text is a sentence, not the bare key.
class StoredFileNotFoundError : public KeyNotFoundError {
  public:
    explicit StoredFileNotFoundError(std::string_view file_id)
        : KeyNotFoundError(std::string(file_id), "No se encontr\xc3\xb3 el archivo con ID " +
                                                     std::string(file_id) + " en el ba\xc3\xbal.") {
    }
};

}  // namespace ferrolume
