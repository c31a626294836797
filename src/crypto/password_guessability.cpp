#include "crypto/password_guessability.h"

#include <zxcvbn.h>

#include <cstring>

#include "crypto/secret_text.h"
#include "crypto/secure_buffer.h"

namespace ferrolume {
namespace {

// Words an attacker tries first against this program's users and that the
// estimator's English lists lack: the program's own vocabulary and words
// common in Spanish passwords. Earlier words count as more likely.
const char* const LIKELY_WORDS[] = {
    "ferrolume", "contraseña", "contrasena", "clave",    "maestra", "baúl",     "baul",   "boveda",
    "secreto",   "secreta",    "seguro",     "segura",   "teamo",   "tequiero", "amor",   "hola",
    "princesa",  "mariposa",   "estrella",   "corazon",  "futbol",  "españa",   "espana", "madrid",
    "barcelona", "mexico",     "argentina",  "colombia", nullptr,
};

}  // namespace

double estimated_guess_bits(const SecretText& password) {
    // The estimator reads a NUL-terminated string: the terminated copy is
    // wipeable memory too, zeroed when this returns. The estimator itself
    // keeps no copy: its one reversed copy is overwritten before it is freed.
    SecureBuffer terminated(password.size() + 1);
    if (!password.empty())
        std::memcpy(terminated.data(), password.bytes().data(), password.size());
    // The library takes a list of non-const pointers to const words.
    const char** likely_words = const_cast<const char**>(LIKELY_WORDS);
    return ZxcvbnMatch(reinterpret_cast<const char*>(terminated.data()), likely_words, nullptr);
}

}  // namespace ferrolume
