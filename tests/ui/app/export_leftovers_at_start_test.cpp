// At start-up the window sweeps the folders last extracted into of the
// temporaries that a killed extraction left there (plaintext), without
// touching anything else and without holding up the window.
#include <unistd.h>

#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "storage/app_config.h"
#include "storage/export_temporaries.h"
#include "ui/app.h"

namespace fs = std::filesystem;
using namespace ferrolume;

namespace {

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

class ExportLeftoversAtStartTest : public QObject {
    Q_OBJECT

  private slots:
    void start_up_removes_old_temporaries_of_remembered_folders() {
        // The process id in the name keeps test runs going on at the same time out of each other's
        // folder.
        const fs::path root =
            fs::temp_directory_path() / ("ferrolume-ui-barrido-" + std::to_string(::getpid()));
        // An earlier process may have had the same id and left files here.
        fs::remove_all(root);
        const fs::path exported = root / "exportado";
        fs::create_directories(exported);
        // Both names come from the function that names extraction temporaries, so only age tells
        // them apart; `unrelated` merely ends in `.tmp`.
        const fs::path old_leftover = export_temp_path_for(exported / "informe.pdf");
        const fs::path young_leftover = export_temp_path_for(exported / "notas.txt");
        const fs::path unrelated = exported / "informe.pdf.tmp";
        for (const fs::path& path : {old_leftover, young_leftover, unrelated})
            write_text(path, "texto en claro");
        // An hour back makes a file old enough to sweep, while `young_leftover` keeps the time of
        // its writing and must stay.
        const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
        fs::last_write_time(old_leftover, long_ago);
        // Aged like the leftover, so that its name alone can spare it.
        fs::last_write_time(unrelated, long_ago);
        {
            // Saved to disk before the window below reads the same folder.
            AppConfig config(root / "config");
            config.remember_export_folder(exported);
            config.save();
        }

        {
            FerrolumeApp app(root / "config");
            // The sweep need not be over when the constructor returns, so this polls for up to ten
            // seconds.
            QTRY_VERIFY_WITH_TIMEOUT(!fs::exists(old_leftover), 10000);
        }
        QVERIFY(fs::exists(young_leftover));
        QVERIFY(fs::exists(unrelated));
        fs::remove_all(root);
    }
};

QTEST_MAIN(ExportLeftoversAtStartTest)
#include "export_leftovers_at_start_test.moc"
