/*
 * Drives AppConfig through real files in temporary folders: what loading takes from a complete,
 * partial or damaged config.json, what saving writes and with which permissions, how the vault
 * registry is ordered, and how the application PIN is set and checked. The usual path is to write
 * a file, build an AppConfig on its folder and look at its fields, then save and build a second
 * one to see what survives. The PIN suite shares one folder whose PIN is derived once, so a test
 * there that saves must first work on another folder.
 */
#include "storage/app_config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "crypto/exceptions.h"
#include "crypto/kdf.h"
#include "crypto/scoped_argon2_availability.h"
#include "storage/cheap_vault.h"
#include "utils/errors.h"
#include "utils/hex.h"

namespace ferrolume {
namespace {

namespace fs = std::filesystem;

// mkdtemp replaces the six X characters in place and creates the folder, so the pattern has to be
// a writable string, and the same string is then the result. Removing the folder is left to the
// caller.
fs::path make_temp_dir() {
    std::string pattern = (fs::temp_directory_path() / "ferrolume-config-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string, not an exception.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The mask keeps the special bits as well as the nine access bits, so an unexpected set-group-ID
// or sticky bit would also make a comparison fail.
fs::perms permissions_of(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}

// Each test gets its own configuration folder, removed afterwards.
class ConfigDirTest : public ::testing::Test {
  protected:
    // dir_ is a subfolder that does not exist yet, which lets tests see whether AppConfig creates
    // it. The folder made by mkdtemp is its parent, so that is what TearDown removes.
    void SetUp() override { dir_ = make_temp_dir() / "conf"; }
    void TearDown() override { fs::remove_all(dir_.parent_path()); }

    fs::path config_file() const { return dir_ / "config.json"; }
    // The folder has to be created first, because opening an output stream does not create missing
    // folders.
    void write_config(const std::string& text) {
        fs::create_directories(dir_);
        write_text(config_file(), text);
    }

    fs::path dir_;
};

// The dates of the three items are chosen for sorting: A and B were created on the same day, but B
// was opened in March, and C was created in February and never opened.
const char* const ITEM_A =
    R"({"id": "a", "name": "A", "path": "/v/a", "created_at": "2024-01-01T00:00:00+00:00", "last_opened": null})";
const char* const ITEM_B =
    R"({"id": "b", "name": "B", "path": "/v/b", "created_at": "2024-01-01T00:00:00+00:00", "last_opened": "2024-03-01T00:00:00+00:00"})";
const char* const ITEM_C =
    R"({"id": "c", "name": "C", "path": "/v/c", "created_at": "2024-02-01T00:00:00+00:00", "last_opened": null})";

std::string config_with(const std::string& members) {
    return "{" + members + "}";
}

// Gives a bare member without the outer braces, to be joined with others and passed to
// config_with. Items are pasted in unchecked, so a case can place a malformed element anywhere in
// the array.
std::string registry_of(const std::vector<std::string>& items) {
    std::string out = R"("registered_vaults": [)";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + items[i];
    return out + "]";
}

// Building an AppConfig must not touch the disk: even the folder is still missing afterwards. With
// no PIN record, any text passes the PIN check.
TEST_F(ConfigDirTest, WithoutFileKeepsInitialValuesAndWritesNothing) {
    AppConfig config(dir_);
    EXPECT_FALSE(config.is_onboarded);
    EXPECT_EQ(config.theme, std::optional<std::string>("dark"));
    EXPECT_EQ(config.auto_lock_minutes, 10);
    EXPECT_TRUE(config.app_auth.is_null());
    EXPECT_TRUE(config.list_vaults().empty());
    EXPECT_TRUE(config.verify_app_pin(SecretText::copy_of("anything")));
    EXPECT_EQ(config.config_file, config_file());
    EXPECT_FALSE(fs::exists(dir_));
}

// Looks at the last path component and at absoluteness alone, so the result does not depend on
// which account runs the tests.
TEST(DefaultConfigDirTest, IsDotFerrolumeInHome) {
    EXPECT_EQ(DEFAULT_CONFIG_DIR().filename(), ".ferrolume");
    EXPECT_TRUE(DEFAULT_CONFIG_DIR().is_absolute());
}

// One file and the state expected after loading it. The fields from is_onboarded to registry
// describe the AppConfig in memory; kept_aside describes the folder after a save.
struct LoadCase {
    const char* label;
    std::string file_text;
    bool is_onboarded;
    std::optional<std::string> theme;
    int auto_lock_minutes;
    bool has_app_auth;
    std::vector<std::pair<std::string, std::string>> registry;  // id, name in map order
    bool kept_aside;  // the file could not be read in full
};

class ConfigLoadTest : public ConfigDirTest, public ::testing::WithParamInterface<LoadCase> {};

// Loads the case's file, compares the fields, then saves and looks for the backup. Loading must
// not throw even on damaged text: it keeps what it had accepted up to the damage.
TEST_P(ConfigLoadTest, LeavesWhatTheFileAllowsAndKeepsDamagedFileAside) {
    const LoadCase& c = GetParam();
    write_config(c.file_text);
    AppConfig config(dir_);
    EXPECT_EQ(config.is_onboarded, c.is_onboarded);
    EXPECT_EQ(config.theme, c.theme);
    EXPECT_EQ(config.auto_lock_minutes, c.auto_lock_minutes);
    // Asks for an object rather than for "not null", so a record of another type that slipped
    // through would count as absent here.
    EXPECT_EQ(config.app_auth.is_object(), c.has_app_auth);
    std::vector<std::pair<std::string, std::string>> registry;
    // Collected by iteration and compared as a vector, so the order of the registry is checked
    // along with its content.
    for (const auto& [id, item] : config.registered_vaults)
        registry.emplace_back(id, item.name);
    EXPECT_EQ(registry, c.registry);

    // Saving replaces config.json, so from here on the backup is the one place where the damaged
    // text can still be found, and it must match byte for byte.
    config.save();
    const fs::path backup = dir_ / "config.json.bak";
    EXPECT_EQ(fs::exists(backup), c.kept_aside);
    if (c.kept_aside) {
        EXPECT_EQ(read_text(backup), c.file_text);
    }
    // The file just saved must itself be loadable, whatever the first one looked like.
    EXPECT_NO_THROW(AppConfig{dir_});
}

// Four valid members without outer braces. The PIN record is an object with empty parts, enough
// for has_app_auth to be true without any key derivation.
const std::string PREFERENCES =
    R"("is_onboarded": true, "theme": "light", "auto_lock_minutes": 5, "app_auth": {"kdf": {}, "hash": ""})";
using Registry = std::vector<std::pair<std::string, std::string>>;
const Registry AB = {{"a", "A"}, {"b", "B"}};

// Text that does not parse as a JSON object leaves all initial values. Otherwise a bad member ends
// the reading: in "minutes_is_text_keeps_earlier_members" the first two members are taken, the
// minutes stay at 10 and the valid registry after them is not read. The registry works the same
// way element by element: A, a broken X and C leave just A, while a broken first element leaves
// nothing even though B is valid. A repeated id is not damage: a, b, a gives a with the later name
// "A2", still ahead of b. Labels become test names, hence letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, ConfigLoadTest,
    ::testing::Values(
        LoadCase{"complete", config_with(PREFERENCES + ", " + registry_of({ITEM_A, ITEM_B})), true,
                 "light", 5, true, AB, false},
        LoadCase{"absent_members_take_defaults", "{}", false, "dark", 10, false, {}, false},
        LoadCase{"null_theme_and_pin_stay_null",
                 config_with(R"("is_onboarded": true, "theme": null, "app_auth": null)"),
                 true,
                 std::nullopt,
                 10,
                 false,
                 {},
                 false},
        LoadCase{"not_json", "{\"is_onboarded\": true,", false, "dark", 10, false, {}, true},
        // A byte-order mark is skipped, as by the readers of the vault's files.
        LoadCase{"byte_order_mark",
                 "\xef\xbb\xbf{\"is_onboarded\": true}",
                 true,
                 "dark",
                 10,
                 false,
                 {},
                 false},
        LoadCase{"nested_100000_deep",
                 config_with(R"("is_onboarded": true, "extra": )" + std::string(100000, '[') +
                             std::string(100000, ']')),
                 false,
                 "dark",
                 10,
                 false,
                 {},
                 true},
        LoadCase{
            "peer_written_raw_bytes_in_names_and_paths",
            config_with(registry_of(
                {R"({"id": "a", "name": "caf\udce9", "path": "/v/caf\udce9", "created_at": "t"})"})),
            false,
            "dark",
            10,
            false,
            {{"a", "caf\xe9"}},
            false},
        LoadCase{"not_utf8", "{\"theme\": \"\xff\"}", false, "dark", 10, false, {}, true},
        LoadCase{"empty_file", "", false, "dark", 10, false, {}, true},
        LoadCase{"not_an_object", "[1, 2]", false, "dark", 10, false, {}, true},
        LoadCase{"onboarded_is_text_stops_at_once",
                 config_with(R"("is_onboarded": "yes", "theme": "light")"),
                 false,
                 "dark",
                 10,
                 false,
                 {},
                 true},
        LoadCase{
            "minutes_is_text_keeps_earlier_members",
            config_with(R"("is_onboarded": true, "theme": "light", "auto_lock_minutes": "5", )" +
                        registry_of({ITEM_A})),
            true,
            "light",
            10,
            false,
            {},
            true},
        LoadCase{"minutes_is_fraction",
                 config_with(R"("auto_lock_minutes": 2.5)"),
                 false,
                 "dark",
                 10,
                 false,
                 {},
                 true},
        LoadCase{"minutes_beyond_int",
                 config_with(R"("auto_lock_minutes": 99999999999)"),
                 false,
                 "dark",
                 10,
                 false,
                 {},
                 true},
        LoadCase{"pin_record_is_text",
                 config_with(R"("is_onboarded": true, "auto_lock_minutes": 0, "app_auth": "x", )" +
                             registry_of({ITEM_A})),
                 true,
                 "dark",
                 0,
                 false,
                 {},
                 true},
        LoadCase{"registry_not_an_array",
                 config_with(PREFERENCES + R"(, "registered_vaults": {"a": 1})"),
                 true,
                 "light",
                 5,
                 true,
                 {},
                 true},
        LoadCase{"second_element_lacks_path",
                 config_with(PREFERENCES + ", " +
                             registry_of({ITEM_A, R"({"id": "x", "name": "X", "created_at": "t"})",
                                          ITEM_C})),
                 true,
                 "light",
                 5,
                 true,
                 {{"a", "A"}},
                 true},
        LoadCase{"element_not_an_object",
                 config_with(PREFERENCES + ", " + registry_of({ITEM_A, ITEM_B, "\"c\""})), true,
                 "light", 5, true, AB, true},
        LoadCase{
            "element_member_of_wrong_type",
            config_with(PREFERENCES + ", " +
                        registry_of({R"({"id": "a", "name": 7, "path": "/", "created_at": "t"})",
                                     ITEM_B})),
            true,
            "light",
            5,
            true,
            {},
            true},
        LoadCase{
            "duplicate_id_keeps_first_place_with_later_fields",
            config_with(
                PREFERENCES + ", " +
                registry_of({ITEM_A, ITEM_B,
                             R"({"id": "a", "name": "A2", "path": "/v/a2", "created_at": "t"})"})),
            true,
            "light",
            5,
            true,
            {{"a", "A2"}, {"b", "B"}},
            false}),
    [](const auto& info) { return std::string(info.param.label); });

// The two flags are the values expected in memory, which differ from the file's when a flag has
// the wrong type.
struct LockTriggerCase {
    const char* label;
    std::string file_text;
    bool on_screen_lock;
    bool on_sleep;
    bool kept_aside;
};

class LockTriggerLoadTest : public ConfigDirTest,
                            public ::testing::WithParamInterface<LockTriggerCase> {};

// The registry is expected to hold its one vault in each case, the damaged one included: a bad
// lock flag must not cost the vault list.
TEST_P(LockTriggerLoadTest, AbsentMeansOnAndOtherTypesAreDamage) {
    const LockTriggerCase& c = GetParam();
    write_config(c.file_text);
    AppConfig config(dir_);
    EXPECT_EQ(config.lock_on_screen_lock, c.on_screen_lock);
    EXPECT_EQ(config.lock_on_sleep, c.on_sleep);
    EXPECT_EQ(config.registered_vaults.size(), 1u);
    config.save();
    EXPECT_EQ(fs::exists(dir_ / "config.json.bak"), c.kept_aside);
}

// In "text_instead_of_flag" the text given for lock_on_screen_lock ends the reading of the flags,
// so lock_on_sleep stays on although the file says false, and the file is kept aside.
INSTANTIATE_TEST_SUITE_P(
    Files, LockTriggerLoadTest,
    ::testing::Values(
        LockTriggerCase{"file_of_five_members",
                        config_with(PREFERENCES + ", " + registry_of({ITEM_A})), true, true, false},
        LockTriggerCase{"both_off",
                        config_with(PREFERENCES + ", " + registry_of({ITEM_A}) +
                                    R"(, "lock_on_screen_lock": false, "lock_on_sleep": false)"),
                        false, false, false},
        LockTriggerCase{
            "sleep_only_off",
            config_with(PREFERENCES + ", " + registry_of({ITEM_A}) + R"(, "lock_on_sleep": false)"),
            true, false, false},
        LockTriggerCase{"text_instead_of_flag",
                        config_with(PREFERENCES + ", " + registry_of({ITEM_A}) +
                                    R"(, "lock_on_screen_lock": "no", "lock_on_sleep": false)"),
                        true, true, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ConfigDirTest, SavesSevenMembersIndentedAsciiOnlyInOrder) {
    AppConfig config(dir_);
    config.is_onboarded = true;
    config.theme = "light";
    config.auto_lock_minutes = 15;
    config.lock_on_sleep = false;
    VaultRegistryItem item;
    item.id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    item.name =
        "Ba\xc3\xba"
        "l";
    item.path = "/home/u/b";
    item.created_at = "2024-03-05T14:07:09.123456+00:00";
    config.registered_vaults.insert_or_assign(item.id, item);
    config.save();

    EXPECT_EQ(read_text(config_file()),
              "{\n"
              "  \"is_onboarded\": true,\n"
              "  \"theme\": \"light\",\n"
              "  \"auto_lock_minutes\": 15,\n"
              "  \"app_auth\": null,\n"
              "  \"registered_vaults\": [\n"
              "    {\n"
              "      \"id\": \"0f8fad5b-d9cb-469f-a165-70867728950e\",\n"
              "      \"name\": \"Ba\\u00fal\",\n"
              "      \"path\": \"/home/u/b\",\n"
              "      \"created_at\": \"2024-03-05T14:07:09.123456+00:00\",\n"
              "      \"last_opened\": null\n"
              "    }\n"
              "  ],\n"
              "  \"lock_on_screen_lock\": true,\n"
              "  \"lock_on_sleep\": false\n"
              "}");
    const AppConfig reloaded(dir_);
    // find gives a null pointer for an unknown id, so this has to be a fatal check before the next
    // line dereferences the result.
    ASSERT_NE(reloaded.registered_vaults.find(item.id), nullptr);
    EXPECT_EQ(reloaded.registered_vaults.find(item.id)->name, item.name);
    EXPECT_TRUE(reloaded.lock_on_screen_lock);
    EXPECT_FALSE(reloaded.lock_on_sleep);
}

// Null and absent differ: an absent theme loads as "dark", so a null one has to be written out
// explicitly or it would turn into "dark" on the next load.
TEST_F(ConfigDirTest, NullThemeSurvivesSaveAndReload) {
    AppConfig config(dir_);
    config.theme = std::nullopt;
    config.save();
    EXPECT_NE(read_text(config_file()).find("\"theme\": null"), std::string::npos);
    EXPECT_EQ(AppConfig(dir_).theme, std::nullopt);
}

// The modes expected are 0700 for the folder and 0600 for the file, both created by this save.
TEST_F(ConfigDirTest, FolderAndFileAreKeptToTheirOwner) {
    AppConfig(dir_).save();
    EXPECT_EQ(permissions_of(dir_), fs::perms::owner_all);
    EXPECT_EQ(permissions_of(config_file()), fs::perms::owner_read | fs::perms::owner_write);
}

// Starts from 0755 and 0644. Loading accepts them as they are; the save has to narrow what already
// exists, not just choose modes for what it creates.
TEST_F(ConfigDirTest, ExistingOpenFolderAndFileAreNarrowedOnSave) {
    write_config(config_with(R"("is_onboarded": true)"));
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(config_file(), fs::perms::owner_read | fs::perms::owner_write |
                                       fs::perms::group_read | fs::perms::others_read);
    AppConfig config(dir_);
    EXPECT_TRUE(config.is_onboarded);
    config.save();
    EXPECT_EQ(permissions_of(dir_), fs::perms::owner_all);
    EXPECT_EQ(permissions_of(config_file()), fs::perms::owner_read | fs::perms::owner_write);
}

// A backup never replaces an earlier one: with config.json.bak taken, the damaged text goes to
// config.json.bak.1. The second save must not produce config.json.bak.2, because by then
// config.json holds what the first save wrote and no longer the damaged text.
TEST_F(ConfigDirTest, DamagedFileGoesToFirstFreeBackupNameOnlyOnce) {
    write_config("not json");
    write_text(dir_ / "config.json.bak", "older backup");
    AppConfig config(dir_);
    config.save();
    config.save();
    EXPECT_EQ(read_text(dir_ / "config.json.bak"), "older backup");
    EXPECT_EQ(read_text(dir_ / "config.json.bak.1"), "not json");
    // The backup may hold the same PIN record and vault paths as the original, so it gets the same
    // narrow mode.
    EXPECT_EQ(permissions_of(dir_ / "config.json.bak.1"),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(dir_ / "config.json.bak.2"));
    EXPECT_EQ(AppConfig(dir_).theme, std::optional<std::string>("dark"));
}

// Registry ---------------------------------------------------------------

std::vector<std::string> ids_of(const std::vector<VaultRegistryItem>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items)
        ids.push_back(item.id);
    return ids;
}

// The sort keys are January for A (created), March for B (last opened) and February for C
// (created), which gives b, c, a.
TEST_F(ConfigDirTest, ListsNewestFirstByLastOpenedElseCreatedAt) {
    write_config(config_with(registry_of({ITEM_A, ITEM_B, ITEM_C})));
    EXPECT_EQ(ids_of(AppConfig(dir_).list_vaults()), (std::vector<std::string>{"b", "c", "a"}));
}

// x, y and z all end up with the key t: x because an empty last_opened counts as none and
// created_at is used, y through last_opened, z because the member is absent. Equal keys must keep
// the registry's order, so the sort has to be stable; C, from February, comes last.
TEST_F(ConfigDirTest, ListingKeepsRegistryOrderForEqualKeysAndEmptyLastOpened) {
    const std::string t = "2024-05-05T00:00:00+00:00";
    write_config(config_with(registry_of({
        R"({"id": "x", "name": "X", "path": "/x", "created_at": ")" + t +
            R"(", "last_opened": ""})",
        R"({"id": "y", "name": "Y", "path": "/y", "created_at": "2020-01-01T00:00:00+00:00", "last_opened": ")" +
            t + R"("})",
        R"({"id": "z", "name": "Z", "path": "/z", "created_at": ")" + t + R"("})",
        ITEM_C,
    })));
    EXPECT_EQ(ids_of(AppConfig(dir_).list_vaults()),
              (std::vector<std::string>{"x", "y", "z", "c"}));
}

