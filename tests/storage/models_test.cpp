/*
 * Checks how file entries, the vault manifest and registry items are read from JSON and written
 * back. Reading goes through from_dict, which fills defaults for some absent members, drops
 * unknown ones and throws on a missing required member or a wrong type. Writing goes through
 * to_dict, and for the manifest also through to_json_line, which builds the text without the JSON
 * object and is therefore compared with it byte for byte. Most inputs start from one valid entry
 * that a test then alters.
 */
#include "storage/models.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "utils/errors.h"

namespace ferrolume {
namespace {

// A valid entry with every member present. The id is pasted into the JSON text as it is, so it
// must not contain a quote, a backslash or anything else that needs escaping.
Json entry_json(const std::string& id) {
    return Json::parse(R"({"id": ")" + id + R"(", "original_name": "informe.pdf",
        "original_size": 10, "encrypted_size": 38,
        "sha256": "ab", "added_at": "2025-01-02T03:04:05+00:00",
        "mime_type": "application/pdf"})");
}

TEST(FileEntryTest, WritesMembersInOrderAndReadsThemBack) {
    const FileEntry entry = FileEntry::from_dict(entry_json("a"));
    // Comparing the text rather than the object also pins the member order and the spacing.
    EXPECT_EQ(dump_json_line(entry.to_dict()),
              R"({"id": "a", "original_name": "informe.pdf", "original_size": 10, )"
              R"("encrypted_size": 38, "sha256": "ab", "added_at": "2025-01-02T03:04:05+00:00", )"
              R"("mime_type": "application/pdf"})");
}

// Absent and null are the same for this member when read, and the writer spells out null instead
// of leaving the member out. A record read without it is therefore written with one member more.
TEST(FileEntryTest, AbsentMimeTypeReadsAsNullAndIsWrittenAsNull) {
    Json data = entry_json("a");
    data.erase("mime_type");
    const FileEntry entry = FileEntry::from_dict(data);
    EXPECT_FALSE(entry.mime_type.has_value());
    EXPECT_TRUE(entry.to_dict().at("mime_type").is_null());
}

TEST(FileEntryTest, ExtraMembersAreDropped) {
    Json data = entry_json("a");
    data["extra"] = 1;
    EXPECT_FALSE(FileEntry::from_dict(data).to_dict().contains("extra"));
}

TEST(FileEntryTest, LargeSizesSurvive) {
    Json data = entry_json("a");
    // Far above 4294967295, the largest unsigned 32-bit number, so a narrower integer anywhere on
    // the way would change the value.
    data["original_size"] = std::int64_t{68719476704};
    EXPECT_EQ(FileEntry::from_dict(data).original_size, 68719476704);
}

struct MissingMemberCase {
    const char* name;
    const char* removed;
};

class FileEntryMissingMember : public ::testing::TestWithParam<MissingMemberCase> {};

// The message is the member's name in single quotes: without sha256 it reads 'sha256'. One member
// is removed at a time; mime_type is not in the table because it may be absent.
TEST_P(FileEntryMissingMember, NamesTheFirstMissingMember) {
    Json data = entry_json("a");
    data.erase(GetParam().removed);
    try {
        FileEntry::from_dict(data);
        FAIL() << "no error";
    } catch (const KeyNotFoundError& error) {
        EXPECT_EQ(std::string(error.what()), std::string("'") + GetParam().removed + "'");
    }
}

INSTANTIATE_TEST_SUITE_P(Members, FileEntryMissingMember,
                         ::testing::Values(MissingMemberCase{"id", "id"},
                                           MissingMemberCase{"name", "original_name"},
                                           MissingMemberCase{"size", "original_size"},
                                           MissingMemberCase{"encrypted", "encrypted_size"},
                                           MissingMemberCase{"sha", "sha256"},
                                           MissingMemberCase{"added", "added_at"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WrongTypeCase {
    const char* name;
    // Chooses the from_dict to call. A value outside these three calls nothing, so the expected
    // exception does not come and the case fails.
    const char* record;  // "entry", "manifest" or "registry"
    const char* json;
};

class WrongJsonType : public ::testing::TestWithParam<WrongTypeCase> {};

TEST_P(WrongJsonType, IsAnInvalidArgumentNotACrash) {
    const WrongTypeCase& c = GetParam();
    // Parsed outside the expectation, because the texts are valid JSON and the error has to come
    // from reading the record.
    const Json data = Json::parse(c.json);
    const std::string record = c.record;
    EXPECT_THROW(
        {
            if (record == "entry")
                FileEntry::from_dict(data);
            if (record == "manifest")
                VaultManifest::from_dict(data);
            if (record == "registry")
                VaultRegistryItem::from_dict(data);
        },
        InvalidArgumentError);
}

// The object rows carry the members their record requires, so the wrong type is the one thing left
// to reject. In size_beyond_int64 the number is 2^64 - 1: it fits an unsigned 64-bit integer, and
// a plain conversion to the signed type would silently turn it into -1.
INSTANTIATE_TEST_SUITE_P(
    Records, WrongJsonType,
    ::testing::Values(
        WrongTypeCase{"entry_not_object", "entry", "[1, 2]"},
        WrongTypeCase{"size_as_text", "entry",
                      R"({"id": "a", "original_name": "n", "original_size": "10",
                          "encrypted_size": 38, "sha256": "", "added_at": ""})"},
        WrongTypeCase{"size_as_float", "entry",
                      R"({"id": "a", "original_name": "n", "original_size": 1.5,
                          "encrypted_size": 38, "sha256": "", "added_at": ""})"},
        WrongTypeCase{"size_beyond_int64", "entry",
                      R"({"id": "a", "original_name": "n", "original_size": 18446744073709551615,
                          "encrypted_size": 38, "sha256": "", "added_at": ""})"},
        WrongTypeCase{"id_as_number", "entry",
                      R"({"id": 5, "original_name": "n", "original_size": 1,
                          "encrypted_size": 38, "sha256": "", "added_at": ""})"},
        WrongTypeCase{"mime_as_list", "entry",
                      R"({"id": "a", "original_name": "n", "original_size": 1,
                          "encrypted_size": 38, "sha256": "", "added_at": "", "mime_type": []})"},
        WrongTypeCase{"manifest_null", "manifest", "null"},
        WrongTypeCase{"files_as_list", "manifest", R"({"vault_id": "v", "files": []})"},
        WrongTypeCase{"entry_as_text", "manifest", R"({"vault_id": "v", "files": {"a": "x"}})"},
        WrongTypeCase{"name_as_number", "manifest", R"({"vault_id": "v", "vault_name": 3})"},
        WrongTypeCase{"updated_as_number", "manifest", R"({"vault_id": "v", "updated_at": 5})"},
        WrongTypeCase{"path_as_object", "registry",
                      R"({"id": "i", "name": "n", "path": {}, "created_at": "c"})"},
        WrongTypeCase{"last_opened_as_bool", "registry",
                      R"({"id": "i", "name": "n", "path": "/p", "created_at": "c",
                          "last_opened": true})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VaultManifestTest, RoundTripKeepsEntriesInOrder) {
    Json data = Json::object();
    data["vault_id"] = "v";
    data["vault_name"] =
        "Ba\xc3\xba"
        "l";
    data["created_at"] = "c";
    data["updated_at"] = "u";
    data["files"] = Json::object();
    // The ids are deliberately out of alphabetical order: a sorting container would give alfa,
    // medio, zeta and fail the check below.
    for (const char* id : {"zeta", "alfa", "medio"})
        data["files"][id] = entry_json(id);
    const VaultManifest manifest = VaultManifest::from_dict(data);
    std::vector<std::string> order;
    for (const auto& [id, entry] : manifest.files)
        order.push_back(id);
    EXPECT_EQ(order, (std::vector<std::string>{"zeta", "alfa", "medio"}));
    EXPECT_EQ(manifest.to_dict(), data);
    EXPECT_EQ(VaultManifest::from_dict(manifest.to_dict()).to_dict(), data);
}

