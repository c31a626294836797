// How the command-line program does against what the machine itself needs,
// printed as one table. Every row is a whole command as a user runs it
// (process start and key derivation included) timed from outside, beside a
// plain tool doing the same work:
//   add / extract of a large file     cp + sync -f, dd oflag=direct, age + sync
//   add of 1,000 and 10,000 x 4 KiB   cp -r + sync -f of the same files
//   ls, add one, rm one, verify in a vault of 200,000 files   an empty vault's ls
// Each round runs every row once, in turn, so a change in the machine's load
// touches every row alike; the table shows medians of the rounds. Vaults get
// the default key-derivation costs, as a user's do, so an empty vault's ls is
// mostly the derivation: the "net" ratio subtracts it from the command's time.
// The peak memory column is the largest resident size of the command.
//
// Run by hand, never by the test suite:
//   scale_table_bench
// Environment: FERROLUME_BENCH_ROUNDS (default 5), FERROLUME_BENCH_IO_MIB
// (size of the large file, default 1024; 4096 for the 4 GiB rows),
// FERROLUME_BENCH_LISTED (files in the large vault, default 200000),
// FERROLUME_BENCH_QUICK (when set: 3 rounds and a 256 MiB large file, for a
// quick look while working; the full table is the one to quote),
// FERROLUME_BENCH_DIR (where the work folder goes; default the user's cache
// folder), FERROLUME_BENCH_FRESH (when set, the inputs and vaults kept there
// by earlier runs are made again), FERROLUME_BENCH_CLI (another build of the
// command-line program to time), FERROLUME_BENCH_AGE (when set, adds the
// rows of `age` with a key file; it needs the Debian package age).
// The inputs and vaults are kept between runs, since writing the large vault
// takes minutes; each run clears only its scratch folder. The work folder
// must be on a disk, not in memory (a tmpfs syncs for free).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "crypto/cipher.h"
#include "crypto/envelope.h"
#include "crypto/sha256_stream.h"
#include "storage/atomic_write.h"
#include "storage/entry_record.h"
#include "storage/vault_manager.h"
#include "storage/vault_manager_test_access.h"
#include "utils/json_text.h"
#include "utils/secure_random.h"
#include "utils/uuid.h"
#include "varied_file.h"

namespace ferrolume {
namespace {

namespace fs = std::filesystem;

constexpr const char* PASSWORD = "benchmark-password";
constexpr std::size_t SMALL_FILE_SIZE = 4096;
constexpr std::size_t LISTED_PAYLOAD_SIZE = 512;

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// One finished command, as the operating system accounts for it.
struct Measure {
    double wall_ms = 0;
    double cpu_s = 0;
    double peak_mib = 0;
};

// Runs `command` through the shell and waits for it, taking the wall time
// around it, the CPU time of the processes it ran and the largest resident
// size among them. The command is handed to the shell as a script (adding
// thousands of files makes it longer than one argument may be), under
// /usr/bin/time for the peak size: a child forked from this program starts
// with this program's peak as its own, and this program holds the large
// vault's entries after writing it.
Measure run(const std::string& command) {
    const fs::path script = fs::temp_directory_path() / ("ferrolume-bench-" + uuid4() + ".sh");
    const fs::path peak = fs::temp_directory_path() / ("ferrolume-bench-" + uuid4() + ".peak");
    std::ofstream(script) << command << '\n';
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/usr/bin/time", "time", "-f", "%M", "-o", peak.c_str(), "/bin/sh", script.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed: %.300s\n", command.c_str());
        std::exit(1);
    }
    const auto end = std::chrono::steady_clock::now();
    double peak_kib = 0;
    std::ifstream(peak) >> peak_kib;
    std::error_code ignored;
    fs::remove(script, ignored);
    fs::remove(peak, ignored);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return {std::chrono::duration<double, std::milli>(end - start).count(),
            seconds(usage.ru_utime) + seconds(usage.ru_stime), peak_kib / 1024.0};
}

bool program_available(const char* name) {
    return std::system(("command -v " + std::string(name) + " > /dev/null 2>&1").c_str()) == 0;
}

// A manifest entry with fields as long as real ones.
FileEntry listed_entry(std::uint64_t index) {
    FileEntry entry;
    entry.id = uuid4();
    entry.original_name = "documento-" + std::to_string(index) + ".pdf";
    entry.original_size = static_cast<std::int64_t>(LISTED_PAYLOAD_SIZE);
    entry.encrypted_size = entry.original_size + 28;
    entry.added_at = "2026-01-01T00:00:00.000000+00:00";
    entry.mime_type = "application/pdf";
    return entry;
}

