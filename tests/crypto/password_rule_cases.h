#pragma once

#include <array>

// The minimum master-password rule as every entry point must apply it:
// characters are counted, not UTF-8 bytes and not UTF-16 units.
namespace ferrolume::testing_support {

struct PasswordRuleCase {
    const char* name;
    const char* password;  // UTF-8
    bool accepted;
};

inline constexpr std::array<PasswordRuleCase, 7> PASSWORD_RULE_CASES{{
    {"five ASCII characters", "abc12", false},
    {"six ASCII characters", "abc123", true},
    {"three emoji (six UTF-16 units, twelve bytes)",
     "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80", false},
    {"six emoji",
     "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
     "\xF0\x9F\x98\x80",
     true},
    {"five accented letters (ten bytes)", "\xC3\xB1\xC3\xA1\xC3\xA9\xC3\xAD\xC3\xB3", false},
    {"six accented letters", "\xC3\xB1\xC3\xA1\xC3\xA9\xC3\xAD\xC3\xB3\xC3\xBA", true},
    {"blanks count as characters", "  a   ", true},
}};

}  // namespace ferrolume::testing_support
