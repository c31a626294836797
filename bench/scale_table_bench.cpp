// How the command-line program and the core scale, as ratios to what the
// machine itself needs, printed as one table at the end of the run:
//   ls of a vault listing 50,000 files          / ls of an empty vault
//   add of one file to that vault               / ls of an empty vault
//   add of 1,000 files of 4 KiB in one command  / ls of an empty vault
//                                               / cp -r + sync of the same files
//   import of a large file                      / dd bs=1M conv=fsync of it
//   export of that file                         / dd bs=1M conv=fsync of it
// Each benchmark runs once per round and the rounds are interleaved, so a
// change in the machine's load touches every row alike; the table uses the
// median of the rounds. Vaults get the default key-derivation costs, as a
// user's do, so an empty ls is mostly the derivation. Run by hand:
//   scale_table_bench [--benchmark_filter=...]
// Environment: FERROLUME_BENCH_ROUNDS (default 5), FERROLUME_BENCH_IO_MIB (size
// of the large file, default 1024), FERROLUME_BENCH_LISTED (default 50000).
// Everything lives in a fresh folder under the system's temporary folder and
// is removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "crypto/cipher.h"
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
constexpr int SMALL_FILES = 1000;
constexpr std::size_t SMALL_FILE_SIZE = 4096;

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

void run_or_fail(benchmark::State& state, const std::string& command) {
    if (std::system(command.c_str()) != 0)
        state.SkipWithError(("failed: " + command).c_str());
}

void sync_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A manifest listing `count` files with fields as long as real ones; the
// payloads need not exist, as neither ls nor add reads them. The object is
// built by appending, so that setting up costs the same with any writer.
std::vector<FileEntry> listed_entries(std::uint64_t count) {
    std::vector<FileEntry> entries;
    entries.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        FileEntry entry;
        entry.id = uuid4();
        entry.original_name = "documento-" + std::to_string(i) + ".pdf";
        entry.original_size = static_cast<std::int64_t>(100000 + i);
        entry.encrypted_size = entry.original_size + 28;
        entry.sha256 = std::string(64, 'a');
        entry.added_at = "2026-01-01T00:00:00.000000+00:00";
        entry.mime_type = "application/pdf";
        entries.push_back(std::move(entry));
    }
    return entries;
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

struct Workspace {
    fs::path root = fs::temp_directory_path() / ("ferrolume-bench-" + uuid4());
    fs::path password = root / "password.txt";
    fs::path empty_vault = root / "empty";
    fs::path listed_vault = root / "listed";
    // The same count of files, each with its payload and its entry record,
    // and a current index: what a vault written since records looks like.
    fs::path recorded_vault = root / "recorded";
    fs::path one_file = root / "nota.txt";
    fs::path small_files = root / "small";
    fs::path large_file = root / "large.bin";
    std::uint64_t large_size = env_number("FERROLUME_BENCH_IO_MIB", 1024) << 20;
    std::unique_ptr<VaultManager> io_vault;
    std::string exported_id;
    int scratch = 0;

