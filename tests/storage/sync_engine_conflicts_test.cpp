/*
 * Crosses a table of sync engine rules with a table of paired operations and runs one test for
 * each combination. The fixture builds a single template vault for the whole suite, and each test
 * copies it into a TwoDevices. The operations there open a vault afresh, make one change and close
 * it again, so the devices learn of each other only through their folders and the simulated sync.
 * Once the operations are done, the test opens both sides with every password that must work,
 * verifies each listed file and compares the names with the expected set.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypto/exceptions.h"
#include "crypto/secret_text.h"
#include "storage/cheap_vault.h"
#include "storage/storage_test_support.h"
#include "storage/sync_engine_simulator.h"
#include "storage/vault_manager.h"

// One vault folder on two devices, kept in sync by each sync engine's rules
// (simulated in-process), against pairs of changes made on the two devices.
// After the sync and one unlock on each side, both list the same files:
// every file added anywhere and deleted nowhere, under its own name; every
// password set on either device opens the vault; nothing is called damaged.
namespace ferrolume::testing_support {
namespace {

namespace fs = std::filesystem;

// The template vault is created with this password, so a device that has not changed its own opens
// with it.
const std::string FIRST_PASSWORD = "clave de siempre";
// Compared in full with the error from verify_file, so it must match byte for byte. The literal is
// split after \xad because a hex escape swallows every hex digit that follows, and the next letter
// is an "a".
const std::string SYNCING_TEXT =
    "El archivo todav\xc3\xad"
    "a se est\xc3\xa1 sincronizando; int\xc3\xa9ntelo de nuevo cuando termine.";

using Names = std::set<std::string>;

std::string two_digits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

// "02MMSS": each conflict of a run one second after the one before.
std::string clock_of(int serial) {
    return "02" + two_digits(serial / 60) + two_digits(serial);
}

// The first copy of a day has the plain name; later ones are numbered.
std::string repeat_suffix(int serial) {
    // The serial counts all conflicts of a run, whichever file they concern, starting at 1. The
    // third conflict therefore gets " (2)" even if it is the first for its file.
    return serial == 1 ? "" : " (" + std::to_string(serial - 1) + ")";
}

std::string device_name(Side side) {
    return side == Side::a ? "Portatil" : "Escritorio";
}

// Named as each engine names its copies; the temporaries are those of a file
// still being received, for the engines that keep one in the folder.
std::vector<SyncEngineRules> sync_engines() {
    std::vector<SyncEngineRules> engines;
    // The last two fields keep the original name in use and cap the conflict copies at 10 per
    // path. A file in conflict 12 times keeps copies 3 to 12; the simulator deletes the first two
    // from both folders.
    engines.push_back({"Syncthing",
                       [](const std::string& name, Side loser, int serial) {
                           const auto [stem, extension] = stem_and_extension(name);
                           return stem + ".sync-conflict-20261216-" + clock_of(serial) + "-" +
                                  (loser == Side::a ? "PORTATL" : "ESCRITO") + extension;
                       },
                       [](const std::string& name) { return ".syncthing." + name + ".tmp"; }, false,
                       10});
    // The empty function at the end means that no temporary is left for a file in transit: the
    // receiving folder shows no sign of it. Fields left out take their defaults, so conflict
    // copies are not limited.
    engines.push_back({"Dropbox",
                       [](const std::string& name, Side loser, int serial) {
                           // The third conflict, lost by side b on "manifest.enc", gives "manifest
                           // (Escritorio's conflicted copy 2026-12-16 (2)).enc".
                           const auto [stem, extension] = stem_and_extension(name);
                           return stem + " (" + device_name(loser) +
                                  "'s conflicted copy 2026-12-16" + repeat_suffix(serial) + ")" +
                                  extension;
                       },
                       {}});
    // The name does not say which side lost, so only the clock tells one copy from another.
    engines.push_back({"Nextcloud",
                       [](const std::string& name, Side, int serial) {
                           const auto [stem, extension] = stem_and_extension(name);
                           return stem + " (conflicted copy 2026-12-16 " + clock_of(serial) + ")" +
                                  extension;
                       },
                       [](const std::string& name) { return "." + name + ".~3f9a"; }});
    // The tag goes after the whole name, so a copy no longer ends in the extension of its file.
    // The other engines that split the name keep the extension at the end.
    engines.push_back(
        {"unison",
         [](const std::string& name, Side loser, int serial) {
             return name + " (conflict_on_" + device_name(loser) + "_2026-12-16_" +
                    clock_of(serial) + ")";
         },
         [](const std::string& name) { return ".unison." + name + ".3f9a.unison.tmp"; }});
    engines.push_back({"OneDrive",
                       [](const std::string& name, Side loser, int serial) {
                           // The first conflict lost by side a turns "manifest.enc" into
                           // "manifest-Portatil.enc"; the third would give
                           // "manifest-Portatil-2.enc".
                           const auto [stem, extension] = stem_and_extension(name);
                           return stem + "-" + device_name(loser) +
                                  (serial == 1 ? "" : "-" + std::to_string(serial - 1)) + extension;
                       },
                       {}});
    engines.push_back({"numbered duplicate",
                       [](const std::string& name, Side, int serial) {
                           const auto [stem, extension] = stem_and_extension(name);
                           return stem + " (" + std::to_string(serial) + ")" + extension;
                       },
                       {}});
    // With the final flag set, the simulator asks for a name for each side and removes the
    // original from both folders. The serial is ignored here, so a later conflict on the same path
    // writes over the earlier pair.
    engines.push_back({"rclone bisync",
                       [](const std::string& name, Side side, int) {
                           return name + (side == Side::a ? "..path1" : "..path2");
                       },
                       {},
                       true});
    return engines;
}

// Two devices holding one vault, each opening it with what its user knows.
class TwoDevices {
  public:
    // SimulatedSync takes its first snapshot from folder "a" while it is being constructed. Both
    // copies must exist by then, which is why the copying happens inside its first argument.
    TwoDevices(const fs::path& template_vault, const SyncEngineRules& engine)
        : sync_(copy_to_both(template_vault, dir_), dir_ / "b", engine) {}

    // Throws if the vault refuses the password. The vault stays open for as long as the caller
    // holds the pointer.
    std::unique_ptr<VaultManager> open(Side side, const std::string& password) {
        auto vault = std::make_unique<VaultManager>(sync_.folder(side));
        vault->unlock(SecretText::copy_of(password));
        return vault;
    }
    // With the device's own password; when a change made on the other device
    // replaced it, with the one the user learns from that change.
    std::unique_ptr<VaultManager> open(Side side) {
        const auto own = password_.find(side);
        const std::string first = own == password_.end() ? FIRST_PASSWORD : own->second;
        try {
            return open(side, first);
        } catch (const InvalidPasswordError&) {
            // Tried only after the device's own password was refused. If A and B both changed
            // theirs, A tries its own first and then B's. FIRST_PASSWORD is not in this set, so a
            // device that has changed its password does not go back to it.
            for (const std::string& other : set_passwords_) {
                if (other == first)
                    continue;
                // A refusal here just moves on to the next password, while any other error leaves
                // the function at once.
                try {
                    return open(side, other);
                } catch (const InvalidPasswordError&) {
                }
            }
            // Outside the inner handlers the current exception is again the first refusal, so that
            // is the one the caller sees when no password fits.
            throw;
        }
    }

    // Each side has its own source folder, so both can add a file of the same name with different
    // content. Empty content stands for the default text. The temporary vault closes before this
    // returns.
    FileEntry add(Side side, const std::string& name, const std::string& content = {}) {
        const fs::path source = dir_ / (side == Side::a ? "src-a" : "src-b") / name;
        write_file(source, content.empty() ? "contenido de " + name : content);
        return open(side)->import_file(source);
    }

    // Deletes every entry with this name and does nothing if there is none, whereas rename and
    // replace throw in that case.
    void remove(Side side, const std::string& name) {
        auto vault = open(side);
        for (const FileEntry& entry : vault->list_files()) {
            if (entry.original_name == name) {
                // A failed assertion returns only from this function; the test body looks for it
                // after the operations have run.
                ASSERT_TRUE(vault->delete_file(entry.id));
            }
        }
    }

    void rename(Side side, const std::string& name, const std::string& new_name) {
        auto vault = open(side);
        vault->rename_file(id_named(*vault, name), new_name);
    }

    void replace(Side side, const std::string& name, const std::string& content) {
        // The extra "nuevo" folder keeps the new content from overwriting the source that add()
        // may have written under the same name.
        const fs::path source = dir_ / (side == Side::a ? "src-a" : "src-b") / "nuevo" / name;
        write_file(source, content);
        auto vault = open(side);
        vault->replace_file_content(id_named(*vault, name), source);
    }

    void change_password(Side side, const std::string& new_password) {
        const auto own = password_.find(side);
        // The current password handed over is the one recorded for this device, not one that
        // open() may have fallen back to. Call this before a sync brings in the other device's
        // password.
        open(side)->change_password(
            SecretText::copy_of(own == password_.end() ? FIRST_PASSWORD : own->second),
            SecretText::copy_of(new_password), cheap_kdf_params());
        // Recorded only once the change has succeeded, since an exception skips both lines. From
        // here on this device opens with the new password, and the test expects it to open the
        // vault on both sides.
        password_[side] = new_password;
        set_passwords_.insert(new_password);
    }

    // Side b wins conflicts unless the caller says otherwise, so by default the version from side
    // a ends up in the conflict copy.
    void sync(Side last_writer = Side::b, const SimulatedSync::InTransit& in_transit = {}) {
        sync_.sync(last_writer, in_transit);
    }

    // Each device opens the vault once (which takes in what the engine left)
    // and what that wrote is synced.
    void unlock_each_side() {
        // The returned vault is discarded and so closes at once; unlocking is all that is wanted.
        // No sync runs between the two calls, so each side works only from what the engine left in
        // its own folder.
        open(Side::a);
        open(Side::b);
    }

    void sync_and_unlock_each_side() {
        sync();
        unlock_each_side();
        // Without this second sync, whatever one side wrote while unlocking would stay unknown to
        // the other.
        sync();
    }

    // The passwords somebody set last on a device: each must open the vault.
    Names passwords_that_must_open() const {
        // Once any password has been set, the original one is no longer required to work.
        return set_passwords_.empty() ? Names{FIRST_PASSWORD} : set_passwords_;
    }

  private:
    static std::string id_named(const VaultManager& vault, const std::string& name) {
        for (const FileEntry& entry : vault.list_files()) {
            if (entry.original_name == name)
                return entry.id;
        }
        throw std::runtime_error("no file named " + name);
    }

    // Both devices start from one copy of the vault, as after a finished sync.
    static fs::path copy_to_both(const fs::path& template_vault, const TempDir& dir) {
        fs::copy(template_vault, dir / "a", fs::copy_options::recursive);
        fs::copy(template_vault, dir / "b", fs::copy_options::recursive);
        return dir / "a";
    }

    // Must stay declared before sync_: members are built in this order, and the folders that sync_
    // reads are created inside dir_. It is also destroyed last.
    TempDir dir_;
    SimulatedSync sync_;
    // A side without an entry still uses FIRST_PASSWORD.
    std::map<Side, std::string> password_;
    Names set_passwords_;
};

// One scenario: `run` makes the changes and does its own syncing, and must finish with both
// folders in sync; `expected` holds the names both devices should then list.
struct OperationPair {
    std::string label;
    std::function<void(TwoDevices&)> run;
    Names expected;
    // False when the two changes touch different files, so that no engine's
    // conflict rules come into play: one engine shows it.
    bool per_engine = true;
    // Where the engine's rules decide which of two changes wins, the other
    // outcome; either is right as long as both devices end with the same.
    std::optional<Names> or_expected = std::nullopt;
};

// The files already in the template vault, and so on both devices before any operation.
const Names BASE = {"base-1.txt", "base-2.txt", "base-3.txt"};

Names base_and(const std::vector<std::string>& more) {
    Names names = BASE;
    names.insert(more.begin(), more.end());
    return names;
}

bool is_payload(const std::string& path) {
    // rfind with position 0 tests only the start of the path. "data/x.dat" is a payload, while
    // "data/x.tmp" and "x.dat" are not.
    return path.rfind("data/", 0) == 0 && path.size() > 4 &&
           path.compare(path.size() - 4, 4, ".dat") == 0;
}

std::vector<OperationPair> operation_pairs() {
    std::vector<OperationPair> pairs;
    pairs.push_back({"add/add",
                     [](TwoDevices& devices) {
                         devices.add(Side::a, "a.txt");
                         devices.add(Side::b, "b.txt");
                         devices.sync_and_unlock_each_side();
                     },
                     base_and({"a.txt", "b.txt"})});
    pairs.push_back({"add/add, payloads arrive after the index",
                     [](TwoDevices& devices) {
                         devices.add(Side::a, "a.txt");
                         devices.add(Side::b, "b.txt");
                         // Only the payloads are held back, so each side first unlocks with
                         // entries whose content is still missing. The simulator treats them as
                         // pending changes and delivers them at the next sync; the unlock must not
                         // have dropped their entries.
                         devices.sync(Side::b, is_payload);
                         devices.unlock_each_side();
                         devices.sync_and_unlock_each_side();
                     },
                     base_and({"a.txt", "b.txt"})});
    pairs.push_back({"add/add, the index arrives after the payloads",
                     [](TwoDevices& devices) {
                         devices.add(Side::a, "a.txt");
                         devices.add(Side::b, "b.txt");
                         // The reverse case: everything outside data/ is held back. Each side
                         // unlocks with payloads its index does not list yet, and they must
                         // survive until the index arrives.
                         devices.sync(Side::b, [](const std::string& path) {
                             return path.rfind("data/", 0) != 0;
                         });
                         devices.unlock_each_side();
                         devices.sync_and_unlock_each_side();
                     },
                     base_and({"a.txt", "b.txt"})});
    pairs.push_back({"12 rounds of add/add before anyone unlocks",
                     [](TwoDevices& devices) {
                         // Twelve rounds exceed the 10 copies that the first engine keeps, so a
                         // file in conflict every round loses its oldest copies there. Each add
                         // opens the vault, so from round 2 on it starts from what the previous
                         // sync left.
                         for (int round = 1; round <= 12; ++round) {
                             devices.add(Side::a, "a-" + std::to_string(round) + ".txt");
                             devices.add(Side::b, "b-" + std::to_string(round) + ".txt");
                             devices.sync();
                         }
                         devices.sync_and_unlock_each_side();
                     },
                     [] {
                         // Gives 24 added names, 27 with the base files.
                         std::vector<std::string> names;
                         for (int round = 1; round <= 12; ++round) {
                             names.push_back("a-" + std::to_string(round) + ".txt");
                             names.push_back("b-" + std::to_string(round) + ".txt");
                         }
                         return base_and(names);
                     }()});
    pairs.push_back({"add/delete",
                     [](TwoDevices& devices) {
                         // The index from side a still lists base-1.txt, and the name must not
                         // come back through it.
                         devices.add(Side::a, "a.txt");
                         devices.remove(Side::b, "base-1.txt");
                         devices.sync_and_unlock_each_side();
                     },
                     {"base-2.txt", "base-3.txt", "a.txt"}});
    pairs.push_back({"delete/delete",
                     [](TwoDevices& devices) {
                         devices.remove(Side::a, "base-1.txt");
                         devices.remove(Side::b, "base-2.txt");
                         devices.sync_and_unlock_each_side();
                     },
                     {"base-3.txt"}});
    pairs.push_back({"delete/add, the device that still lists them writes last",
                     [](TwoDevices& devices) {
                         devices.remove(Side::b, "base-1.txt");
                         devices.remove(Side::b, "base-2.txt");
                         devices.add(Side::a, "a.txt");
                         // Here side a must win, so that the index still naming the two deleted
                         // files replaces the one without them. The syncs are spelled out because
                         // sync_and_unlock_each_side() lets side b win.
                         devices.sync(Side::a);
                         devices.unlock_each_side();
                         devices.sync(Side::a);
                     },
                     {"base-3.txt", "a.txt"}});
    // The device that renames writes its index first and loses the index
    // conflict: only its record carries the new name.
    pairs.push_back({"rename/add",
                     [](TwoDevices& devices) {
                         devices.rename(Side::a, "base-1.txt", "uno.txt");
                         devices.add(Side::b, "b.txt");
                         devices.sync_and_unlock_each_side();
                     },
                     {"uno.txt", "base-2.txt", "base-3.txt", "b.txt"}});
    pairs.push_back({"add/rename",
                     [](TwoDevices& devices) {
                         devices.add(Side::a, "a.txt");
                         devices.rename(Side::b, "base-1.txt", "uno.txt");
                         devices.sync_and_unlock_each_side();
                     },
                     {"uno.txt", "base-2.txt", "base-3.txt", "a.txt"}});
    // Both rename one file: one name wins, the same on both devices, and the
    // file is never lost or doubled.
    pairs.push_back({"rename/rename",
                     [](TwoDevices& devices) {
                         // Neither name is fixed in advance, so this case also fills in
                         // or_expected; the final comparison between the devices still demands one
                         // common answer.
                         devices.rename(Side::a, "base-1.txt", "nombre-de-a.txt");
                         devices.rename(Side::b, "base-1.txt", "nombre-de-b.txt");
                         devices.sync_and_unlock_each_side();
                     },
                     {"nombre-de-b.txt", "base-2.txt", "base-3.txt"},
                     true,
                     Names{"nombre-de-a.txt", "base-2.txt", "base-3.txt"}});
    pairs.push_back({"rename/delete",
                     [](TwoDevices& devices) {
                         // The deletion beats the rename: neither the old name nor the new one may
                         // be listed.
                         devices.rename(Side::a, "base-1.txt", "uno.txt");
                         devices.remove(Side::b, "base-1.txt");
                         devices.sync_and_unlock_each_side();
                     },
                     {"base-2.txt", "base-3.txt"}});
    pairs.push_back({"replace/add",
                     [](TwoDevices& devices) {
                         // A replacement keeps the name, so base-1.txt stays in the expected set,
                         // and verify_file must accept its entry on both devices.
                         devices.replace(Side::a, "base-1.txt", "contenido nuevo");
                         devices.add(Side::b, "b.txt");
                         devices.sync_and_unlock_each_side();
                     },
                     base_and({"b.txt"})});
    pairs.push_back({"password/password",
                     [](TwoDevices& devices) {
                         // Both changes happen before any sync, and neither may cancel the other:
                         // the test opens each side with both passwords.
                         devices.change_password(Side::a, "nueva clave de A");
                         devices.change_password(Side::b, "nueva clave de B");
                         devices.sync_and_unlock_each_side();
                     },
                     BASE});
    pairs.push_back({"password/add",
                     [](TwoDevices& devices) {
                         // Side b never sets a password. If the synced vault refuses its old one,
                         // open() falls back to the one set on side a. The closing `false` limits
                         // this case to the first engine.
                         devices.change_password(Side::a, "nueva clave de A");
                         devices.add(Side::b, "b.txt");
                         devices.sync_and_unlock_each_side();
                     },
                     base_and({"b.txt"}), false});
    pairs.push_back({"large file in transit",
                     [](TwoDevices& devices) {
                         // More than one payload chunk.
                         const FileEntry large =
                             devices.add(Side::a, "grande.bin", std::string((1 << 20) + 5, 'g'));
                         const std::string payload = "data/" + large.id + ".dat";
                         // Only this payload of 1,048,581 bytes is held back; the rest of the
                         // change arrives, so side b can list the file before it has the content.
                         devices.sync(Side::a,
                                      [&](const std::string& path) { return path == payload; });
                         auto on_b = devices.open(Side::b);
                         // Leaves only the lambda on failure, so the test body has to check for it
                         // afterwards.
                         ASSERT_TRUE(on_b->get_file_entry(large.id).has_value());
                         // A missing payload must be reported as still syncing, not as damage.
                         EXPECT_EQ(message_of([&] { on_b->verify_file(large.id); }), SYNCING_TEXT);
                         // Closes the vault on side b before the sync changes its folder and the
                         // vault is opened there again.
                         on_b.reset();
                         devices.sync_and_unlock_each_side();
                     },
                     base_and({"grande.bin"})});
    return pairs;
}

struct SyncCase {
    SyncEngineRules engine;
    OperationPair operations;
};

// Named in failure messages by its engine and operations, not as bytes.
void PrintTo(const SyncCase& scenario, std::ostream* out) {
    *out << scenario.engine.label << ", " << scenario.operations.label;
}

std::vector<SyncCase> sync_cases() {
    std::vector<SyncCase> cases;
    const std::vector<SyncEngineRules> engines = sync_engines();
    for (const SyncEngineRules& engine : engines) {
        for (const OperationPair& operations : operation_pairs()) {
            // The first engine is recognised by its address, so the loop must take engines by
            // reference; a copy would never match. With 7 engines, 14 pairs that run for each and
            // 1 that runs once, this makes 99 cases.
            if (operations.per_engine || &engine == &engines.front())
                cases.push_back({engine, operations});
        }
    }
    return cases;
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique.
// "Syncthing" with "add/add" becomes "Syncthing_add_add", so two labels must not differ in
// punctuation alone.
std::string case_name(const ::testing::TestParamInfo<SyncCase>& info) {
    std::string name = info.param.engine.label + "_" + info.param.operations.label;
    for (char& c : name) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

class SyncEngineConflictsTest : public ::testing::TestWithParam<SyncCase> {
  protected:
    // Creates the vault once for the whole suite instead of once per case. The local vault pointer
    // closes it at the end of this function, before any test copies the folder.
    static void SetUpTestSuite() {
        template_ = new TempDir();
        auto vault = create_cheap_vault_manager(*template_ / "vault", "Compartido", FIRST_PASSWORD);
        for (const std::string& name : BASE) {
            write_file(*template_ / "src" / name, "contenido de " + name);
            vault->import_file(*template_ / "src" / name);
        }
    }
    static void TearDownTestSuite() {
        // Deleting the TempDir also removes its folder from the disk.
        delete template_;
        template_ = nullptr;
    }

    // Tests only copy this folder and never open the vault in it, so no case can affect the next.
    static fs::path template_vault() { return *template_ / "vault"; }

  private:
    static inline TempDir* template_ = nullptr;
};

TEST_P(SyncEngineConflictsTest, BothDevicesEndWithEveryFileAddedAndNoneDeleted) {
    const SyncCase& scenario = GetParam();
    TwoDevices devices(template_vault(), scenario.engine);
    scenario.operations.run(devices);
    // An assertion that failed inside a helper or lambda did not stop this function. Going on
    // would only add misleading failures.
    if (HasFatalFailure())
        return;
    std::map<Side, Names> listed;
    for (Side side : {Side::a, Side::b}) {
        const char* device = side == Side::a ? "device A" : "device B";
        for (const std::string& password : devices.passwords_that_must_open()) {
            std::unique_ptr<VaultManager> vault;
            // Turns an exception into text, so that the assertion can name the device and the
            // password that was refused.
            const std::string refused = message_of([&] { vault = devices.open(side, password); });
            ASSERT_EQ(refused, "(no error)") << device << " with \"" << password << "\"";
            Names names;
            for (const FileEntry& entry : vault->list_files()) {
                names.insert(entry.original_name);
                // A result of 0 would mean that the name begins with the prefix, which no file may
                // carry after an ordinary conflict.
                EXPECT_NE(entry.original_name.rfind(RECOVERED_NAME_PREFIX, 0), 0u)
                    << device << " lists " << entry.original_name;
                EXPECT_EQ(message_of([&] { vault->verify_file(entry.id); }), "(no error)")
                    << device << ": " << entry.original_name;
            }
            // Each password overwrites the previous listing, so the last one is compared between
            // the devices; each listing has its own check below.
            listed[side] = names;
            // The other permitted outcome counts as a pass and moves on to the next password.
            if (scenario.operations.or_expected && names == *scenario.operations.or_expected)
                continue;
            EXPECT_EQ(names, scenario.operations.expected) << device;
        }
    }
    // Needed besides the checks above: where two outcomes are allowed, each device could otherwise
    // pass with a different one.
    EXPECT_EQ(listed[Side::a], listed[Side::b]) << "the devices disagree";
}

INSTANTIATE_TEST_SUITE_P(EnginesAndOperationPairs, SyncEngineConflictsTest,
                         ::testing::ValuesIn(sync_cases()), case_name);

}  // namespace
}  // namespace ferrolume::testing_support
