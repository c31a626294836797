#pragma once

#include "crypto/exceptions.h"

namespace ferrolume {

inline constexpr const char* FILE_STILL_SYNCING_MESSAGE =
    "El archivo todavía se está sincronizando; inténtelo de nuevo cuando termine.";

// The file is listed but its encrypted copy has not arrived from another
// device yet: nothing is damaged, it only needs time.
class FileStillSyncingError : public FerrolumeCryptoError {
  public:
    FileStillSyncingError() : FerrolumeCryptoError(FILE_STILL_SYNCING_MESSAGE) {}
};

}  // namespace ferrolume
