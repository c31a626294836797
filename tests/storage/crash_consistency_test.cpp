// Kill -9 at random moments of every write path, then prove the vault is
// still whole: a forked child runs one operation on a scratch copy of a vault
// and is killed with SIGKILL either at a chosen write step (through the write
// fault hook) or after a random delay. After every kill the vault must unlock
// with a password that was valid, every listed file must extract intact, no
// original may be shredded unless its entry is listed, every payload left
// unlisted must be one that recovery accounts for, and the next operations
// must work on whatever the kill left behind.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "crypto/exceptions.h"
#include "storage/failing_write_steps.h"
#include "storage/payload_stream.h"
#include "storage/vault_test_support.h"
#include "utils/observed_shred_chunks.h"
#include "utils/shredder.h"

namespace ferrolume {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

constexpr const char* NEW_PASSWORD = "nueva-clave-456";

// Sizes chosen so that the large file spans several sealing chunks and the
// kills have many write steps to land in.
const std::map<std::string, std::string>& source_files() {
    static const std::map<std::string, std::string> files = [] {
        std::mt19937 random(7);
        const auto random_text = [&](std::size_t size) {
            std::string text(size, '\0');
            for (char& c : text)
                c = static_cast<char>(random() & 0xff);
            return text;
        };
        return std::map<std::string, std::string>{
            {"notas.txt", "Lista de la compra: pan, leche, café.\n"},
            {"medio.bin", random_text(200 * 1024)},
            {"grande.bin", random_text(PAYLOAD_CHUNK_SIZE * 2 + PAYLOAD_CHUNK_SIZE / 2)},
            {"foto.jpg", random_text(64 * 1024)},
        };
    }();
    return files;
}

// One scratch trial: a vault copied from its template and the source files
// beside it.
struct Scratch {
    TempDir root;
    fs::path vault = root / "vault";
    fs::path sources = root / "origen";
    fs::path exports = root / "exportado";
};

// What one write path does to a vault, and what it may and must leave.
struct WritePath {
    std::string name;
    std::vector<std::string> stored_before;  // imported into the template
    std::function<void(VaultManager&, const Scratch&)> run;
    std::vector<std::string> may_add;           // names the run may list afterwards
    std::vector<std::string> may_remove;        // names the run may drop
    std::vector<std::string> shredded_sources;  // sources the run shreds
    // Stored names the run gives another name (old name -> new name).
    std::map<std::string, std::string> renames;
    // Stored names the run gives other content: the source it comes from.
    // Until the old version's entry is gone both may be listed.
    std::map<std::string, std::string> replaced_with;
    bool changes_password = false;
    std::optional<std::string> exported;  // a file the run exports
    // What the export's destination already holds under that name, if anything.
    std::optional<std::string> earlier_export;
    int trials = 0;
};

// Test names and failure messages show the path by its name.
void PrintTo(const WritePath& path, std::ostream* out) {
    *out << path.name;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string id_of(const VaultManager& manager, const std::string& name) {
    for (const FileEntry& entry : manager.list_files())
        if (entry.original_name == name)
            return entry.id;
    throw std::runtime_error("no entry named " + name);
}

WritePath write_path(std::string name, int trials,
                     std::function<void(VaultManager&, const Scratch&)> run) {
    WritePath path;
    path.name = std::move(name);
    path.trials = trials;
    path.run = std::move(run);
    return path;
}

std::vector<WritePath> write_paths() {
    std::vector<WritePath> paths;

    WritePath& import =
        paths.emplace_back(write_path("import", 24, [](VaultManager& m, const Scratch& s) {
            m.import_file(s.sources / "grande.bin", false);
        }));
    import.may_add = {"grande.bin"};

    WritePath& shred =
        paths.emplace_back(write_path("import_shred", 24, [](VaultManager& m, const Scratch& s) {
            m.import_file(s.sources / "grande.bin", true);
        }));
    shred.may_add = {"grande.bin"};
    shred.shredded_sources = {"grande.bin"};

    WritePath& several =
        paths.emplace_back(write_path("import_several", 24, [](VaultManager& m, const Scratch& s) {
            for (const char* name : {"notas.txt", "medio.bin", "foto.jpg", "grande.bin"})
                m.import_file(s.sources / name, false);
        }));
    several.may_add = {"notas.txt", "medio.bin", "foto.jpg", "grande.bin"};

    WritePath& batch = paths.emplace_back(
        write_path("import_batch_shred", 24, [](VaultManager& m, const Scratch& s) {
            m.import_files({s.sources / "notas.txt", s.sources / "medio.bin",
                            s.sources / "foto.jpg", s.sources / "grande.bin"},
                           true);
        }));
    batch.may_add = {"notas.txt", "medio.bin", "foto.jpg", "grande.bin"};
    batch.shredded_sources = batch.may_add;

    // A full disk makes every overwrite pass fail: the batch must still list
    // its files and say, for each, that the original was not destroyed.
    WritePath& full_disk = paths.emplace_back(
        write_path("import_shred_disk_full", 24, [](VaultManager& m, const Scratch& s) {
            set_shred_chunk_observer([](int, ByteView) {
                throw std::system_error(ENOSPC, std::generic_category(), "disco lleno");
            });
            const std::vector<FileImportResult> results =
                m.import_files({s.sources / "notas.txt", s.sources / "medio.bin"}, true);
            set_shred_chunk_observer({});
            for (const FileImportResult& result : results) {
                if (result.status != ImportStatus::stored ||
                    result.original != OriginalFate::not_destroyed)
                    throw std::runtime_error("a failed shred was not reported");
            }
        }));
    full_disk.may_add = {"notas.txt", "medio.bin"};
    full_disk.shredded_sources = full_disk.may_add;

    WritePath& removal =
        paths.emplace_back(write_path("delete", 24, [](VaultManager& m, const Scratch&) {
            m.delete_file(id_of(m, "medio.bin"));
        }));
    removal.stored_before = {"notas.txt", "medio.bin"};
    removal.may_remove = {"medio.bin"};

    WritePath& batch_removal =
        paths.emplace_back(write_path("delete_batch", 24, [](VaultManager& m, const Scratch&) {
            m.delete_files({id_of(m, "medio.bin"), id_of(m, "grande.bin")});
        }));
    batch_removal.stored_before = {"notas.txt", "medio.bin", "grande.bin"};
    batch_removal.may_remove = {"medio.bin", "grande.bin"};

    // Each run derives a key at the default costs, so fewer trials.
    WritePath& renaming =
        paths.emplace_back(write_path("rename", 24, [](VaultManager& m, const Scratch&) {
            m.rename_file(id_of(m, "medio.bin"), "renombrado.bin");
        }));
    renaming.stored_before = {"notas.txt", "medio.bin"};
    renaming.renames = {{"medio.bin", "renombrado.bin"}};

    WritePath& replacing_content =
        paths.emplace_back(write_path("replace", 24, [](VaultManager& m, const Scratch& s) {
            m.replace_file_content(id_of(m, "medio.bin"), s.sources / "grande.bin");
        }));
    replacing_content.stored_before = {"notas.txt", "medio.bin"};
    replacing_content.replaced_with = {{"medio.bin", "grande.bin"}};

    WritePath& password =
        paths.emplace_back(write_path("change_password", 8, [](VaultManager& m, const Scratch&) {
            m.change_password(SecretText::copy_of(PASSWORD), SecretText::copy_of(NEW_PASSWORD));
        }));
    password.stored_before = {"notas.txt"};
    password.changes_password = true;

    WritePath& exporting =
        paths.emplace_back(write_path("export", 24, [](VaultManager& m, const Scratch& s) {
            m.export_file(id_of(m, "grande.bin"), s.exports);
        }));
    exporting.stored_before = {"grande.bin"};
    exporting.exported = "grande.bin";

    WritePath& replacing =
        paths.emplace_back(write_path("export_replace", 24, [](VaultManager& m, const Scratch& s) {
            m.export_file(id_of(m, "grande.bin"), s.exports, std::nullopt, true);
        }));
    replacing.stored_before = {"grande.bin"};
    replacing.exported = "grande.bin";
    replacing.earlier_export = "la copia que ya estaba en la carpeta\n";

    return paths;
}

// The template of a path: a cheap vault holding its stored_before files.
fs::path make_template(const fs::path& folder, const WritePath& path) {
    const fs::path vault = folder / path.name;
    create_cheap_vault(vault, "Baúl de pruebas", PASSWORD);
    VaultManager manager(vault);
    manager.unlock(SecretText::copy_of(PASSWORD));
    for (const std::string& name : path.stored_before) {
        const fs::path source = folder / "fuentes" / name;
        write_file(source, source_files().at(name));
        manager.import_file(source);
    }
    return vault;
}

void prepare(const WritePath& path, const Scratch& scratch, const fs::path& template_vault) {
    fs::copy(template_vault, scratch.vault, fs::copy_options::recursive);
    for (const auto& [name, content] : source_files())
        write_file(scratch.sources / name, content);
    if (path.earlier_export)
        write_file(scratch.exports / *path.exported, *path.earlier_export);
}

// How the child is stopped: at the n-th write step, or after a delay.
struct KillPlan {
    std::optional<int> at_step;
    std::chrono::microseconds delay{0};
};

struct ChildOutcome {
    bool killed = false;     // died by SIGKILL before finishing
    bool completed = false;  // ran the operation to its end
    bool failed = false;     // the operation itself reported an error
};

ChildOutcome run_in_child(const WritePath& path, const Scratch& scratch, const KillPlan& plan) {
    // The parent unlocks, so the child starts at the operation itself.
    auto manager = std::make_unique<VaultManager>(scratch.vault);
    manager->unlock(SecretText::copy_of(PASSWORD));
    const pid_t child = ::fork();
    if (child == 0) {
        int steps = 0;
        if (plan.at_step) {
            set_write_step_hook([&](const char*) {
                if (++steps == *plan.at_step)
                    ::raise(SIGKILL);
            });
        }
        try {
            path.run(*manager, scratch);
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    manager.reset();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (!plan.at_step) {
        std::this_thread::sleep_for(plan.delay);
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ChildOutcome outcome;
    outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    outcome.completed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    outcome.failed = WIFEXITED(status) && WEXITSTATUS(status) != 0;
    return outcome;
}

// Unlocks with whichever password the path allows; nullopt when none works.
std::unique_ptr<VaultManager> unlock_after_kill(const WritePath& path, const fs::path& vault,
                                                std::vector<std::string>& problems) {
    std::vector<const char*> passwords{PASSWORD};
    if (path.changes_password)
        passwords.push_back(NEW_PASSWORD);
    auto manager = std::make_unique<VaultManager>(vault);
    for (const char* password : passwords) {
        try {
            manager->unlock(SecretText::copy_of(password));
            return manager;
        } catch (const InvalidPasswordError&) {
        } catch (const std::exception& error) {
            problems.push_back(std::string("unlock: ") + error.what());
            return nullptr;
        }
    }
    problems.push_back("no valid password unlocks the vault");
    return nullptr;
}

void check_listed_files(const WritePath& path, VaultManager& manager, const fs::path& folder,
                        std::vector<std::string>& problems) {
    // The content each name may hold.
    std::map<std::string, std::set<std::string>> contents;
    for (const auto& [name, content] : source_files())
        contents[name].insert(content);
    for (const auto& [old_name, new_name] : path.renames)
        contents[new_name] = contents[old_name];
    for (const auto& [name, source] : path.replaced_with)
        contents[name].insert(source_files().at(source));
    std::set<std::string> listed;
    for (const FileEntry& entry : manager.list_files()) {
        if (!listed.insert(entry.original_name).second &&
            !path.replaced_with.contains(entry.original_name))
            problems.push_back("listed twice: " + entry.original_name);
        const auto expected = contents.find(entry.original_name);
        if (expected == contents.end()) {
            problems.push_back("unknown entry: " + entry.original_name);
            continue;
        }
        try {
            const fs::path out = manager.export_file(entry.id, folder);
            if (!expected->second.contains(read_file(out)))
                problems.push_back("extracts changed: " + entry.original_name);
            fs::remove(out);
        } catch (const std::exception& error) {
            problems.push_back("does not extract: " + entry.original_name + ": " + error.what());
        }
    }
    for (const std::string& name : path.stored_before) {
        const auto renamed = path.renames.find(name);
        const bool under_new_name =
            renamed != path.renames.end() && listed.contains(renamed->second);
        if (!listed.contains(name) && !under_new_name && !contains(path.may_remove, name))
            problems.push_back("lost: " + name);
    }
    for (const std::string& name : listed) {
        const bool before = std::find(path.stored_before.begin(), path.stored_before.end(), name) !=
                            path.stored_before.end();
        const bool added =
            std::find(path.may_add.begin(), path.may_add.end(), name) != path.may_add.end() ||
            std::any_of(path.renames.begin(), path.renames.end(),
                        [&](const auto& rename) { return rename.second == name; });
        if (!before && !added)
            problems.push_back("appeared: " + name);
    }
}

bool lists_file_named(const VaultManager& manager, const std::string& name) {
    for (const FileEntry& entry : manager.list_files())
        if (entry.original_name == name)
            return true;
    return false;
}

void check_sources(const WritePath& path, const VaultManager& manager, const Scratch& scratch,
                   std::vector<std::string>& problems) {
    for (const auto& [name, content] : source_files()) {
        const fs::path source = scratch.sources / name;
        const bool listed = lists_file_named(manager, name);
        if (contains(path.shredded_sources, name) && listed)
            continue;  // shredding may have begun or ended
        if (!fs::exists(source)) {
            problems.push_back("original gone without a listed entry: " + name);
        } else if (read_file(source) != content) {
            problems.push_back("original changed without a listed entry: " + name);
        }
    }
}

bool is_export_temporary(const fs::path& path) {
    static const std::regex pattern(R"(.*\.ferrolume-[0-9a-f]{32}\.tmp)");
    return std::regex_match(path.filename().string(), pattern);
}

// The destination holds the earlier file or the whole export, never a part;
// a temporary the kill left holds only a start of the verified plaintext and
// goes at the next export into that folder, once it is old enough to be
// nobody's.
void check_export(const WritePath& path, VaultManager& manager, const Scratch& scratch,
                  std::vector<std::string>& problems) {
    if (!path.exported)
        return;
    const std::string& expected = source_files().at(*path.exported);
    const fs::path destination = scratch.exports / *path.exported;
    if (fs::exists(destination)) {
        const std::string content = read_file(destination);
        if (content != expected && content != path.earlier_export.value_or(expected))
            problems.push_back("a partial export sits at the destination's name");
    } else if (path.earlier_export) {
        problems.push_back("the file the export was replacing is gone");
    }
    if (!fs::exists(scratch.exports))
        return;
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch.exports)) {
        if (entry.path() == destination)
            continue;
        if (!is_export_temporary(entry.path())) {
            problems.push_back("an unrecognisable leftover: " + entry.path().string());
            continue;
        }
        const std::string content = read_file(entry.path());
        if (content != expected.substr(0, content.size()))
            problems.push_back("a leftover holds what the payload does not");
        fs::last_write_time(entry.path(), long_ago);
    }
    try {
        manager.export_file(id_of(manager, *path.exported), scratch.exports, std::nullopt, true);
    } catch (const std::exception& error) {
        problems.push_back(std::string("the next export failed: ") + error.what());
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch.exports)) {
        if (is_export_temporary(entry.path()))
            problems.push_back("the next export left " + entry.path().string());
    }
}

// Payloads the kill left unlisted are exactly what recovery accounts for:
// each recovered one is an intact copy of a file the run was writing or
// removing, and only a removal may leave one that no longer authenticates
// (its shredding had begun).
// Returns how many orphans the kill left.
std::size_t check_recovery(const WritePath& path, VaultManager& manager, const fs::path& folder,
                           std::vector<std::string>& problems) {
    std::set<std::string> orphans;
    for (const OrphanPayload& orphan : manager.find_orphans())
        orphans.insert(orphan.id);
    RecoveryReport report;
    try {
        report = manager.recover_orphans();
    } catch (const std::exception& error) {
        problems.push_back(std::string("recovery failed: ") + error.what());
        return orphans.size();
    }
    std::vector<std::string> written = path.may_add;
    written.insert(written.end(), path.may_remove.begin(), path.may_remove.end());
    for (const auto& [name, source] : path.replaced_with) {
        written.push_back(name);
        written.push_back(source);
    }
    std::set<std::string> accounted;
    for (const FileEntry& entry : report.recovered) {
        accounted.insert(entry.id);
        try {
            const fs::path out = manager.export_file(entry.id, folder);
            const std::string content = read_file(out);
            fs::remove(out);
            const bool known = std::any_of(written.begin(), written.end(), [&](const auto& name) {
                return source_files().at(name) == content;
            });
            if (!known)
                problems.push_back("a recovered file is no file the run wrote: " + entry.id);
        } catch (const std::exception& error) {
            problems.push_back("a recovered file does not extract: " + entry.id + ": " +
                               error.what());
        }
    }
    for (const auto& [id, reason] : report.refused) {
        accounted.insert(id);
        // Only a payload whose shredding had begun may fail to authenticate.
        if (path.may_remove.empty() && path.replaced_with.empty())
            problems.push_back("recovery refused an orphan the run wrote: " + reason);
    }
    if (accounted != orphans)
        problems.push_back("recovery did not account for exactly the orphans");
    if (!report.merged.empty())
        problems.push_back("recovery merged a manifest copy nobody left");
    return orphans.size();
}

// Whatever the kill left behind must not stop the next operations.
void check_later_operations(VaultManager& manager, const Scratch& scratch,
                            std::vector<std::string>& problems) {
    try {
        const fs::path extra = scratch.root / "despues" / "foto.jpg";
        write_file(extra, source_files().at("foto.jpg"));
        std::optional<std::string> existing;
        for (const FileEntry& entry : manager.list_files())
            if (entry.original_name == "foto.jpg")
                existing = entry.id;
        if (existing)
            manager.delete_file(*existing);
        const FileEntry added = manager.import_file(extra, false);
        const fs::path out = manager.export_file(added.id, scratch.root / "despues-exportado");
        if (read_file(out) != source_files().at("foto.jpg"))
            problems.push_back("a later import extracts changed");
        if (!manager.delete_file(added.id))
            problems.push_back("a later delete found nothing");
        manager.import_file(extra, false);
    } catch (const std::exception& error) {
        problems.push_back(std::string("a later operation failed: ") + error.what());
    }
}

// After the later operations: unlocks again and every payload still verifies.
void check_still_whole(const WritePath& path, const fs::path& vault,
                       std::vector<std::string>& problems) {
    const auto manager = unlock_after_kill(path, vault, problems);
    if (!manager)
        return;
    for (const FileEntry& entry : manager->list_files()) {
        try {
            manager->verify_file(entry.id);
        } catch (const std::exception& error) {
            problems.push_back("after later operations, " + entry.original_name + ": " +
                               error.what());
        }
    }
}

// Calibration: the number of write steps and the time of one whole run.
struct Calibration {
    int steps = 0;
    std::chrono::microseconds duration{0};
};

Calibration calibrate(const WritePath& path, const fs::path& template_vault) {
    Scratch scratch;
    prepare(path, scratch, template_vault);
    VaultManager manager(scratch.vault);
    manager.unlock(SecretText::copy_of(PASSWORD));
    Calibration calibration;
    set_write_step_hook([&](const char*) { ++calibration.steps; });
    const auto start = std::chrono::steady_clock::now();
    path.run(manager, scratch);
    calibration.duration = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    set_write_step_hook({});
    return calibration;
}

struct TableRow {
    std::string path;
    int trials = 0;
    int killed_mid_write = 0;
    int completed = 0;
    std::size_t orphans_recovered = 0;
    int failures = 0;
};

class CrashConsistency : public ::testing::TestWithParam<WritePath> {
  protected:
    static void SetUpTestSuite() { templates_ = new TempDir(); }
    static void TearDownTestSuite() {
        std::printf("\n%-16s %7s %18s %10s %8s %9s\n", "path", "trials", "killed mid-write",
                    "completed", "orphans", "failures");
        for (const TableRow& row : rows_) {
            std::printf("%-16s %7d %18d %10d %8zu %9d\n", row.path.c_str(), row.trials,
                        row.killed_mid_write, row.completed, row.orphans_recovered, row.failures);
        }
        delete templates_;
        templates_ = nullptr;
    }

    static inline TempDir* templates_ = nullptr;
    static inline std::vector<TableRow> rows_;
};

TEST_P(CrashConsistency, VaultStaysWholeAfterKill) {
    const WritePath& path = GetParam();
    const fs::path template_vault = make_template(templates_->path(), path);
    const Calibration calibration = calibrate(path, template_vault);
    ASSERT_GT(calibration.steps, 0) << "the path never reached a write step";

    TableRow row{.path = path.name};
    for (int trial = 0; trial < path.trials; ++trial) {
        const unsigned seed = 1000u * static_cast<unsigned>(path.name.size()) + trial;
        std::mt19937 random(seed);
        KillPlan plan;
        // Alternate: a kill at a write step reaches every rename and fsync
        // boundary; a kill after a delay also lands inside shredding,
        // encryption and removal, which have no step of their own.
        if (trial % 2 == 0) {
            plan.at_step = 1 + static_cast<int>(random() % calibration.steps);
        } else {
            plan.delay =
                std::chrono::microseconds(random() % (calibration.duration.count() * 5 / 4 + 1));
        }

        Scratch scratch;
        prepare(path, scratch, template_vault);
        const ChildOutcome outcome = run_in_child(path, scratch, plan);

        std::vector<std::string> problems;
        if (outcome.failed)
            problems.push_back("the operation reported an error");
        if (auto manager = unlock_after_kill(path, scratch.vault, problems)) {
            check_listed_files(path, *manager, scratch.root / "comprobado", problems);
            check_sources(path, *manager, scratch, problems);
            check_export(path, *manager, scratch, problems);
            row.orphans_recovered +=
                check_recovery(path, *manager, scratch.root / "recuperado", problems);
            check_later_operations(*manager, scratch, problems);
            check_still_whole(path, scratch.vault, problems);
        }

        ++row.trials;
        row.killed_mid_write += outcome.killed ? 1 : 0;
        row.completed += outcome.completed ? 1 : 0;
        if (!problems.empty()) {
            ++row.failures;
            std::string all;
            for (const std::string& problem : problems)
                all += "\n  " + problem;
            ADD_FAILURE() << path.name << " trial " << trial << " (seed " << seed << ", "
                          << (plan.at_step
                                  ? "killed at write step " + std::to_string(*plan.at_step)
                                  : "killed after " + std::to_string(plan.delay.count()) + " us")
                          << "):" << all;
        }
    }
    rows_.push_back(row);
    EXPECT_GT(row.killed_mid_write, 0) << "no kill landed inside the operation";
}

INSTANTIATE_TEST_SUITE_P(EveryWritePath, CrashConsistency, ::testing::ValuesIn(write_paths()),
                         [](const ::testing::TestParamInfo<WritePath>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace ferrolume