// Registers a relative path that goes through a symbolic link and expects the absolute path of the
// real folder, so that the entry still holds when the program is later started from another
// directory.
TEST_F(ConfigDirTest, RegisterResolvesPathAndSaves) {
    const fs::path root = dir_.parent_path();
    fs::create_directories(root / "real" / "vault");
    fs::create_directory_symlink(root / "real", root / "link");
    const fs::path previous = fs::current_path();
    fs::current_path(root);
    AppConfig config(dir_);
    const VaultRegistryItem item = config.register_vault("v1", "Fotos", "link/vault");
    // The working directory belongs to the whole process, so it is restored before the checks,
    // where a failing ASSERT would leave the function early.
    fs::current_path(previous);

    // The expected value is made canonical too, since the temporary folder itself may lie behind a
    // symbolic link.
    EXPECT_EQ(item.path, fs::canonical(root / "real" / "vault").string());
    // A newly registered vault counts as opened at the moment it was created; the ASSERT guards
    // the dereference below.
    ASSERT_TRUE(item.last_opened.has_value());
    EXPECT_EQ(item.created_at, *item.last_opened);
    const AppConfig reloaded(dir_);
    ASSERT_NE(reloaded.registered_vaults.find("v1"), nullptr);
    EXPECT_EQ(reloaded.registered_vaults.find("v1")->path, item.path);
}

