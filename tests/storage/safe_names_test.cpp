/*
 * Turns names and ids from outside into file names: a given name is cut down to one path
 * component, an id becomes a payload path only in its canonical form, and a name already taken
 * gets a number. The tables hold inputs with their exact results, and the folder tests fill a
 * temporary folder step by step to push the search for a free name along. Lengths are counted in
 * bytes, since that is what NAME_MAX limits, while cuts must fall between UTF-8 characters.
 */
#include "storage/safe_names.h"

#include <gtest/gtest.h>
#include <limits.h>

#include <stdexcept>
#include <string>

#include "storage/storage_test_support.h"

namespace ferrolume {
namespace {

using testing_support::TempDir;
using testing_support::write_file;

struct NameCase {
    const char* name;
    // A std::string and not a C string, because some cases contain NUL bytes.
    std::string given;
    std::string expected;
};

class PlainFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(PlainFileName, ReducesToOneComponent) {
    EXPECT_EQ(plain_file_name(GetParam().given), GetParam().expected);
}

// The name is what follows the last slash. "carpeta/" leaves nothing there, so it gets the
// fallback name, as do "." and "..", which mean folders. The cases with NUL give their length,
// since a literal would otherwise end at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Names, PlainFileName,
    ::testing::Values(
        NameCase{"plain", "informe.pdf", "informe.pdf"}, NameCase{"hidden_file", ".env", ".env"},
        NameCase{"parent_traversal", "../../etc/passwd", "passwd"},
        NameCase{"absolute", "/root/.ssh/authorized_keys", "authorized_keys"},
        NameCase{"backslash_is_a_character", "back\\slash", "back\\slash"},
        NameCase{"windows_style_path_stays_one_name", "..\\..\\boot.ini", "..\\..\\boot.ini"},
        NameCase{"dot_dot", "..", "archivo_exportado"}, NameCase{"dot", ".", "archivo_exportado"},
        NameCase{"trailing_separator", "carpeta/", "archivo_exportado"},
        NameCase{"empty", "", "archivo_exportado"},
        NameCase{"nul_dropped", std::string("a\0b.txt", 7), "ab.txt"},
        NameCase{"only_nul", std::string("\0", 1), "archivo_exportado"},
        NameCase{"unicode_kept",
                 "Ba\xc3\xba"
                 "l.txt",
                 "Ba\xc3\xba"
                 "l.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PayloadPathTest, OnlyCanonicalIdsBecomePaths) {
    const std::filesystem::path data = "/vault/data";
    EXPECT_EQ(payload_path_for(data, "0f8fad5b-d9cb-469f-a165-70867728950e"),
              data / "0f8fad5b-d9cb-469f-a165-70867728950e.dat");
    // An empty path is the sign of refusal, so a caller has to test for it. Upper-case digits are
    // refused too, which leaves each id a single spelling, and a valid id followed by more text
    // does not pass either.
    for (const char* id : {"../../x", "", "0F8FAD5B-D9CB-469F-A165-70867728950E",
                           "0f8fad5b-d9cb-469f-a165-70867728950e/../../y", "abc"}) {
        EXPECT_TRUE(payload_path_for(data, id).empty()) << id;
    }
}

struct CollisionCase {
    const char* name;
    const char* original;
    const char* first_free;
    const char* second_free;
};

class FreeDestination : public ::testing::TestWithParam<CollisionCase> {};

TEST_P(FreeDestination, NumbersTheStemBeforeTheLastSuffix) {
    const CollisionCase& c = GetParam();
    TempDir dir;
    // Each answer is then occupied by write_file, which moves the search on by one: informe.pdf,
    // informe_1.pdf, informe_2.pdf.
    EXPECT_EQ(free_destination(dir.path(), c.original), dir / c.original);
    write_file(dir / c.original, "x");
    EXPECT_EQ(free_destination(dir.path(), c.original), dir / c.first_free);
    write_file(dir / c.first_free, "x");
    EXPECT_EQ(free_destination(dir.path(), c.original), dir / c.second_free);
}

// The suffix starts at the last dot, so "copia.tar.gz" becomes "copia.tar_1.gz". A dot at the very
// start does not begin a suffix, so ".env" becomes ".env_1".
INSTANTIATE_TEST_SUITE_P(
    Names, FreeDestination,
    ::testing::Values(CollisionCase{"pdf", "informe.pdf", "informe_1.pdf", "informe_2.pdf"},
                      CollisionCase{"double_suffix", "copia.tar.gz", "copia.tar_1.gz",
                                    "copia.tar_2.gz"},
                      CollisionCase{"no_suffix", "notas", "notas_1", "notas_2"},
                      CollisionCase{"leading_dot_only", ".env", ".env_1", ".env_2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FreeDestinationTest, FoldersAndDanglingLinksOccupyANameToo) {
    TempDir dir;
    std::filesystem::create_directory(dir / "a.txt");
    // The target does not exist, so a check that follows links would call a_1.txt free. The search
    // has to look at the link itself.
    std::filesystem::create_symlink(dir / "nowhere", dir / "a_1.txt");
    EXPECT_EQ(free_destination(dir.path(), "a.txt"), dir / "a_2.txt");
}

struct NumberedCase {
    const char* name;
    std::string original;
    unsigned long n;
    std::string expected;
};

class NumberedName : public ::testing::TestWithParam<NumberedCase> {};

TEST_P(NumberedName, FitsTheNameLimitWithoutCuttingACharacter) {
    const NumberedCase& c = GetParam();
    const std::string numbered = numbered_name(c.original, c.n);
    EXPECT_EQ(numbered, c.expected);
    EXPECT_LE(numbered.size(), std::size_t{NAME_MAX});
}

// 250 letters and ".txt" make 254 bytes; "_1" would make 256, so one letter goes and the result is
// 249 + 6 = 255. In the last case the suffix alone has 254 bytes and leaves no room for a number
// before it, so the whole name is cut to 253 bytes and "_1" goes at the end.
INSTANTIATE_TEST_SUITE_P(
    Names, NumberedName,
    ::testing::Values(NumberedCase{"short_name_untouched", "informe.pdf", 12, "informe_12.pdf"},
                      NumberedCase{"full_length_with_suffix", std::string(250, 'a') + ".txt", 1,
                                   std::string(249, 'a') + "_1.txt"},
                      NumberedCase{"full_length_without_suffix", std::string(255, 'b'), 10,
                                   std::string(252, 'b') + "_10"},
                      // "ñ" is two bytes in UTF-8: 125 of them and ".txt" make 254 bytes.
                      NumberedCase{"cut_between_characters",
                                   [] {
                                       std::string name;
                                       for (int i = 0; i < 125; ++i)
                                           name += "\xc3\xb1";
                                       return name + ".txt";
                                   }(),
                                   1,
                                   [] {
                                       // One byte too many costs a whole "ñ": 124 of them and
                                       // "_1.txt" make 254 bytes, one below the limit, because
                                       // cutting a single byte would split a character.
                                       std::string name;
                                       for (int i = 0; i < 124; ++i)
                                           name += "\xc3\xb1";
                                       return name + "_1.txt";
                                   }()},
                      NumberedCase{"suffix_too_long_to_keep", "a." + std::string(253, 'c'), 1,
                                   ("a." + std::string(253, 'c')).substr(0, 253) + "_1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FreeDestinationTest, ANameAtTheLimitGetsAShortenedNumberedName) {
    TempDir dir;
    const std::string name = std::string(250, 'a') + ".txt";
    write_file(dir / name, "x");
    // The search checks the shortened name, so the path it returns is one that the file system
    // accepts.
    EXPECT_EQ(free_destination(dir.path(), name), dir / (std::string(249, 'a') + "_1.txt"));
}

TEST(FreeDestinationTest, GivesUpAfterTheLastNumberInsteadOfSearchingForEver) {
    TempDir dir;
    write_file(dir / "a", "");
    // Together with the bare "a" this takes each name the search may try, the number
    // MAX_NUMBERED_NAMES included.
    for (unsigned long n = 1; n <= MAX_NUMBERED_NAMES; ++n)
        write_file(dir / numbered_name("a", n), "");
    EXPECT_THROW(free_destination(dir.path(), "a"), std::filesystem::filesystem_error);
}

TEST(FreeDestinationTest, EachTryCanStopTheSearch) {
    TempDir dir;
    for (const char* taken : {"a.txt", "a_1.txt", "a_2.txt"})
        write_file(dir / taken, "");
    int tries = 0;
    // Called on each try; an exception from it ends the search and reaches the caller.
    const auto stop_at_second = [&tries] {
        if (++tries == 2)
            throw std::runtime_error("parado");
    };
    EXPECT_THROW(free_destination(dir.path(), "a.txt", stop_at_second), std::runtime_error);
    // Three names are taken, so a search that went on would have called it more than twice.
    EXPECT_EQ(tries, 2);
}

}  // namespace
}  // namespace ferrolume
