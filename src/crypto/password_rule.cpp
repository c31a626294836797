/*
 * Accepts a password from six characters up, as SecretText counts them.
 */
#include "crypto/password_rule.h"

#include "crypto/secret_text.h"

namespace ferrolume {

bool meets_master_password_minimum(const SecretText& password) noexcept {
    return password.character_count() >= MIN_MASTER_PASSWORD_CHARACTERS;
}

}  // namespace ferrolume