// The second registration overwrites the fields of a in place, so it stays ahead of b instead of
// moving to the end.
TEST_F(ConfigDirTest, RegisteringSameIdTwiceKeepsFirstPlaceWithSecondFields) {
    AppConfig config(dir_);
    config.register_vault("a", "Primero", "/tmp/a");
    config.register_vault("b", "Otro", "/tmp/b");
    const VaultRegistryItem again = config.register_vault("a", "Segundo", "/tmp/a2");
    ASSERT_EQ(config.registered_vaults.size(), 2u);
    const auto& [first_id, first_item] = *config.registered_vaults.begin();
    EXPECT_EQ(first_id, "a");
    EXPECT_EQ(first_item.name, "Segundo");
    // weakly_canonical is used because /tmp/a2 need not exist, and canonical fails on a missing
    // path.
    EXPECT_EQ(first_item.path, fs::weakly_canonical("/tmp/a2").string());
    EXPECT_EQ(first_item.created_at, again.created_at);
}

TEST_F(ConfigDirTest, FolderNamedInALegacyEncodingIsFoundAfterReload) {
    const fs::path folder = dir_.parent_path() / "caf\xe9 ba\xfal";
    fs::create_directories(folder);
    AppConfig(dir_).register_vault("a", "Ba\xfal", folder);

    EXPECT_NE(
        read_text(config_file())
            .find(R"("path": ")" + folder.parent_path().string() + R"(/caf\udce9 ba\udcfal")"),
        std::string::npos);
    const AppConfig reloaded(dir_);
    const VaultRegistryItem* item = reloaded.registered_vaults.find("a");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->path, folder.string());
    EXPECT_EQ(item->name, "Ba\xfal");
    EXPECT_TRUE(fs::is_directory(item->path));
}