// The manifest text is written straight from the records; it must stay
// byte-identical to what writing the JSON object gives, which other
// programs read.
TEST(VaultManifestTest, WrittenTextIsTheExactLineForm) {
    VaultManifest manifest;
    manifest.vault_id = "v-1";
    manifest.vault_name = "Ba\xc3\xbal \"fiscal\"";
    manifest.created_at = "2025-01-01T00:00:00+00:00";
    manifest.updated_at = std::nullopt;
    EXPECT_EQ(manifest.to_json_line(),
              R"({"vault_id": "v-1", "vault_name": "Ba\u00fal \"fiscal\"", )"
              R"("created_at": "2025-01-01T00:00:00+00:00", "updated_at": null, "files": {}})");
    FileEntry entry = FileEntry::from_dict(entry_json("k"));
    entry.original_name = "caf\xe9\n\xf0\x9f\x94\x92.pdf";
    entry.original_size = std::numeric_limits<std::int64_t>::max();
    entry.mime_type = std::nullopt;
    manifest.files.insert_or_assign("k", entry);
    EXPECT_EQ(manifest.to_json_line(),
              R"({"vault_id": "v-1", "vault_name": "Ba\u00fal \"fiscal\"", )"
              R"("created_at": "2025-01-01T00:00:00+00:00", "updated_at": null, "files": {"k": )"
              R"({"id": "k", "original_name": "caf\udce9\n\ud83d\udd12.pdf", )"
              R"("original_size": 9223372036854775807, "encrypted_size": 38, "sha256": "ab", )"
              R"("added_at": "2025-01-02T03:04:05+00:00", "mime_type": null}}})");
    EXPECT_EQ(manifest.to_json_line(), dump_json_line(manifest.to_dict()));
}

