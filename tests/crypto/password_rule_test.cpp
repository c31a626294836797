// The one minimum-length rule for master passwords.
#include "crypto/password_rule.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "crypto/password_rule_cases.h"
#include "crypto/secret_text.h"

namespace ferrolume {
namespace {

using testing_support::PASSWORD_RULE_CASES;
using testing_support::PasswordRuleCase;

class PasswordRuleTest : public ::testing::TestWithParam<PasswordRuleCase> {};

// Runs once per table row, so a failure names the case that broke.
TEST_P(PasswordRuleTest, CountsCharacters) {
    const PasswordRuleCase& rule_case = GetParam();
    EXPECT_EQ(meets_master_password_minimum(SecretText::copy_of(rule_case.password)),
              rule_case.accepted);
}

// Turns each case's description into a test name, since GoogleTest rejects spaces and punctuation
// there: "six emoji" becomes "six_emoji". Descriptions must stay distinct after this replacement,
// because duplicate names abort the run.
INSTANTIATE_TEST_SUITE_P(Cases, PasswordRuleTest, ::testing::ValuesIn(PASSWORD_RULE_CASES),
                         [](const ::testing::TestParamInfo<PasswordRuleCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 // std::isalnum is undefined for negative values, which a plain
                                 // char may hold, hence the cast.
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace ferrolume
