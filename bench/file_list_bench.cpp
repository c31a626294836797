// The vault's file list at 10,000 entries: building and first painting the
// list, and one search keystroke (filter, relayout, repaint of what shows).
// Runs offscreen: ./file_list_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "storage/models.h"
#include "ui/theme.h"
#include "ui/views/file_list_model.h"
#include "ui/views/file_list_view.h"
#include "ui/views/file_row_delegate.h"

using namespace ferrolume;

namespace {

constexpr int FILE_COUNT = 10'000;

// Builds the same entries on every run, so results can be compared. Stems cycle with i and
// extensions change every third entry, which mixes the pairs: i = 10 takes stem 2 and extension 3,
// giving "factura_10.txt" with size 11,000.
std::vector<FileEntry> synthetic_entries(int count) {
    static const std::array<const char*, 8> stems{
        "informe",  "foto_vacaciones", "factura", "notas",
        "contrato", "Presupuesto",     "cancion", "video"};
    static const std::array<const char*, 8> extensions{".pdf",  ".jpg", ".xlsx", ".txt",
                                                       ".docx", ".csv", ".mp3",  ".mp4"};
    std::vector<FileEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        FileEntry entry;
        // The offset keeps the last group at twelve digits, as in a UUID, and makes ids unique.
        entry.id = "00000000-0000-4000-8000-" + std::to_string(100000000000LL + i);
        entry.original_name = std::string(stems[i % stems.size()]) + "_" + std::to_string(i) +
                              extensions[(i / 3) % extensions.size()];
        entry.original_size = 1000LL * (i + 1);
        entry.encrypted_size = entry.original_size + 28;
        entry.added_at = "2026-03-14T15:09:26.535897+00:00";
        entries.push_back(entry);
    }
    return entries;
}

// The list as the vault view builds it, inside a window of the usual size.
struct FileListScreen {
    // Parent of the model, delegate and list, which are plain pointers because the window deletes
    // them when the screen is destroyed.
    QWidget window;
    FileListModel* model;
    FileRowDelegate* delegate;
    QListView* list;
    QImage canvas;

    FileListScreen() {
        window.resize(1100, 700);
        auto* layout = new QVBoxLayout(&window);
        model = new FileListModel(&window);
        delegate = new FileRowDelegate(&window);
        list = make_file_list_view(&window, model, delegate);
        layout->addWidget(list);
        window.show();
        // Lets the layout give the viewport its real size before the canvas is made to match it.
        QApplication::processEvents();
        canvas = QImage(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }

    // Lays the rows out and paints what is on screen, as the next frame would.
    void paint() {
        // Forces the layout now; Qt would otherwise put it off to a later turn of the event loop,
        // outside the timing.
        list->doItemsLayout();
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        list->viewport()->render(&painter);
    }
};

void BM_BuildFileList(benchmark::State& state) {
    const std::vector<FileEntry> entries = synthetic_entries(FILE_COUNT);
    // The window is created and destroyed inside the loop, so both are part of the time;
    // generating the entries is not.
    for (auto _ : state) {
        FileListScreen screen;
        screen.model->set_files(entries);
        screen.paint();
        benchmark::DoNotOptimize(screen.canvas.bits());
    }
}
BENCHMARK(BM_BuildFileList)->Unit(benchmark::kMillisecond);

// One keystroke: the query goes from `before` to `after` and the list repaints.
void keystroke(benchmark::State& state, const QString& before, const QString& after) {
    FileListScreen screen;
    screen.model->set_files(synthetic_entries(FILE_COUNT));
    screen.model->set_query(before);
    screen.paint();
    // Alternates between the two queries so that every pass changes the text and filters again.
    // The reported time is therefore a mix of narrowing and widening.
    bool forward = true;
    for (auto _ : state) {
        screen.model->set_query(forward ? after : before);
        screen.paint();
        forward = !forward;
        benchmark::DoNotOptimize(screen.canvas.bits());
    }
    state.counters["rows_after"] = screen.model->rowCount();
}

void BM_Keystroke_FirstLetter(benchmark::State& state) {
    keystroke(state, QString(), QStringLiteral("f"));  // 10,000 <-> most rows
}
// 1,250 names begin with "factura" (i % 8 == 2), and 139 of those with "factura_9": 2 of two
// digits, 12 of three and 125 of four.
void BM_Keystroke_Narrowing(benchmark::State& state) {
    keystroke(state, QStringLiteral("factura"), QStringLiteral("factura_9"));
}
// Both queries fit one name, "informe_9992.xlsx", since 9992 is the only multiple of 8 from 9990
// to 9999. The row stays while the query changes.
void BM_Keystroke_SingleMatch(benchmark::State& state) {
    keystroke(state, QStringLiteral("informe_999"), QStringLiteral("informe_9992"));
}
// No generated name contains a "z", so the list is empty before and after, leaving the filter's
// pass over the names and an empty repaint.
void BM_Keystroke_NoMatch(benchmark::State& state) {
    keystroke(state, QStringLiteral("zz"), QStringLiteral("zzz"));
}
BENCHMARK(BM_Keystroke_FirstLetter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke_Narrowing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke_SingleMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke_NoMatch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed. A value
    // already set by the user is kept, so the list can be run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    Theme::install_font_substitutions();
    // QApplication has already taken Qt's own options out of argv, and this takes the benchmark
    // flags. Whatever is left is unknown and ends the program with 1 before anything is timed.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