TEST(VaultManifestTest, LargeRandomManifestIsWrittenAsTheJsonObjectIsAndReadsBack) {
    // The fixed seed gives the same manifest on each run, so a failure can be repeated.
    std::mt19937_64 random(11);
    const auto random_text = [&](std::size_t size) {
        std::string text(size, '\0');
        // Any byte from 0 to 255 can appear, which brings in quotes, backslashes, control
        // characters and invalid UTF-8.
        for (char& c : text)
            c = static_cast<char>(random() & 0xff);
        return text;
    };
    VaultManifest manifest;
    manifest.vault_id = random_text(12);
    manifest.vault_name = std::nullopt;
    manifest.created_at = random_text(3);
    manifest.updated_at = "u";
    for (int i = 0; i < 3000; ++i) {
        FileEntry entry;
        // Ids have 1 to 40 bytes. The shortest ones can repeat, and insert_or_assign then replaces
        // the earlier entry, so the manifest may end with fewer than 3000 files.
        entry.id = random_text(1 + random() % 40);
        entry.original_name = random_text(random() % 60);
        // A shift of 0 to 63 bits spreads the sizes over all lengths of number, from a single
        // digit up to 19. An unshifted value with its top bit set turns negative.
        entry.original_size = static_cast<std::int64_t>(random() >> (random() % 64));
        // From 0 down to -999: the writer has to handle the sign even though no real size is
        // negative.
        entry.encrypted_size = -static_cast<std::int64_t>(random() % 1000);
        entry.sha256 = random_text(64);
        entry.added_at = random_text(25);
        // About half the entries keep a null type. The others get text that may be empty, which
        // must not be confused with null.
        if (random() % 2 != 0)
            entry.mime_type = random_text(random() % 30);
        manifest.files.insert_or_assign(entry.id, entry);
    }
    const std::string text = manifest.to_json_line();
    EXPECT_EQ(text, dump_json_line(manifest.to_dict()));
    // Writing the records again and comparing the texts shows that nothing was lost, including
    // bytes that are not UTF-8 and travel as escapes.
    const VaultManifest read = VaultManifest::from_dict(parse_json(text));
    EXPECT_EQ(read.to_json_line(), text);
}

// With vault_id alone the manifest is valid. Both dates are filled with some non-empty text whose
// value is not checked, unlike the name, which is pinned to its exact bytes.
TEST(VaultManifestTest, AbsentMembersTakeTheirDefaults) {
    const VaultManifest manifest = VaultManifest::from_dict(Json::parse(R"({"vault_id": "v"})"));
    EXPECT_EQ(manifest.vault_name, std::optional<std::string>(DEFAULT_VAULT_NAME));
    EXPECT_EQ(std::string(DEFAULT_VAULT_NAME),
              "Ba\xc3\xba"
              "l Seguro");
    EXPECT_TRUE(manifest.files.empty());
    ASSERT_TRUE(manifest.created_at.has_value());
    ASSERT_TRUE(manifest.updated_at.has_value());
    EXPECT_FALSE(manifest.created_at->empty());
    EXPECT_FALSE(manifest.updated_at->empty());
}

