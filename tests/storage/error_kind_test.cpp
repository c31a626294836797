#include "storage/error_kind.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/error_cases.h"
#include "storage/error_text.h"

namespace ferrolume {
namespace {

using testing_support::error_cases;
using testing_support::ErrorCase;

class ErrorVocabulary : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorVocabulary, GivesTheKindAndTheSpanishText) {
    EXPECT_EQ(error_kind(GetParam().error), GetParam().kind);
    EXPECT_EQ(error_text(GetParam().error), GetParam().text);
}

// The words by which a library's or the system's own English gives itself
// away; none may reach a person.
TEST_P(ErrorVocabulary, NeverShowsTheLibrarysEnglish) {
    const std::string text = error_text(GetParam().error);
    for (const char* english : {"filesystem error", "cannot", "vector::", "bitset", "thread",
                                "std::", "Resource", "'vault_id'"})
        EXPECT_EQ(text.find(english), std::string::npos) << english;
}

INSTANTIATE_TEST_SUITE_P(Errors, ErrorVocabulary, ::testing::ValuesIn(error_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A handler that catches the kind a type had before still catches it.
TEST(ErrorVocabularyTypes, NewKindsStayInsideTheKindsTheyCameFrom) {
    EXPECT_THROW(throw VaultLockedError(), FerrolumeCryptoError);
    try {
        throw StoredFileNotFoundError("f-1");
    } catch (const KeyNotFoundError& missing) {
        EXPECT_EQ(missing.key(), "f-1");
        EXPECT_EQ(error_kind(missing), ErrorKind::not_found);
    }
}

}  // namespace
}  // namespace ferrolume
