// Throughput and peak memory of importing and exporting a 1 GiB file, next to
// `dd bs=1M conv=fsync` copying the same file on the same disk. Run by hand:
//   vault_io_bench [--benchmark_filter=...]
// The files live in a fresh folder under the system's temporary folder and
// are removed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "storage/vault_manager.h"
#include "utils/secure_random.h"
#include "utils/uuid.h"
#include "varied_file.h"

namespace ferrolume {
namespace {

constexpr std::uint64_t FILE_SIZE = std::uint64_t{1} << 30;
constexpr const char* PASSWORD = "benchmark-password";

// The peak of each operation alone is taken from VmHWM after resetting it
// (Linux: "5" into clear_refs) once the vault is unlocked: the process's own
// peak (ru_maxrss) would include the 64 MiB Argon2id derivation.
void reset_peak_rss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double operation_peak_rss_mib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;  // kB
    }
    return -1;
}

// One workspace for the whole run: a 1 GiB source and an unlocked vault.
struct Workspace {
    std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("ferrolume-bench-" + uuid4());
    std::filesystem::path source = root / "source.bin";
    std::unique_ptr<VaultManager> vault;
    std::string imported_id;

    Workspace() {
        std::filesystem::create_directories(root);
        bench::write_varied_file(source, FILE_SIZE);
        // Nothing of the source may still be written back while dd is timed.
        ::sync();
        vault = VaultManager::create_new_vault(root / "vault", "Benchmark",
                                               SecretText::copy_of(PASSWORD));
    }
    ~Workspace() {
        vault.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

Workspace& workspace() {
    static Workspace instance;
    return instance;
}

void report(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FILE_SIZE));
    state.counters["op_peak_rss_MiB"] = operation_peak_rss_mib();
}

void BM_DdCopy(benchmark::State& state) {
    Workspace& ws = workspace();
    const std::string command = "dd if='" + ws.source.string() + "' of='" +
                                (ws.root / "dd_copy.bin").string() +
                                "' bs=1M conv=fsync status=none";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("dd failed");
    }
    std::filesystem::remove(ws.root / "dd_copy.bin");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FILE_SIZE));
}

void BM_ImportFile(benchmark::State& state) {
    Workspace& ws = workspace();
    reset_peak_rss();  // after the workspace's key derivation
    for (auto _ : state) {
        const FileEntry entry = ws.vault->import_file(ws.source);
        state.PauseTiming();
        if (!ws.imported_id.empty())
            ws.vault->delete_file(ws.imported_id);
        ws.imported_id = entry.id;
        state.ResumeTiming();
    }
    report(state);
}

void BM_ExportFile(benchmark::State& state) {
    Workspace& ws = workspace();
    if (ws.imported_id.empty())
        ws.imported_id = ws.vault->import_file(ws.source).id;
    reset_peak_rss();
    for (auto _ : state) {
        ws.vault->export_file(ws.imported_id, ws.root / "export");
    }
    report(state);
}

// The verifying pass alone (the first half of an export).
void BM_VerifyFile(benchmark::State& state) {
    Workspace& ws = workspace();
    if (ws.imported_id.empty())
        ws.imported_id = ws.vault->import_file(ws.source).id;
    reset_peak_rss();
    for (auto _ : state) {
        ws.vault->verify_file(ws.imported_id);
    }
    report(state);
}

// dd first, so its figure is taken with the same warm source as the others.
BENCHMARK(BM_DdCopy)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFile)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyFile)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportFile)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ferrolume