// An explicit null is kept, whereas an absent date gets a default. Null is the one value accepted
// besides text: a number throws.
TEST(VaultManifestTest, NullDatesStayNull) {
    const VaultManifest manifest = VaultManifest::from_dict(
        Json::parse(R"({"vault_id": "v", "created_at": null, "updated_at": null})"));
    EXPECT_FALSE(manifest.created_at.has_value());
    EXPECT_FALSE(manifest.updated_at.has_value());
    EXPECT_TRUE(manifest.to_dict().at("created_at").is_null());
    EXPECT_TRUE(manifest.to_dict().at("updated_at").is_null());
    EXPECT_THROW(VaultManifest::from_dict(Json::parse(R"({"vault_id": "v", "created_at": 5})")),
                 InvalidArgumentError);
}

TEST(VaultManifestTest, TheMapKeyIsTheIdOfItsEntry) {
    Json data = Json::object();
    data["vault_id"] = "v";
    data["files"] = Json::object();
    data["files"]["alfa"] = entry_json("alfa");
    // The key wins over the id inside the record: this entry is read with the id "beta", and
    // writing the manifest puts "beta" into the record as well.
    data["files"]["beta"] = entry_json("alfa");  // a copy naming the other id
    const VaultManifest manifest = VaultManifest::from_dict(data);
    std::vector<std::string> ids;
    for (const auto& [key, entry] : manifest.files) {
        EXPECT_EQ(entry.id, key);
        ids.push_back(entry.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"alfa", "beta"}));
    EXPECT_EQ(manifest.to_dict().at("files").at("beta").at("id"), "beta");
}

// As with the dates, null differs from absent: the default name is used just when the member is
// missing.
TEST(VaultManifestTest, NullNameStaysNull) {
    const VaultManifest manifest =
        VaultManifest::from_dict(Json::parse(R"({"vault_id": "v", "vault_name": null})"));
    EXPECT_FALSE(manifest.vault_name.has_value());
    EXPECT_TRUE(manifest.to_dict().at("vault_name").is_null());
}

TEST(VaultManifestTest, EntryErrorsComeBeforeMissingVaultId) {
    Json broken_entry = entry_json("a");
    broken_entry.erase("sha256");
    Json data = Json::object();
    // The nested braces make a JSON object with the single key "a", not an array. The manifest now
    // has two faults, an entry without sha256 and no vault_id, and the entry's error must be the
    // one reported.
    data["files"] = {{"a", broken_entry}};
    try {
        VaultManifest::from_dict(data);
        FAIL() << "no error";
    } catch (const KeyNotFoundError& error) {
        EXPECT_STREQ(error.what(), "'sha256'");
    }
    // With the files gone, the missing vault_id is the fault that remains.
    data.erase("files");
    try {
        VaultManifest::from_dict(data);
        FAIL() << "no error";
    } catch (const KeyNotFoundError& error) {
        EXPECT_STREQ(error.what(), "'vault_id'");
    }
}

TEST(VaultRegistryItemTest, ReadsDefaultsAndRequiresPath) {
    // The unknown member "x" is dropped and the absent last_opened is read as empty, then written
    // as null.
    const VaultRegistryItem item = VaultRegistryItem::from_dict(
        Json::parse(R"({"id": "i", "name": "n", "path": "/p", "created_at": "c", "x": 1})"));
    EXPECT_FALSE(item.last_opened.has_value());
    EXPECT_EQ(dump_json_line(item.to_dict()),
              R"({"id": "i", "name": "n", "path": "/p", "created_at": "c", "last_opened": null})");
    try {
        VaultRegistryItem::from_dict(Json::parse(R"({"id": "i", "name": "n", "created_at": "c"})"));
        FAIL() << "no error";
    } catch (const KeyNotFoundError& error) {
        EXPECT_STREQ(error.what(), "'path'");
    }
}

}  // namespace
}  // namespace ferrolume