// An unknown id gives false and leaves the disk alone: config.json does not exist until the first
// registration. Removing a known id is saved at once, as the reload without an explicit save
// shows.
TEST_F(ConfigDirTest, UnregisterRemovesKnownIdAndIgnoresUnknownWithoutWriting) {
    AppConfig config(dir_);
    EXPECT_FALSE(config.unregister_vault("nope"));
    EXPECT_FALSE(fs::exists(config_file()));
    config.register_vault("a", "A", "/tmp/a");
    EXPECT_TRUE(config.unregister_vault("a"));
    EXPECT_TRUE(AppConfig(dir_).registered_vaults.empty());
}

// Application PIN --------------------------------------------------------

// One PIN is set for the whole suite, with cheap derivation costs.
class AppPinTest : public ::testing::Test {
  protected:
    // Runs once for the suite, so the key derivation for the shared PIN is paid for once.
    // set_app_pin saves by itself, and the tests load the record from this folder.
    static void SetUpTestSuite() {
        dir_ = new fs::path(make_temp_dir() / "conf");
        AppConfig config(*dir_);
        config.set_app_pin(SecretText::copy_of(PIN), testing_support::cheap_kdf_params());
    }
    static void TearDownTestSuite() {
        fs::remove_all(dir_->parent_path());
        delete dir_;
        dir_ = nullptr;
    }

