/*
 * Checks, row by row, which file names recognise_conflict_copy takes for a sync program's copy of
 * a vault file, and what original name and scheme it reports. Each row passes through with_id,
 * which puts the same id into the given name and the expected one. Rows without an original must
 * not be recognised at all.
 */
#include "storage/conflict_copy_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ferrolume {
namespace {

constexpr const char* ID = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Replaces the first marker only and returns text without one unchanged, so rows about the
// manifest or header pass through as they are.
std::string with_id(const std::string& text) {
    std::string result = text;
    const std::string marker = "<id>";
    // The check is needed because replace throws when given npos as its position.
    if (const auto at = result.find(marker); at != std::string::npos)
        result.replace(at, marker.size(), ID);
    return result;
}

struct NameCase {
    const char* label;
    const char* name;
    const char* original;  // nullptr: not a conflict copy
    // Rows that expect no match leave this at its default, and the test returns before comparing
    // it.
    ConflictScheme scheme = ConflictScheme::syncthing;
};

class ConflictCopyNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ConflictCopyNameTest, RecognisesOnlyCopiesOfSharedVaultNames) {
    const NameCase& row = GetParam();
    const std::optional<ConflictCopyName> copy = recognise_conflict_copy(with_id(row.name));
    if (row.original == nullptr) {
        // The streamed value is evaluated only when the expectation fails, which is when copy
        // holds something to dereference.
        EXPECT_FALSE(copy.has_value()) << copy->original;
        // Going on would build a std::string from a null original.
        return;
    }
    // Has to be an ASSERT, since the lines below dereference copy.
    ASSERT_TRUE(copy.has_value());
    // A copy of a copy must lead back to the first name: the row with two syncthing stamps still
    // expects manifest.enc.
    EXPECT_EQ(copy->original, with_id(row.original));
    EXPECT_EQ(copy->scheme, row.scheme);
}

using S = ConflictScheme;
// The rows without an original each break one condition: notes (1).txt has a valid suffix on a
// name the vault does not use, while manifest (final).enc has a vault name but no conflict mark.
INSTANTIATE_TEST_SUITE_P(
    EverySyncEngine, ConflictCopyNameTest,
    ::testing::Values(
        NameCase{"syncthing manifest", "manifest.sync-conflict-20240131-120501-ABCDEF7.enc",
                 "manifest.enc", S::syncthing},
        NameCase{"syncthing header", "vault.sync-conflict-20240131-120501-Z9Y8X7W.meta",
                 "vault.meta", S::syncthing},
        NameCase{"syncthing record", "<id>.sync-conflict-20240131-120501-ABCDEF7.entry",
                 "<id>.entry", S::syncthing},
        NameCase{"syncthing tombstone", "<id>.sync-conflict-20240131-120501-ABCDEF7.deleted",
                 "<id>.deleted", S::syncthing},
        NameCase{"syncthing copy of a copy",
                 "manifest.sync-conflict-20240131-120501-ABCDEF7.sync-conflict-20240201-"
                 "080000-QWERTY1.enc",
                 "manifest.enc", S::syncthing},
        NameCase{"dropbox", "manifest (Ana's conflicted copy 2024-01-31).enc", "manifest.enc",
                 S::conflicted_copy},
        NameCase{"dropbox numbered", "vault (Ana's conflicted copy 2024-01-31 (1)).meta",
                 "vault.meta", S::conflicted_copy},
        NameCase{"nextcloud", "<id> (conflicted copy 2024-01-31 120501).entry", "<id>.entry",
                 S::conflicted_copy},
        NameCase{"nextcloud capitalised", "manifest (Conflicted Copy 2024-01-31 120501).enc",
                 "manifest.enc", S::conflicted_copy},
        NameCase{"owncloud older", "manifest_conflict-20240131-120501.enc", "manifest.enc",
                 S::conflicted_copy},
        NameCase{"unison suffix", "manifest.enc (conflict_on_2024-01-31_laptop)", "manifest.enc",
                 S::unison},
        NameCase{"unison spaced", "<id>.deleted (conflict on 2024-01-31)", "<id>.deleted",
                 S::unison},
        NameCase{"rclone path1", "manifest.enc..path1", "manifest.enc", S::rclone_bisync},
        NameCase{"rclone path2", "<id>.entry..path2", "<id>.entry", S::rclone_bisync},
        NameCase{"onedrive manifest", "manifest-LAPTOP-ANA.enc", "manifest.enc", S::onedrive},
        NameCase{"onedrive header", "vault-DESKTOP.meta", "vault.meta", S::onedrive},
        NameCase{"onedrive record", "<id>-LAPTOP.entry", "<id>.entry", S::onedrive},
        NameCase{"numbered", "manifest (1).enc", "manifest.enc", S::numbered_duplicate},
        NameCase{"numbered after name", "<id>.entry (2)", "<id>.entry", S::numbered_duplicate},
        NameCase{"the manifest itself", "manifest.enc", nullptr},
        NameCase{"a record itself", "<id>.entry", nullptr},
        NameCase{"a payload is never a copy", "<id> (1).dat", nullptr},
        NameCase{"our own temporary", "manifest.enc.0123456789abcdef0123456789abcdef.tmp", nullptr},
        NameCase{"a stranger's file", "notes (1).txt", nullptr},
        NameCase{"a bracket that is no conflict", "manifest (final).enc", nullptr},
        NameCase{"syncthing stamp too short", "manifest.sync-conflict-2024-120501-ABCDEF7.enc",
                 nullptr},
        NameCase{"rclone of a stranger", "notes.txt..path1", nullptr},
        NameCase{"onedrive of a stranger", "notes-LAPTOP.txt", nullptr}),
    [](const ::testing::TestParamInfo<NameCase>& info) {
        // Test names may hold only letters, digits and underscores, so "a stranger's file" becomes
        // a_stranger_s_file. Labels must still differ after this, as duplicate names are refused.
        std::string label = info.param.label;
        // The cast to unsigned char below matters because isalnum is undefined for negative values
        // other than EOF.
        for (char& c : label)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return label;
    });

}  // namespace
}  // namespace ferrolume