    Workspace() {
        fs::create_directories(root);
        std::ofstream(password) << PASSWORD << '\n';
        std::ofstream(one_file) << std::string(1024, 'x');
        fs::create_directories(small_files);
        for (int i = 0; i < SMALL_FILES; ++i) {
            const Bytes content = secure_random_bytes(SMALL_FILE_SIZE);
            std::ofstream(small_files / ("f" + std::to_string(i) + ".bin"), std::ios::binary)
                .write(reinterpret_cast<const char*>(content.data()),
                       static_cast<std::streamsize>(content.size()));
        }
        write_large_file();
        VaultManager::create_new_vault(empty_vault, "Benchmark", SecretText::copy_of(PASSWORD));
        auto listed = VaultManager::create_new_vault(listed_vault, "Benchmark",
                                                     SecretText::copy_of(PASSWORD));
        const std::vector<FileEntry> entries =
            listed_entries(env_number("FERROLUME_BENCH_LISTED", 50000));
        write_index(*listed, entries);
        auto recorded = VaultManager::create_new_vault(recorded_vault, "Benchmark",
                                                       SecretText::copy_of(PASSWORD));
        write_index(*recorded, entries);
        write_records_and_payloads(*recorded, entries);
        io_vault =
            VaultManager::create_new_vault(root / "io", "Benchmark", SecretText::copy_of(PASSWORD));
        ::sync();  // nothing of the set-up is still being written back while timing
    }
    ~Workspace() {
        io_vault.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    static void write_index(VaultManager& vault, const std::vector<FileEntry>& entries) {
        const std::string vault_id = vault.vault_id().value();
        atomic_write_bytes(vault.manifest_file(),
                           encrypt_aes_gcm(*VaultManagerTestAccess::dek(vault),
                                           as_bytes(manifest_text(entries, vault_id)),
                                           as_bytes("MANIFEST:" + vault_id)));
    }

    // Payloads of the right size only: ls never opens them.
    static void write_records_and_payloads(VaultManager& vault,
                                           const std::vector<FileEntry>& entries) {
        const std::string vault_id = vault.vault_id().value();
        const fs::path data = vault.data_dir();
        for (const FileEntry& entry : entries) {
            const Bytes record =
                seal_entry_record(entry, *VaultManagerTestAccess::dek(vault), vault_id);
            std::ofstream(entry_record_path_for(data, entry.id), std::ios::binary)
                .write(reinterpret_cast<const char*>(record.data()),
                       static_cast<std::streamsize>(record.size()));
            std::ofstream(data / (entry.id + ".dat"), std::ios::binary)
                << std::string(static_cast<std::size_t>(entry.encrypted_size), '\0');
        }
    }

    void write_large_file() const {
        bench::write_varied_file(large_file, large_size);
        sync_file(large_file);
    }

    std::string cli(const std::string& arguments) const {
        return std::string(FERROLUME_CLI_PATH) + " " + arguments + " < " + quoted(password) +
               " > /dev/null";
    }

    fs::path fresh_path(const char* stem) { return root / (stem + std::to_string(++scratch)); }
};

Workspace& workspace() {
    static Workspace instance;
    return instance;
}

void BM_LsEmptyVault(benchmark::State& state) {
    Workspace& ws = workspace();
    for (auto _ : state)
        run_or_fail(state, ws.cli("ls " + quoted(ws.empty_vault)));
}

void BM_LsListedVault(benchmark::State& state) {
    Workspace& ws = workspace();
    for (auto _ : state)
        run_or_fail(state, ws.cli("ls " + quoted(ws.listed_vault)));
}

void BM_AddOneToListedVault(benchmark::State& state) {
    Workspace& ws = workspace();
    for (auto _ : state)
        run_or_fail(state, ws.cli("add " + quoted(ws.listed_vault) + " " + quoted(ws.one_file)));
}

void BM_LsRecordedVault(benchmark::State& state) {
    Workspace& ws = workspace();
    for (auto _ : state)
        run_or_fail(state, ws.cli("ls " + quoted(ws.recorded_vault)));
}

void BM_AddOneToRecordedVault(benchmark::State& state) {
    Workspace& ws = workspace();
    for (auto _ : state)
        run_or_fail(state, ws.cli("add " + quoted(ws.recorded_vault) + " " + quoted(ws.one_file)));
}

std::string small_file_operands(const Workspace& ws) {
    std::string operands;
    for (int i = 0; i < SMALL_FILES; ++i)
        operands += " " + quoted(ws.small_files / ("f" + std::to_string(i) + ".bin"));
    return operands;
}

void BM_AddThousandSmallFiles(benchmark::State& state) {
    Workspace& ws = workspace();
    const std::string operands = small_file_operands(ws);
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path vault = ws.fresh_path("vault");
        fs::copy(ws.empty_vault, vault, fs::copy_options::recursive);
        ::sync();
        state.ResumeTiming();
        run_or_fail(state, ws.cli("add " + quoted(vault) + operands));
        state.PauseTiming();
        fs::remove_all(vault);
        state.ResumeTiming();
    }
}

void BM_CopyThousandSmallFilesAndSync(benchmark::State& state) {
    Workspace& ws = workspace();
    for (auto _ : state) {
        const fs::path copy = ws.fresh_path("copy");
        run_or_fail(state, "cp -r " + quoted(ws.small_files) + " " + quoted(copy) + " && sync");
        state.PauseTiming();
        fs::remove_all(copy);
        state.ResumeTiming();
    }
}

void BM_DdLargeFile(benchmark::State& state) {
    Workspace& ws = workspace();
    const fs::path copy = ws.root / "dd_copy.bin";
    for (auto _ : state) {
        run_or_fail(state, "dd if=" + quoted(ws.large_file) + " of=" + quoted(copy) +
                               " bs=1M conv=fsync status=none");
        state.PauseTiming();
        fs::remove(copy);
        ::sync();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ws.large_size));
}

void BM_ImportLargeFile(benchmark::State& state) {
    Workspace& ws = workspace();
    for (auto _ : state) {
        const FileEntry entry = ws.io_vault->import_file(ws.large_file);
        state.PauseTiming();
        if (!ws.exported_id.empty())
            ws.io_vault->delete_file(ws.exported_id);
        ws.exported_id = entry.id;
        ::sync();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ws.large_size));
}

