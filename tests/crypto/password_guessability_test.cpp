// The guess estimate under the strength meter: what this program adds to
// the estimator (its own and common Spanish words, a NUL-safe copy).
#include "crypto/password_guessability.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "crypto/secret_text.h"

namespace ferrolume {
namespace {

double bits_of(std::string_view password) {
    return estimated_guess_bits(SecretText::copy_of(password));
}

// About a million guesses: found by one computer within a day.
constexpr double GUESSABLE_BITS = 20.0;

TEST(EstimatedGuessBits, NothingTypedTakesNoGuess) {
    EXPECT_EQ(bits_of(""), 0.0);
}

// The estimator's own lists are English: these words would otherwise count
// as random letters (40 to 58 bits).
TEST(EstimatedGuessBits, KnowsThisProgramsAndCommonSpanishWords) {
    for (const char* password : {"Ferrolume2024!", "Contraseña1!", "contraseñamaestra"}) {
        EXPECT_LT(bits_of(password), GUESSABLE_BITS) << password;
    }
}

TEST(EstimatedGuessBits, RandomCharactersAreHardToGuess) {
    EXPECT_GE(bits_of("xK9#mQ2$vL7!pR4@"), 80.0);
}

// What follows a NUL is not seen: the rating can only come out lower.
TEST(EstimatedGuessBits, StopsAtANulCharacter) {
    using namespace std::string_view_literals;
    EXPECT_EQ(bits_of("aaaa\0xK9#mQ2$vL7!pR4@"sv), bits_of("aaaa"));
}

}  // namespace
}  // namespace ferrolume
