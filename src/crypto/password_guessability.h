#pragma once

namespace ferrolume {

class SecretText;

// How hard `password` is to guess for an attacker who tries the likely
// passwords first: common passwords, words and names (also with capitals,
// look-alike digits and symbols), keyboard walks, repeats, sequences, dates,
// and this program's own words. The answer is the base-2 logarithm of the
// number of guesses (zxcvbn's estimate): 20 bits is about a million guesses.
//
// Only the text before a NUL character is rated, so such a password is
// rated lower, never higher, than it is.
double estimated_guess_bits(const SecretText& password);

}  // namespace ferrolume