    static constexpr const char* PIN = "1234";
    // A pointer, so that the folder is created in SetUpTestSuite and not while static objects are
    // being initialized. Tests share it and must leave its config.json unchanged.
    static fs::path* dir_;
};

fs::path* AppPinTest::dir_ = nullptr;

// Two hex digits stand for one byte: 32 digits are a salt of 16 bytes and 64 digits a hash of 32
// bytes.
TEST_F(AppPinTest, RecordHoldsSaltAndHexHash) {
    const AppConfig config(*dir_);
    ASSERT_TRUE(config.app_auth.is_object());
    const std::string salt = config.app_auth.at("kdf").at("salt").get<std::string>();
    const std::string hash = config.app_auth.at("hash").get<std::string>();
    EXPECT_EQ(salt.size(), 32u);
    EXPECT_EQ(hash.size(), 64u);
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
    // "hash" sorts before "kdf", so finding "kdf" first shows that the record keeps insertion
    // order rather than alphabetical order.
    EXPECT_EQ(config.app_auth.begin().key(), "kdf");
}

// With a record in place an empty PIN is refused like any other wrong one; it has a special
// meaning for set_app_pin, not for the check.
TEST_F(AppPinTest, VerifiesAfterReloadOnlyTheSetPin) {
    const AppConfig config(*dir_);
    EXPECT_TRUE(config.verify_app_pin(SecretText::copy_of(PIN)));
    EXPECT_FALSE(config.verify_app_pin(SecretText::copy_of("1235")));
    EXPECT_FALSE(config.verify_app_pin(SecretText::copy_of("")));
}

