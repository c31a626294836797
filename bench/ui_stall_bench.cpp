// How long the window's thread stops answering during a long vault
// operation: a 10 ms timer ticks on it while a file is imported, exported
// and a vault unlocked, and the longest gap between two ticks is the stall.
// Each operation runs twice: as the window ran it before, on its own thread
// ("sync"), and through the job runner with its progress dialog ("job").
// Prints one line "max_stall_ms=N" per run.
//
// Runs offscreen: ./ui_stall_bench   (FERROLUME_STALL_MB sets the file size,
// 1024 by default; the unlock uses the program's default key derivation.)

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "storage/vault_manager.h"
#include "ui/components/job_progress_dialogs.h"
#include "ui/jobs/job_runner.h"
#include "ui/jobs/vault_operations.h"
#include "utils/uuid.h"

using namespace ferrolume;
namespace fs = std::filesystem;

namespace {

constexpr int TICK_MS = 10;
constexpr const char* PASSWORD = "contraseña de la prueba de bloqueo";

std::uint64_t file_megabytes() {
    const char* text = std::getenv("FERROLUME_STALL_MB");
    return text != nullptr ? std::strtoull(text, nullptr, 10) : 1024;
}

// The longest gap between ticks of a 10 ms timer while it runs.
class StallMeter {
  public:
    StallMeter() {
        timer_.setInterval(TICK_MS);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    qint64 longest_ms() const { return longest_; }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

void spin_events(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Scratch {
    fs::path root = fs::temp_directory_path() / ("ferrolume-stall-" + uuid4());
    Scratch() { fs::create_directories(root); }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

fs::path write_source(const fs::path& folder, std::uint64_t megabytes) {
    const fs::path path = folder / "grande.bin";
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 31 % 251);
    for (std::uint64_t i = 0; i < megabytes; ++i)
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    return path;
}

// Runs `operation` as the window did before (on its own thread) or as a job,
// and reports the longest stall of the window's thread.
qint64 measure(bool as_job, VaultManager& vault, const std::function<void(JobControl&)>& work) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    StallMeter meter;
    spin_events(100);
    if (as_job) {
        JobRunner runner;
        new JobProgressDialogs(&runner);
        bool finished = false;
        runner.start(
            &vault, QStringLiteral("Midiendo"), work, [&](std::exception_ptr) { finished = true; },
            &window);
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } else {
        JobControl control;
        work(control);
    }
    spin_events(100);
    return meter.longest_ms();
}

void report(benchmark::State& state, const char* operation, bool as_job, qint64 stall) {
    state.counters["max_stall_ms"] = static_cast<double>(stall);
    std::printf("%s %s: max_stall_ms=%lld\n", operation, as_job ? "job" : "sync",
                static_cast<long long>(stall));
    std::fflush(stdout);
}

// A new vault (the program's default key derivation) and a large file.
struct VaultWithSource {
    Scratch scratch;
    fs::path source = write_source(scratch.root, file_megabytes());
    std::unique_ptr<VaultManager> vault = VaultManager::create_new_vault(
        scratch.root / "vault", "Medida", SecretText::copy_of(PASSWORD));
};

void BM_import(benchmark::State& state) {
    const bool as_job = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        VaultWithSource setup;
        state.ResumeTiming();
        const qint64 stall = measure(as_job, *setup.vault, [&](JobControl& control) {
            ImportOutcome outcome;
            import_files_job(*setup.vault, {setup.source}, false, control, outcome);
        });
        report(state, "import", as_job, stall);
    }
}

void BM_export(benchmark::State& state) {
    const bool as_job = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        VaultWithSource setup;
        const FileEntry entry = setup.vault->import_file(setup.source);
        fs::remove(setup.source);
        state.ResumeTiming();
        const qint64 stall = measure(as_job, *setup.vault, [&](JobControl& control) {
            ExportOutcome outcome;
            export_files_job(*setup.vault, {{entry, false}}, setup.scratch.root / "out", control,
                             outcome);
        });
        report(state, "export", as_job, stall);
    }
}

void BM_unlock(benchmark::State& state) {
    const bool as_job = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        Scratch scratch;
        VaultManager::create_new_vault(scratch.root / "vault", "Medida",
                                       SecretText::copy_of(PASSWORD));
        VaultManager vault(scratch.root / "vault");
        state.ResumeTiming();
        const qint64 stall = measure(
            as_job, vault, [&](JobControl&) { vault.unlock(SecretText::copy_of(PASSWORD)); });
        report(state, "unlock", as_job, stall);
    }
}

// The same meter with nothing running: what the machine's own scheduling
// costs, to read the figures above against.
void BM_idle(benchmark::State& state) {
    for (auto _ : state) {
        StallMeter meter;
        spin_events(3000);
        report(state, "idle", false, meter.longest_ms());
    }
}

BENCHMARK(BM_idle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_import)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_export)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_unlock)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
