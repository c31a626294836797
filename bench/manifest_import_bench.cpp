// Time to import one small file into vaults that already list 0, 1,000 and
// 10,000 files: what each change to the manifest costs as the vault grows.
// Run by hand:
//   manifest_import_bench [--benchmark_filter=...]
// The vaults live in a fresh folder under the system's temporary folder and
// are removed at the end.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "crypto/cipher.h"
#include "storage/atomic_write.h"
#include "storage/vault_manager.h"
#include "storage/vault_manager_test_access.h"
#include "utils/json_text.h"
#include "utils/uuid.h"

namespace ferrolume {
namespace {

constexpr const char* PASSWORD = "benchmark-password";

// A manifest listing `count` files, each with fields as long as real ones.
std::string manifest_with(std::int64_t count, const std::string& vault_id) {
    VaultManifest manifest;
    manifest.vault_id = vault_id;
    manifest.vault_name = "Benchmark";
    manifest.created_at = manifest.updated_at = "2026-01-01T00:00:00.000000+00:00";
    for (std::int64_t i = 0; i < count; ++i) {
        FileEntry entry;
        entry.id = uuid4();
        entry.original_name = "documento-" + std::to_string(i) + ".pdf";
        entry.original_size = 100000 + i;
        entry.encrypted_size = entry.original_size + 28;
        entry.sha256 = std::string(64, 'a');
        entry.added_at = "2026-01-01T00:00:00.000000+00:00";
        entry.mime_type = "application/pdf";
        manifest.files.insert_or_assign(entry.id, entry);
    }
    return manifest.to_json_line();
}

struct Workspace {
    std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("ferrolume-bench-" + uuid4());
    std::filesystem::path source = root / "nota.txt";
    std::unique_ptr<VaultManager> vault;

    explicit Workspace(std::int64_t entries) {
        std::filesystem::create_directories(root);
        std::ofstream(source, std::ios::binary) << std::string(1024, 'x');
        vault = VaultManager::create_new_vault(root / "vault", "Benchmark",
                                               SecretText::copy_of(PASSWORD));
        // The listed payloads need not exist: importing never reads them.
        const std::string vault_id = vault->vault_id().value();
        const std::string plaintext = manifest_with(entries, vault_id);
        atomic_write_bytes(vault->manifest_file(),
                           encrypt_aes_gcm(*VaultManagerTestAccess::dek(*vault),
                                           as_bytes(plaintext), as_bytes("MANIFEST:" + vault_id)));
        vault->unlock(SecretText::copy_of(PASSWORD));
    }
    ~Workspace() {
        vault.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

void BM_ImportOneSmallFile(benchmark::State& state) {
    Workspace workspace(state.range(0));
    for (auto _ : state) {
        const FileEntry entry = workspace.vault->import_file(workspace.source);
        state.PauseTiming();
        workspace.vault->delete_file(entry.id);  // back to the same size
        state.ResumeTiming();
    }
    state.counters["entries"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_ImportOneSmallFile)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace ferrolume