// Upper-case digits spell the same bytes but must not match, so whatever writes the record has to
// use lower-case hex. The change stays in memory and the shared file is not affected.
TEST_F(AppPinTest, HashIsComparedAsExactText) {
    AppConfig config(*dir_);
    std::string hash = config.app_auth.at("hash").get<std::string>();
    for (char& c : hash)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    config.app_auth["hash"] = hash;
    EXPECT_FALSE(config.verify_app_pin(SecretText::copy_of(PIN)));
}

// Without costs of its own the PIN gets the full default ones.
TEST_F(AppPinTest, SettingSamePinAgainDrawsNewSaltAndHashWithDefaultCosts) {
    AppConfig config(*dir_);
    const Json before = config.app_auth;
    // set_app_pin saves, so both config_dir and config_file are pointed at another folder first;
    // otherwise the new PIN would replace the one the other tests rely on.
    const fs::path other = make_temp_dir();
    config.config_dir = other;
    config.config_file = other / "config.json";
    config.set_app_pin(SecretText::copy_of(PIN));
    // The PIN is the same, so the fresh salt is what makes the hash differ.
    EXPECT_NE(config.app_auth.at("kdf").at("salt"), before.at("kdf").at("salt"));
    EXPECT_NE(config.app_auth.at("hash"), before.at("hash"));
    const Json& kdf = config.app_auth.at("kdf");
    EXPECT_EQ(kdf.at("algorithm"), "argon2id");
    EXPECT_EQ(kdf.at("time_cost"), ARGON2_DEFAULT_TIME_COST);
    EXPECT_EQ(kdf.at("memory_cost"), ARGON2_DEFAULT_MEMORY_COST);
    EXPECT_EQ(kdf.at("parallelism"), ARGON2_DEFAULT_PARALLELISM);
    EXPECT_TRUE(config.verify_app_pin(SecretText::copy_of(PIN)));
    fs::remove_all(other);
}