std::string manifest_text(const std::vector<FileEntry>& entries, const std::string& vault_id) {
    Json files = Json::object();
    auto& members = files.get_ref<Json::object_t&>();
    for (const FileEntry& entry : entries)
        members.emplace_back(entry.id, entry.to_dict());
    Json manifest = Json::object();
    manifest["vault_id"] = vault_id;
    manifest["vault_name"] = "Benchmark";
    manifest["created_at"] = "2026-01-01T00:00:00.000000+00:00";
    manifest["updated_at"] = "2026-01-01T00:00:00.000000+00:00";
    manifest["files"] = std::move(files);
    return dump_json_line(manifest);
}

void write_bytes(const fs::path& path, ByteView bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A vault of `count` files as one written since entry records looks: each
// file has its real (small) payload and its record, and the index lists
// them all. Written directly, as adding them one command at a time would
// take hours.
void write_listed_vault(const fs::path& folder, std::uint64_t count) {
    auto vault = VaultManager::create_new_vault(folder, "Benchmark", SecretText::copy_of(PASSWORD));
    const std::string vault_id = vault.get()->vault_id().value();
    const ByteView dek = *VaultManagerTestAccess::dek(*vault);
    const fs::path data = vault->data_dir();
    std::vector<FileEntry> entries;
    entries.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        FileEntry entry = listed_entry(i);
        const Bytes plaintext = secure_random_bytes(LISTED_PAYLOAD_SIZE);
        Sha256Stream digest;
        digest.update(plaintext);
        entry.sha256 = digest.finish_hex();
        write_bytes(data / (entry.id + ".dat"), encrypt_file_payload(dek, plaintext, entry.id));
        write_bytes(entry_record_path_for(data, entry.id), seal_entry_record(entry, dek, vault_id));
        entries.push_back(std::move(entry));
    }
    atomic_write_bytes(vault->manifest_file(),
                       encrypt_aes_gcm(dek, as_bytes(manifest_text(entries, vault_id)),
                                       as_bytes("MANIFEST:" + vault_id)));
}

void write_small_files(const fs::path& folder, int count) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i)
        write_bytes(folder / ("f" + std::to_string(i) + ".bin"),
                    secure_random_bytes(SMALL_FILE_SIZE));
}

std::string operands_of(const fs::path& folder, int count) {
    std::string operands;
    for (int i = 0; i < count; ++i)
        operands += " " + quoted(folder / ("f" + std::to_string(i) + ".bin"));
    return operands;
}

