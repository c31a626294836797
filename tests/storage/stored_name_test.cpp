/*
 * Runs stored_name_problem over a table of names, one test per row, and compares only whether a
 * problem was reported with what the row expects.
 */
#include "storage/stored_name.h"

#include <gtest/gtest.h>

#include <string>

#include "case_label_name.h"

namespace ferrolume {
namespace {

struct NameCase {
    const char* label;
    std::string name;
    bool accepted;
};

// GoogleTest finds this through the namespace of NameCase, so both must stay in the same one;
// failures then show the label instead of the raw bytes of the struct.
void PrintTo(const NameCase& row, std::ostream* out) {
    *out << row.label;
}

class StoredNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(StoredNameTest, AcceptsExactlyWhatAnImportedFileCouldBeNamed) {
    const NameCase& row = GetParam();
    const auto problem = stored_name_problem(row.name);
    // A wrong rejection prints the problem reported; a wrong acceptance has none, hence the
    // substitute text.
    EXPECT_EQ(!problem.has_value(), row.accepted) << problem.value_or("(accepted)");
}

INSTANTIATE_TEST_SUITE_P(
    Names, StoredNameTest,
    ::testing::Values(
        NameCase{"plain name with extension", "informe.pdf", true},
        NameCase{"accented UTF-8 and spaces", "Declaración de la renta 2025.ods", true},
        NameCase{"leading dot (hidden file)", ".env", true}, NameCase{"three dots", "...", true},
        NameCase{"backslash is an ordinary character", "a\\b.txt", true},
        NameCase{"exactly 255 bytes", std::string(255, 'x'), true},
        NameCase{"255 bytes of two-byte characters",
                 [] {
                     // The limit counts bytes, not characters: 127 two-byte letters make 254
                     // bytes, and the final "x" brings the name to exactly 255.
                     std::string name;
                     for (int i = 0; i < 127; ++i)
                         name += "ñ";
                     return name + "x";
                 }(),
                 true},
        NameCase{"empty", "", false}, NameCase{"single dot", ".", false},
        NameCase{"two dots", "..", false}, NameCase{"slash inside", "a/b.txt", false},
        NameCase{"path climbing out", "../../etc/passwd", false},
        NameCase{"trailing slash", "carpeta/", false},
        NameCase{"NUL inside", std::string("a\0b", 3), false},
        NameCase{"256 bytes", std::string(256, 'x'), false},
        NameCase{"two-byte character crossing 255 bytes", std::string(254, 'x') + "ñ", false},
        NameCase{"invalid UTF-8", "caf\xe9.txt", false}),
    testing_support::CaseLabelName());

}  // namespace
}  // namespace ferrolume
