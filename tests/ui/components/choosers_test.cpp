// The chooser seam: a scripted fake replaces the native choosers and null
// brings the native ones back. Each purpose opens where it was last used
// (also after a restart), else in the home folder, never in the working
// folder; the native chooser opens there with columns wide enough to read.
#include "ui/components/choosers.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <map>

#include "storage/app_config.h"
#include "ui/components/config_chooser_memory.h"
#include "ui/support/fake_choosers.h"

using namespace ferrolume;

namespace {

// Remembers in memory only, for the duration of one case.
class ScopedMemory : public ChooserMemory {
  public:
    // Becomes the memory used by the whole process. The destructor sets null and doesn't bring
    // back an earlier memory, so two of these must not be nested.
    ScopedMemory() { set_chooser_memory(this); }
    ~ScopedMemory() override { set_chooser_memory(nullptr); }
    // Nothing stored gives nullopt and not an empty text, which lets the caller tell "never used"
    // from a folder.
    std::optional<QString> last_folder(ChooserPurpose purpose) const override {
        const auto found = folders.find(purpose);
        return found == folders.end() ? std::nullopt : std::optional<QString>(found->second);
    }
    void remember(ChooserPurpose purpose, const QString& folder) override {
        folders[purpose] = folder;
    }
    // Public so that a case can plant a folder before a chooser opens and look at what was stored
    // after it.
    std::map<ChooserPurpose, QString> folders;
};

}  // namespace