// Works on a copy of the shared file. Setting an empty PIN removes the record and saves right
// away, after which the reloaded configuration accepts any text.
TEST_F(AppPinTest, EmptyPinRemovesRecord) {
    const fs::path other = make_temp_dir();
    fs::copy_file(*dir_ / "config.json", other / "config.json");
    AppConfig config(other);
    ASSERT_TRUE(config.app_auth.is_object());
    config.set_app_pin(SecretText::copy_of(""));
    EXPECT_TRUE(config.app_auth.is_null());
    EXPECT_NE(read_text(other / "config.json").find("\"app_auth\": null"), std::string::npos);
    EXPECT_TRUE(AppConfig(other).verify_app_pin(SecretText::copy_of("whatever")));
    fs::remove_all(other);
}

// The hash is derived here separately with small costs (1, 256, 1) and the record states the same
// ones. The check can succeed only if it derives with the record's values; with the default costs
// the hash would not match.
TEST_F(ConfigDirTest, PinDerivesWithTheCostsItsRecordStates) {
    const Bytes salt(16, 0x5a);
    const std::string hash = to_hex(derive_key_argon2id("2468", salt, 1, 256, 1, 32).view());
    AppConfig config(dir_);
    config.app_auth = {{"kdf",
                        {{"algorithm", "argon2id"},
                         {"salt", to_hex(salt)},
                         {"time_cost", 1},
                         {"memory_cost", 256},
                         {"parallelism", 1},
                         {"length", 32}}},
                       {"hash", hash}};
    EXPECT_TRUE(config.verify_app_pin(SecretText::copy_of("2468")));
    EXPECT_FALSE(config.verify_app_pin(SecretText::copy_of("2469")));
    // One above the maximum is refused with an exception, not reported as a wrong PIN, so callers
    // can tell an unusable record from a mistyped one.
    config.app_auth["kdf"]["memory_cost"] = ARGON2_MAX_MEMORY_COST + 1;
    EXPECT_THROW(config.verify_app_pin(SecretText::copy_of("2468")), KeyDerivationError);
}

// The override lasts until the end of the test and is then undone by its destructor. The failure
// must come before the record is replaced or anything is saved, so an unsuccessful call leaves
// both memory and disk as they were.
TEST_F(ConfigDirTest, PinFailsWithoutArgon2AndChangesNothing) {
    AppConfig config(dir_);
    const ScopedArgon2Availability without_argon2(false);
    EXPECT_THROW(config.set_app_pin(SecretText::copy_of("1234")), KeyDerivationError);
    EXPECT_TRUE(config.app_auth.is_null());
    EXPECT_FALSE(fs::exists(config_file()));
}

// app_auth is JSON text for the whole record, and outcome is either acceptance or the type of
// exception the check must raise.
struct PinRecordCase {
    const char* label;
    const char* app_auth;
    enum { Accepts, KeyNotFound, InvalidArgument } outcome;
};

class DamagedPinRecordTest : public ::testing::TestWithParam<PinRecordCase> {};