// FERROLUME_BENCH_DIR, else $XDG_CACHE_HOME, else ~/.cache, else the
// system's temporary folder.
fs::path work_folder_base() {
    for (const char* name : {"FERROLUME_BENCH_DIR", "XDG_CACHE_HOME"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return value;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0')
        return fs::path(home) / ".cache";
    return fs::temp_directory_path();
}

struct Workspace {
    fs::path root;
    fs::path password;
    fs::path age_key;
    fs::path empty_vault;
    fs::path holding_vault;  // holds the large file, for extract
    fs::path listed_vault;
    fs::path one_file;
    fs::path small_1k;
    fs::path small_10k;
    fs::path large_file;
    fs::path large_age;
    fs::path scratch;
    std::string cli_path;
    bool quick = std::getenv("FERROLUME_BENCH_QUICK") != nullptr;
    std::uint64_t large_size = env_number("FERROLUME_BENCH_IO_MIB", quick ? 256 : 1024) << 20;
    std::uint64_t listed = env_number("FERROLUME_BENCH_LISTED", 200000);
    bool fresh = std::getenv("FERROLUME_BENCH_FRESH") != nullptr;
    bool age_asked = std::getenv("FERROLUME_BENCH_AGE") != nullptr;
    bool with_age = age_asked && program_available("age") && program_available("age-keygen");

    Workspace() {
        root = work_folder_base() / "ferrolume-scale-table";
        if (fresh)
            fs::remove_all(root);
        const char* cli = std::getenv("FERROLUME_BENCH_CLI");
        cli_path = cli != nullptr && *cli != '\0' ? cli : FERROLUME_CLI_PATH;
        password = root / "password.txt";
        age_key = root / "age-key.txt";
        empty_vault = root / "empty";
        holding_vault = root / "holding";
        listed_vault = root / ("listed-" + std::to_string(listed));
        one_file = root / "nota.txt";
        small_1k = root / "small-1000";
        small_10k = root / "small-10000";
        large_file = root / ("large-" + std::to_string(large_size >> 20) + ".bin");
        large_age = root / ("large-" + std::to_string(large_size >> 20) + ".age");
        scratch = root / "scratch";
        set_up();
    }
    ~Workspace() {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }

    void set_up() {
        fs::create_directories(root);
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        std::ofstream(password) << PASSWORD << '\n';
        std::ofstream(one_file) << std::string(1024, 'x');
        if (!fs::exists(small_1k))
            write_small_files(small_1k, 1000);
        if (!fs::exists(small_10k))
            write_small_files(small_10k, 10000);
        if (!fs::exists(large_file))
            bench::write_varied_file(large_file, large_size);
        if (!fs::exists(empty_vault))
            VaultManager::create_new_vault(empty_vault, "Benchmark", SecretText::copy_of(PASSWORD));
        if (!fs::exists(holding_vault)) {
            fs::copy(empty_vault, holding_vault, fs::copy_options::recursive);
            (void)run(cli("add " + quoted(holding_vault) + " " + quoted(large_file)));
        }
        if (!fs::exists(listed_vault)) {
            std::fprintf(stderr, "Writing a vault of %llu files...\n",
                         static_cast<unsigned long long>(listed));
            write_listed_vault(listed_vault, listed);
        }
        if (with_age && !fs::exists(age_key))
            (void)run("age-keygen -o " + quoted(age_key) + " 2> /dev/null");
        if (with_age && !fs::exists(large_age))
            (void)run("age -e -i " + quoted(age_key) + " -o " + quoted(large_age) + " " +
                      quoted(large_file));
        ::sync();  // nothing of the set-up is still being written back while timing
    }

    std::string cli(const std::string& arguments) const {
        return "exec " + cli_path + " " + arguments + " < " + quoted(password) + " > /dev/null";
    }

    std::string holding_id() const {
        const fs::path listing = scratch / "holding.json";
        (void)run("exec " + cli_path + " ls " + quoted(holding_vault) + " --json < " +
                  quoted(password) + " > " + quoted(listing));
        std::ifstream in(listing);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        std::smatch found;
        if (!std::regex_search(text, found, std::regex(R"([0-9a-f]{8}-[0-9a-f-]{27})")))
            throw std::runtime_error("no file in the holding vault");
        return found.str();
    }
};

// Puts back what a timed command changed, untimed, and lets the disk settle.
void reset(const std::string& command) {
    (void)run(command);
    ::sync();
}

using Rows = std::map<std::string, std::vector<Measure>>;

void one_round(Workspace& ws, const std::string& holding_id, Rows& rows) {
    const auto timed = [&](const std::string& name, const std::string& command) {
        ::sync();
        rows[name].push_back(run(command));
    };
    const fs::path vault = ws.scratch / "vault";
    const fs::path out = ws.scratch / "out";
    const std::string fresh_vault =
        "rm -rf " + quoted(vault) + " && cp -r " + quoted(ws.empty_vault) + " " + quoted(vault);
    const std::string clean = "rm -rf " + quoted(vault) + " " + quoted(out);

    timed("ls empty", ws.cli("ls " + quoted(ws.empty_vault)));

    reset(fresh_vault);
    timed("add large", ws.cli("add " + quoted(vault) + " " + quoted(ws.large_file)));
    reset(clean);
    timed("cp large + sync",
          "cp " + quoted(ws.large_file) + " " + quoted(out) + " && sync -f " + quoted(out));
    reset(clean);
    timed("dd large oflag=direct", "dd if=" + quoted(ws.large_file) + " of=" + quoted(out) +
                                       " bs=1M oflag=direct status=none");
    reset(clean);
    if (ws.with_age) {
        timed("age -e large + sync", "age -e -i " + quoted(ws.age_key) + " -o " + quoted(out) +
                                         " " + quoted(ws.large_file) + " && sync -f " +
                                         quoted(out));
        reset(clean);
    }

    reset("mkdir -p " + quoted(out));
    timed("extract large",
          ws.cli("extract " + quoted(ws.holding_vault) + " " + holding_id + " " + quoted(out)));
    reset(clean);
    if (ws.with_age) {
        timed("age -d large + sync", "age -d -i " + quoted(ws.age_key) + " -o " + quoted(out) +
                                         " " + quoted(ws.large_age) + " && sync -f " + quoted(out));
        reset(clean);
    }

    for (const auto& [count, folder] : {std::pair{1000, ws.small_1k}, {10000, ws.small_10k}}) {
        const std::string n = std::to_string(count);
        reset(fresh_vault);
        timed("add " + n + " small", ws.cli("add " + quoted(vault) + operands_of(folder, count)));
        reset(clean);
        timed("cp -r " + n + " small + sync",
              "cp -r " + quoted(folder) + " " + quoted(out) + " && sync -f " + quoted(out));
        reset(clean);
    }

    const fs::path added = ws.scratch / "added.txt";
    timed("ls listed", ws.cli("ls " + quoted(ws.listed_vault)));
    timed("add one to listed", "exec " + ws.cli_path + " add " + quoted(ws.listed_vault) + " " +
                                   quoted(ws.one_file) + " < " + quoted(ws.password) + " > " +
                                   quoted(added));
    std::ifstream in(added);
    std::string id;
    std::getline(in, id, '\t');
    timed("rm one from listed", ws.cli("rm " + quoted(ws.listed_vault) + " " + id));
    timed("verify listed", ws.cli("verify " + quoted(ws.listed_vault)));
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Summary {
    double wall_ms = 0;
    double cpu_s = 0;
    double peak_mib = 0;
};

Summary summary_of(const std::vector<Measure>& runs) {
    std::vector<double> wall, cpu;
    double peak = 0;
    for (const Measure& m : runs) {
        wall.push_back(m.wall_ms);
        cpu.push_back(m.cpu_s);
        peak = std::max(peak, m.peak_mib);
    }
    return {median(wall), median(cpu), peak};
}

void print_table(const Workspace& ws, const Rows& rows, std::size_t rounds) {
    std::map<std::string, Summary> s;
    for (const auto& [name, runs] : rows)
        s[name] = summary_of(runs);
    const double unlock = s["ls empty"].wall_ms;
    const auto has = [&](const std::string& name) { return rows.count(name) != 0; };
    std::printf(
        "\nMedians of %zu interleaved rounds; large file %llu MiB, large vault %llu files.\n"
        "Ratios are times (product / reference) except the large-file rows, which are\n"
        "throughputs (product / reference). 'net' leaves out one unlock (an empty "
        "vault's ls, %.0f ms).\n\n",
        rounds, static_cast<unsigned long long>(ws.large_size >> 20),
        static_cast<unsigned long long>(ws.listed), unlock);
    std::printf("| %-26s | %9s | %7s | %8s | %-24s | %7s | %7s |\n", "command", "median ms",
                "CPU s", "peak MiB", "against", "raw", "net");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", std::string(28, '-').c_str(),
                std::string(11, '-').c_str(), std::string(9, '-').c_str(),
                std::string(10, '-').c_str(), std::string(26, '-').c_str(),
                std::string(9, '-').c_str(), std::string(9, '-').c_str());
    const auto line = [&](const std::string& name, const std::string& against, bool throughput) {
        const Summary& row = s[name];
        if (against.empty() || !has(against)) {
            std::printf("| %-26s | %9.0f | %7.2f | %8.1f | %-24s | %7s | %7s |\n", name.c_str(),
                        row.wall_ms, row.cpu_s, row.peak_mib,
                        against.empty() ? "" : (against + " (absent)").c_str(), "", "");
            return;
        }
        const double reference = s[against].wall_ms;
        const double net = std::max(row.wall_ms - unlock, 1.0);
        const double raw_ratio = throughput ? reference / row.wall_ms : row.wall_ms / reference;
        const double net_ratio = throughput ? reference / net : net / reference;
        std::printf("| %-26s | %9.0f | %7.2f | %8.1f | %-24s | %6.2fx | %6.2fx |\n", name.c_str(),
                    row.wall_ms, row.cpu_s, row.peak_mib, against.c_str(), raw_ratio, net_ratio);
    };
    line("ls empty", "", false);
    for (const char* reference : {"cp large + sync", "dd large oflag=direct"})
        line("add large", reference, true);
    if (ws.age_asked)
        line("add large", "age -e large + sync", true);
    line("extract large", "cp large + sync", true);
    if (ws.age_asked)
        line("extract large", "age -d large + sync", true);
    for (const char* reference :
         {"cp large + sync", "dd large oflag=direct", "age -e large + sync", "age -d large + sync"})
        if (has(reference))
            line(reference, "", false);
    line("add 1000 small", "cp -r 1000 small + sync", false);
    line("cp -r 1000 small + sync", "", false);
    line("add 10000 small", "cp -r 10000 small + sync", false);
    line("cp -r 10000 small + sync", "", false);
    // Against an empty vault's ls, the raw ratio is the one that counts.
    for (const char* name :
         {"ls listed", "add one to listed", "rm one from listed", "verify listed"})
        line(name, "ls empty", false);
    if (!ws.age_asked)
        std::printf("\nThe age rows are off (set FERROLUME_BENCH_AGE to add them).\n");
    else if (!ws.with_age)
        std::printf("\nage is not installed: its rows are left out.\n");
}

}  // namespace
}  // namespace ferrolume

int main() {
    using namespace ferrolume;
    Workspace ws;
    const std::string holding_id = ws.holding_id();
    const std::uint64_t rounds = env_number("FERROLUME_BENCH_ROUNDS", ws.quick ? 3 : 5);
    Rows rows;
    for (std::uint64_t round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "Round %llu of %llu\n", static_cast<unsigned long long>(round + 1),
                     static_cast<unsigned long long>(rounds));
        one_round(ws, holding_id, rows);
    }
    print_table(ws, rows, rounds);
    return 0;
}