// The home and working folders are set once for all cases, while the chooser fake and the memory
// are local to each case and unregister themselves at its end.
class ChoosersTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir home_;
    QTemporaryDir elsewhere_;
    QString previous_cwd_;

  private slots:
    void initTestCase() {
        QVERIFY(home_.isValid() && elsewhere_.isValid());
        // QDir::homePath() follows HOME here, so home_.path() is the folder expected wherever a
        // case falls back to home.
        qputenv("HOME", home_.path().toLocal8Bit());
        // A working folder that is not home: choosers must not open here.
        previous_cwd_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere_.path()));
    }

    // Runs before the members are destroyed, so the process has left the temporary folder by the
    // time it is deleted.
    void cleanupTestCase() { QDir::setCurrent(previous_cwd_); }

    void fake_answers_in_order_then_cancels() {
        testing::ScopedFakeChoosers scoped;
        // Two answers for three questions: the first gives a folder, the second is a scripted
        // cancel, and the third finds the queue empty and must count as a cancel too.
        scoped->folder_answers = {QStringLiteral("/tmp/destino"), std::nullopt};
        scoped->file_answers = {{QStringLiteral("/tmp/a.txt"), QStringLiteral("/tmp/b.txt")}};

        QCOMPARE(&choosers(), static_cast<Choosers*>(&scoped.fake()));
        QCOMPARE(choosers().choose_folder(nullptr, "Carpeta", "/"),
                 std::optional<QString>("/tmp/destino"));
        QCOMPARE(choosers().choose_folder(nullptr, "Otra", "/"), std::optional<QString>());
        QCOMPARE(choosers().choose_folder(nullptr, "Sin guion", "/"), std::optional<QString>());
        QCOMPARE(choosers().choose_files(nullptr, "Archivos", "/"),
                 (QStringList{"/tmp/a.txt", "/tmp/b.txt"}));
        QCOMPARE(choosers().choose_files(nullptr, "Más", "/"), QStringList());
        // Titles are recorded for cancelled questions as well, so three calls leave three titles.
        QCOMPARE(scoped->folder_titles, (QStringList{"Carpeta", "Otra", "Sin guion"}));
        QCOMPARE(scoped->file_titles, (QStringList{"Archivos", "Más"}));
    }

    void null_restores_the_native_choosers() {
        Choosers* fake = nullptr;
        {
            testing::ScopedFakeChoosers scoped;
            fake = &scoped.fake();
            QCOMPARE(&choosers(), fake);
        }
        // Asks for the type instead of comparing with the saved address, since the fake no longer
        // exists and its address could be used again.
        QVERIFY(dynamic_cast<testing::FakeChoosers*>(&choosers()) == nullptr);
    }

    void start_folder_data() {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<bool>("expect_remembered");
        const QString existing = elsewhere_.path() + QStringLiteral("/Exportados");
        // Made inside elsewhere_, which is also the working folder. The last row below depends on
        // that.
        QDir().mkpath(existing);
        QTest::newRow("nothing remembered → home") << QString() << false;
        QTest::newRow("remembered and there → remembered") << existing << true;
        QTest::newRow("remembered but gone → home")
            << elsewhere_.path() + QStringLiteral("/Borrada") << false;
        // From the working folder this relative path would lead to the "Exportados" made above, so
        // it does exist. It must still be turned down, because where it leads depends on the
        // working folder.
        QTest::newRow("remembered as a relative path → home")
            << QStringLiteral("Exportados") << false;
    }

    void start_folder() {
        QFETCH(QString, remembered);
        QFETCH(bool, expect_remembered);
        ScopedMemory memory;
        if (!remembered.isNull())
            memory.folders[ChooserPurpose::export_folder] = remembered;
        testing::ScopedFakeChoosers scoped;
        (void)choose_folder(ChooserPurpose::export_folder, nullptr, QStringLiteral("Exportar"));
        QCOMPARE(scoped->start_folders.size(), 1);
        const QString start = scoped->start_folders.front();
        QCOMPARE(start, expect_remembered ? remembered : home_.path());
        // Home and the working folder differ, so this would catch a start in the working folder
        // whenever home is expected.
        QVERIFY(start != QDir::currentPath() || expect_remembered);
    }

    void each_purpose_remembers_its_own_last_folder() {
        ScopedMemory memory;
        testing::ScopedFakeChoosers scoped;
        const QString out = elsewhere_.path() + QStringLiteral("/salida");
        const QString docs = elsewhere_.path() + QStringLiteral("/docs");
        QDir().mkpath(out);
        QDir().mkpath(docs);
        // Folder and file questions have separate queues. The export takes the first answer here,
        // and the vault question, the second about a folder, is cancelled.
        scoped->folder_answers = {out, std::nullopt};
        scoped->file_answers = {{docs + QStringLiteral("/a.txt"), docs + QStringLiteral("/b.txt")}};

        (void)choose_folder(ChooserPurpose::export_folder, nullptr, QStringLiteral("Exportar"));
        (void)choose_files(ChooserPurpose::import_files, nullptr, QStringLiteral("Importar"));
        // A cancelled chooser changes nothing.
        (void)choose_folder(ChooserPurpose::vault_folder, nullptr, QStringLiteral("Baúl"));
        QCOMPARE(memory.folders[ChooserPurpose::export_folder], out);
        // The answer was two files; what is remembered is the folder that holds them.
        QCOMPARE(memory.folders[ChooserPurpose::import_files], docs);
        // Uses count() because operator[] would add an empty entry for the purpose being tested.
        QVERIFY(memory.folders.count(ChooserPurpose::vault_folder) == 0);

        (void)choose_folder(ChooserPurpose::export_folder, nullptr, QStringLiteral("Exportar"));
        (void)choose_files(ChooserPurpose::import_files, nullptr, QStringLiteral("Importar"));
        (void)choose_folder(ChooserPurpose::vault_folder, nullptr, QStringLiteral("Baúl"));
        // Folder and file questions share this list in the order asked. The first round fills
        // entries 0 to 2, so mid(3) is the second round: two remembered folders, and home for the
        // purpose that was cancelled.
        QCOMPARE(scoped->start_folders.mid(3), (QStringList{out, docs, home_.path()}));
    }

    void the_last_folders_survive_a_restart() {
        QTemporaryDir config_dir;
        const QString out = elsewhere_.path() + QStringLiteral("/guardado");
        QDir().mkpath(out);
        {
            AppConfig config(std::filesystem::path(config_dir.path().toStdString()));
            ConfigChooserMemory memory(config);
            testing::ScopedFakeChoosers scoped;
            scoped->folder_answers = {out};
            (void)choose_folder(ChooserPurpose::export_folder, nullptr, QStringLiteral("Exportar"));
        }
        // The inner block has destroyed its memory and then its config, so the global pointer must
        // not still lead to either.
        QVERIFY2(chooser_memory() == nullptr, "the memory outlived its configuration");
        AppConfig config(std::filesystem::path(config_dir.path().toStdString()));
        ConfigChooserMemory memory(config);
        QCOMPARE(chooser_start_folder(ChooserPurpose::export_folder), out);
        // A folder remembered for exports must not serve for imports, which start at home.
        QCOMPARE(chooser_start_folder(ChooserPurpose::import_files), home_.path());
    }

    void the_native_chooser_opens_there_with_readable_columns() {
        ScopedMemory memory;
        const QString start = elsewhere_.path() + QStringLiteral("/inicio");
        QDir().mkpath(start);
        memory.folders[ChooserPurpose::import_files] = start;
        QString shown_folder;
        int name_width = 0;
        QSize size;
        // No fake is set here, so choose_files() blocks in a real dialog. Only a timer running in
        // that dialog's own event loop can inspect and close it.
        auto* poll = new QTimer(qApp);
        poll->setInterval(20);
        connect(poll, &QTimer::timeout, [&, poll] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* chooser = qobject_cast<QFileDialog*>(widget);
                if (chooser == nullptr || !chooser->isVisible())
                    continue;
                auto* view = chooser->findChild<QTreeView*>();
                // A narrower first column may just mean that the widths aren't set yet, so the
                // next tick looks again. Anything from 300 is measured, and a width of 300 to 399
                // then fails the stricter check below.
                if (view == nullptr || view->columnWidth(0) < 300)
                    continue;
                shown_folder = chooser->directory().absolutePath();
                name_width = view->columnWidth(0);
                size = chooser->size();
                poll->stop();
                // Rejecting ends the blocked call and makes it return an empty list. The
                // measurements are taken first, while the dialog still exists.
                chooser->reject();
            }
        });
        poll->start();
        // With poll as its context, this shot is dropped once poll is deleted, so it can't fire
        // into a later case.
        QTimer::singleShot(10000, poll, [poll] { poll->stop(); });
        const QStringList chosen =
            choose_files(ChooserPurpose::import_files, nullptr, QStringLiteral("Importar"));
        poll->deleteLater();
        QVERIFY(chosen.isEmpty());
        QCOMPARE(shown_folder, start);
        QVERIFY2(name_width >= 400, qPrintable(QString::number(name_width)));
        QVERIFY(size.width() >= 900);
    }
};

QTEST_MAIN(ChoosersTest)
#include "choosers_test.moc"
