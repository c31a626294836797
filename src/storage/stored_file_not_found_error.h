#pragma once

#include <string>
#include <string_view>

#include "utils/errors.h"

namespace ferrolume {

// No file with this id is listed in the vault. Still a KeyNotFoundError, the
// id being its key, so handlers of that kind keep catching it; its text is
// the sentence a person reads, in the quotes of that kind's texts.
class StoredFileNotFoundError : public KeyNotFoundError {
  public:
    explicit StoredFileNotFoundError(std::string_view file_id)
        : KeyNotFoundError(std::string(file_id), "'" + sentence(file_id) + "'") {}

    // "No se encontró el archivo con ID … en el baúl."
    static std::string sentence(std::string_view file_id) {
        return "No se encontr\xc3\xb3 el archivo con ID " + std::string(file_id) +
               " en el ba\xc3\xbal.";
    }

  protected:
    // For a file looked up by something other than its id (its stored name).
    StoredFileNotFoundError(std::string_view key, const std::string& message)
        : KeyNotFoundError(std::string(key), message) {}
};

// No stored file has this name, nor this id.
class StoredNameNotFoundError : public StoredFileNotFoundError {
  public:
    explicit StoredNameNotFoundError(std::string_view name_or_id)
        : StoredFileNotFoundError(name_or_id,
                                  "No se encontr\xc3\xb3 en el ba\xc3\xbal ning\xc3\xban "
                                  "archivo con el nombre o el ID " +
                                      std::string(name_or_id) + ".") {}
};

}  // namespace ferrolume