void BM_ExportLargeFile(benchmark::State& state) {
    Workspace& ws = workspace();
    if (ws.exported_id.empty())
        ws.exported_id = ws.io_vault->import_file(ws.large_file).id;
    for (auto _ : state) {
        const fs::path written = ws.io_vault->export_file(ws.exported_id, ws.root / "export");
        state.PauseTiming();
        fs::remove(written);
        ::sync();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ws.large_size));
}

#define ONCE_PER_ROUND(name) \
    BENCHMARK(name)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond)
ONCE_PER_ROUND(BM_LsEmptyVault);
ONCE_PER_ROUND(BM_LsListedVault);
ONCE_PER_ROUND(BM_AddOneToListedVault);
ONCE_PER_ROUND(BM_LsRecordedVault);
ONCE_PER_ROUND(BM_AddOneToRecordedVault);
ONCE_PER_ROUND(BM_AddThousandSmallFiles);
ONCE_PER_ROUND(BM_CopyThousandSmallFilesAndSync);
ONCE_PER_ROUND(BM_DdLargeFile);
ONCE_PER_ROUND(BM_ImportLargeFile);
ONCE_PER_ROUND(BM_ExportLargeFile);

// Keeps every round's time (ms) of every benchmark while printing as usual.
class RoundCollector : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred)
                times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        }
    }
    std::map<std::string, std::vector<double>> times;
};

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void print_table(const std::map<std::string, std::vector<double>>& times) {
    const auto m = [&](const char* name) {
        const auto it = times.find(name);
        return it == times.end() ? 0.0 : median(it->second);
    };
    const auto row = [](const char* work, double numerator, double denominator, const char* of) {
        if (numerator <= 0 || denominator <= 0) {
            std::printf("| %-44s | %10s | %-32s |\n", work, "-", of);
            return;
        }
        std::printf("| %-44s | %9.2fx | %-32s |\n", work, numerator / denominator, of);
    };
    const double io_mib = static_cast<double>(workspace().large_size >> 20);
    std::printf(
        "\nMedians of %zu interleaved rounds (ms): ls empty %.0f, ls listed %.0f, "
        "add one %.0f, ls recorded %.0f, add one recorded %.0f, add 1000 %.0f, cp -r + sync %.0f, "
        "dd %.0f, import %.0f, "
        "export %.0f; large file %.0f MiB\n",
        times.empty() ? 0 : times.begin()->second.size(), m("BM_LsEmptyVault"),
        m("BM_LsListedVault"), m("BM_AddOneToListedVault"), m("BM_LsRecordedVault"),
        m("BM_AddOneToRecordedVault"), m("BM_AddThousandSmallFiles"),
        m("BM_CopyThousandSmallFilesAndSync"), m("BM_DdLargeFile"), m("BM_ImportLargeFile"),
        m("BM_ExportLargeFile"), io_mib);
    std::printf("| %-44s | %10s | %-32s |\n", "work", "ratio", "of");
    row("ls of the listed vault", m("BM_LsListedVault"), m("BM_LsEmptyVault"),
        "an empty vault's ls (time)");
    row("add one file to the listed vault", m("BM_AddOneToListedVault"), m("BM_LsEmptyVault"),
        "an empty vault's ls (time)");
    row("ls of the listed vault with entry records", m("BM_LsRecordedVault"), m("BM_LsEmptyVault"),
        "an empty vault's ls (time)");
    row("add one file to it", m("BM_AddOneToRecordedVault"), m("BM_LsEmptyVault"),
        "an empty vault's ls (time)");
    row("add 1,000 x 4 KiB in one command", m("BM_AddThousandSmallFiles"), m("BM_LsEmptyVault"),
        "an empty vault's ls (time)");
    row("add 1,000 x 4 KiB in one command", m("BM_AddThousandSmallFiles"),
        m("BM_CopyThousandSmallFilesAndSync"), "cp -r + sync (time)");
    row("import of the large file", m("BM_DdLargeFile"), m("BM_ImportLargeFile"),
        "dd conv=fsync (throughput)");
    row("export of the large file", m("BM_DdLargeFile"), m("BM_ExportLargeFile"),
        "dd conv=fsync (throughput)");
}

}  // namespace
}  // namespace ferrolume

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ferrolume::RoundCollector collector;
    const std::uint64_t rounds = ferrolume::env_number("FERROLUME_BENCH_ROUNDS", 5);
    for (std::uint64_t round = 0; round < rounds; ++round)
        benchmark::RunSpecifiedBenchmarks(&collector);
    ferrolume::print_table(collector.times);
    benchmark::Shutdown();
    return 0;
}