// None of these reach a key derivation: each is settled by the record alone.
TEST_P(DamagedPinRecordTest, AcceptsOrRaisesBeforeDeriving) {
    AppConfig config(make_temp_dir() / "unused");
    // The record is assigned directly because loading would not let all of them through: a record
    // that is text, for example, counts as damage in a file and never reaches app_auth.
    config.app_auth = Json::parse(GetParam().app_auth);
    switch (GetParam().outcome) {
        case PinRecordCase::Accepts:
            EXPECT_TRUE(config.verify_app_pin(SecretText::copy_of("any")));
            break;
        case PinRecordCase::KeyNotFound:
            EXPECT_THROW(config.verify_app_pin(SecretText::copy_of("any")), KeyNotFoundError);
            break;
        case PinRecordCase::InvalidArgument:
            EXPECT_THROW(config.verify_app_pin(SecretText::copy_of("any")), InvalidArgumentError);
            break;
    }
    // The configuration folder was never created; what has to go is its parent, made by
    // make_temp_dir.
    fs::remove_all(config.config_dir.parent_path());
}

// A null or empty record, or one whose kdf or hash is missing, null or empty, counts as no PIN
// set. Once both are filled in, a missing salt raises KeyNotFoundError, and a wrong type or text
// that is not hex raises InvalidArgumentError.
INSTANTIATE_TEST_SUITE_P(
    Records, DamagedPinRecordTest,
    ::testing::Values(
        PinRecordCase{"null", "null", PinRecordCase::Accepts},
        PinRecordCase{"empty_object", "{}", PinRecordCase::Accepts},
        PinRecordCase{"kdf_without_hash", R"({"kdf": {"salt": "00"}})", PinRecordCase::Accepts},
        PinRecordCase{"empty_hash", R"({"kdf": {"salt": "00"}, "hash": ""})",
                      PinRecordCase::Accepts},
        PinRecordCase{"empty_kdf", R"({"kdf": {}, "hash": "ab"})", PinRecordCase::Accepts},
        PinRecordCase{"null_kdf", R"({"kdf": null, "hash": "ab"})", PinRecordCase::Accepts},
        PinRecordCase{"missing_salt", R"({"kdf": {"algorithm": "argon2id"}, "hash": "ab"})",
                      PinRecordCase::KeyNotFound},
        PinRecordCase{"salt_not_hex", R"({"kdf": {"salt": "zz"}, "hash": "ab"})",
                      PinRecordCase::InvalidArgument},
        PinRecordCase{"salt_not_text", R"({"kdf": {"salt": 5}, "hash": "ab"})",
                      PinRecordCase::InvalidArgument},
        PinRecordCase{"kdf_not_object", R"({"kdf": "argon2id", "hash": "ab"})",
                      PinRecordCase::InvalidArgument},
        PinRecordCase{"record_not_object", R"("1234")", PinRecordCase::InvalidArgument}),
    [](const auto& info) { return std::string(info.param.label); });

// Folders 0 to 11 are remembered in turn and then 5 again, which moves to the front: 5, 11, 10 and
// so on, cut at the limit. The final count makes sure the older entry for 5 was removed and not
// left as a duplicate.
TEST_F(ConfigDirTest, RemembersTheLastExportFoldersNewestFirst) {
    AppConfig config(dir_);
    for (int i = 0; i < 12; ++i)
        config.remember_export_folder("/exportado/" + std::to_string(i));
    config.remember_export_folder("/exportado/5");
    config.save();
    const AppConfig reloaded(dir_);
    ASSERT_EQ(reloaded.recent_export_folders.size(), AppConfig::MAX_RECENT_EXPORT_FOLDERS);
    EXPECT_EQ(reloaded.recent_export_folders.front(), "/exportado/5");
    EXPECT_EQ(reloaded.recent_export_folders[1], "/exportado/11");
    EXPECT_EQ(std::count(reloaded.recent_export_folders.begin(),
                         reloaded.recent_export_folders.end(), "/exportado/5"),
              1);
}

// The list is text instead of an array, yet the vault after it in the file still loads. This
// differs from a member such as auto_lock_minutes, where a wrong type leaves the registry empty.
TEST_F(ConfigDirTest, ADamagedExportFolderListCostsOnlyTheList) {
    write_config(R"({"is_onboarded": true, "theme": "light", "recent_export_folders": "/x",)"
                 R"( "registered_vaults": [)" +
                 std::string(ITEM_A) + "]}");
    const AppConfig config(dir_);
    EXPECT_TRUE(config.recent_export_folders.empty());
    EXPECT_TRUE(config.is_onboarded);
    EXPECT_EQ(config.theme, "light");
    EXPECT_EQ(config.registered_vaults.size(), 1u);
}

}  // namespace
}  // namespace ferrolume
