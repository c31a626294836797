// The vault file browser: listing, search, empty states, import, export and
// delete with their messages, dropped files, and the painted row buttons.

#include "ui/views/vault_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <memory>

#include "storage/cheap_vault.h"
#include "storage/vault_manager.h"
#include "ui/components/dialogs.h"
#include "ui/components/export_conflict_dialog.h"
#include "ui/components/preview_dialog.h"
#include "ui/support/fake_choosers.h"
#include "ui/support/modal_answer.h"
#include "ui/support/screenshots.h"
#include "ui/support/vault_screen_helpers.h"
#include "ui/support/vault_view_test_access.h"
#include "ui/views/file_list_model.h"
#include "ui/views/file_row_layout.h"

namespace fs = std::filesystem;
using namespace ferrolume;
using namespace ferrolume::testing;

namespace {

constexpr const char* PASSWORD = "correct horse battery";

// Creates the parent folders as needed and replaces any earlier content. Binary mode writes the
// bytes unchanged, which matters where a test writes back an encrypted payload.
void write_text(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string and no
// error, so comparing with expected non-empty content also catches a missing file.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps the order of the entries, so comparing the result with a list checks the order as well as
// the names.
QStringList names_of(const std::vector<FileEntry>& entries) {
    QStringList names;
    for (const FileEntry& entry : entries) {
        names.append(QString::fromStdString(entry.original_name));
    }
    return names;
}

QString qpath(const fs::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace

class VaultViewTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir root_;
    // Both templates are filled in by initTestCase() and afterwards only copied. No test may open
    // or change them directly, because every later copy would carry the change.
    fs::path empty_template_;
    fs::path files_template_;
    // Shared by open_copy() and scratch(), so a number is used once across both: a "copy_1" may be
    // followed by "scratch_2". Folders are not removed between tests, and the counter is what
    // keeps them apart.
    int copies_ = 0;

    std::unique_ptr<QWidget> host_;
    // The private vault of the running test, dropped in cleanup(). shared_files_ below is not, and
    // stays unlocked until the suite object is destroyed.
    std::unique_ptr<VaultManager> manager_;
    std::unique_ptr<VaultManager> shared_files_;

    // One unlocked copy of the three-file vault, shared by the tests that
    // only read it (each unlock is a full key derivation).
    VaultManager& read_only_files() {
        // The first call borrows manager_ to open the copy and then moves it out, leaving manager_
        // null. That call would therefore replace a private copy opened earlier in the same test,
        // so a test should use either this or open_copy(), not both.
        if (!shared_files_) {
            open_copy(files_template_);
            shared_files_ = std::move(manager_);
        }
        return *shared_files_;
    }

    // A private, unlocked copy of a template vault (one key derivation).
    VaultManager& open_copy(const fs::path& template_folder) {
        const fs::path copy =
            fs::path(root_.path().toStdString()) / ("copy_" + std::to_string(++copies_));
        fs::copy(template_folder, copy, fs::copy_options::recursive);
        // Replaces, and so destroys, the manager of an earlier call. A view built on the earlier
        // one would be left with a dangling pointer, so open one copy per test and build the view
        // after it.
        manager_ = std::make_unique<VaultManager>(copy);
        manager_->unlock(SecretText::copy_of(PASSWORD));
        return *manager_;
    }

    // The name becomes the last folder of a fresh path, as in "scratch_4/out". Two calls with the
    // same name never meet, and the returned folder exists and is empty.
    fs::path scratch(const std::string& name) {
        const fs::path folder =
            fs::path(root_.path().toStdString()) / ("scratch_" + std::to_string(++copies_)) / name;
        fs::create_directories(folder);
        return folder;
    }

    // The host owns the view and cleanup() deletes it; the manager is only pointed to. An empty
    // callback is not connected at all, so tests pass {} for a signal they don't follow.
    VaultView* make_view(VaultManager& manager, std::function<void()> on_lock = {},
                         std::function<void()> on_stats = {}) {
        auto* view = new VaultView(host_.get(), &manager);
        if (on_lock)
            QObject::connect(view, &VaultView::lockRequested, view, std::move(on_lock));
        if (on_stats)
            QObject::connect(view, &VaultView::statsChanged, view, std::move(on_stats));
        // Called after the signals are connected, so the first statistics update reaches on_stats.
        // The tests that count updates rely on it: they expect 1 after loading and 2 after one
        // change.
        view->load();
        view->resize(host_->size());
        view->show();
        return view;
    }

    // File operations run on a worker; their summary comes when it ends.
    static void settle(VaultView* view) {
        // Waits up to 10 seconds. On a timeout the macro returns from this helper, not from the
        // test that called it, so the failure is recorded while the caller carries on with its
        // next line.
        QTRY_VERIFY_WITH_TIMEOUT(!VaultViewTestAccess::job_running(view), 10000);
    }

    // Returns an empty string when the file list is the page in front, and otherwise the message
    // of the empty state. A single comparison thus tells both which page is shown and what it
    // says.
    static QString empty_line(VaultView* view) {
        auto* stack = view->findChild<QStackedWidget*>(QStringLiteral("files_scroll"));
        if (stack->currentWidget() == VaultViewTestAccess::file_list(view)) {
            return {};
        }
        return view->findChild<QLabel*>(QStringLiteral("empty_state_line"))->text();
    }

  private slots:
    void initTestCase() {
        prepare_interface_for_tests();
        QVERIFY(root_.isValid());
        const fs::path base(root_.path().toStdString());
        // One key derivation for the whole suite: every test works on a copy.
        auto vault =
            testing_support::create_cheap_vault_manager(base / "template", "Documentos", PASSWORD);
        empty_template_ = base / "template_empty";
        // Copied before any import, while the vault is still empty. Both templates are therefore
        // the same vault, with the same password, and differ only in their files.
        fs::copy(base / "template", empty_template_, fs::copy_options::recursive);
        const fs::path sources = base / "sources";
        // The import order is the manifest order that many tests index by position: 0 is
        // "informe.pdf", 1 is "PDFs varios.zip" and 2 is "notas.txt". Adding or moving a name here
        // changes what those tests act on.
        for (const char* name : {"informe.pdf", "PDFs varios.zip", "notas.txt"}) {
            write_text(sources / name, std::string("contenido de ") + name);
            vault->import_file(sources / name);
        }
        // The vault is locked once the last file is in, before its folder starts to serve as the
        // template that the tests copy.
        vault->lock();
        files_template_ = base / "template";

        host_ = std::make_unique<QWidget>();
        host_->resize(1000, 640);
        host_->setStyleSheet(QStringLiteral("background-color: #0b0f19;"));
        host_->show();
    }

    void cleanup() {
        take_messages();
        // Views go before manager_, which they point to. The host stays for the next test, so its
        // views have to be deleted one by one; only direct children are taken, since those are the
        // ones make_view() adds.
        qDeleteAll(host_->findChildren<VaultView*>(Qt::FindDirectChildrenOnly));
        manager_.reset();
    }

    void lists_files_in_manifest_order_with_statistics() {
        VaultView* view = make_view(read_only_files());
        QCOMPARE(names_of(VaultViewTestAccess::filtered_files(view)),
                 QStringList({"informe.pdf", "PDFs varios.zip", "notas.txt"}));
        QCOMPARE(view->findChild<QLabel*>(QStringLiteral("lbl_title"))->text(),
                 QStringLiteral("Documentos"));
        // Only the count and the start of the sizes are compared. The exact text is checked with
        // the empty vault, where every size is 0 B.
        QVERIFY(view->findChild<QLabel*>(QStringLiteral("lbl_stats"))
                    ->text()
                    .startsWith(QStringLiteral("3 archivo(s) protegidos | Original: ")));
        QCOMPARE(empty_line(view), QString());
        save_screen(host_.get(), QStringLiteral("vault_view_files"));
    }

    void search_filters_names_data() {
        // Each row gives the typed text, the names that stay listed and the message of the empty
        // state. An empty message means that the list itself must be in front.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("empty_text");
        // The blanks around the query are dropped and case is ignored: "  PDF " acts as "pdf",
        // which is found in the extension of "informe.pdf" and at the start of "PDFs varios.zip".
        QTest::newRow("capitals with blanks around match case-insensitively")
            << QStringLiteral("  PDF ") << QStringList({"informe.pdf", "PDFs varios.zip"})
            << QString();
        // Only outer blanks are dropped. "s v" matches just where "PDFs" meets "varios", so
        // splitting the query into words, or removing every blank, would change this result.
        QTest::newRow("inner blank is part of the query")
            << QStringLiteral("s v") << QStringList({"PDFs varios.zip"}) << QString();
        QTest::newRow("no match shows the filter message")
            << QStringLiteral("xyz") << QStringList()
            << QStringLiteral("Ningún archivo coincide con «xyz»");
        QTest::newRow("sizes and dates are not searched")
            << QStringLiteral("KB") << QStringList()
            << QStringLiteral("Ningún archivo coincide con «KB»");
        // Once trimmed nothing is left to search for, which counts as no filter and not as a
        // search without matches.
        QTest::newRow("blank query lists everything")
            << QStringLiteral("   ") << QStringList({"informe.pdf", "PDFs varios.zip", "notas.txt"})
            << QString();
    }

    void search_filters_names() {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QFETCH(QString, empty_text);
        VaultView* view = make_view(read_only_files());
        auto* search = view->findChild<QLineEdit*>(QStringLiteral("search_entry"));
        QTest::keyClicks(search, query);
        // Checked right after typing, with no wait: the filter has to be applied by the time the
        // last key event returns.
        QCOMPARE(names_of(VaultViewTestAccess::filtered_files(view)), expected);
        QCOMPARE(empty_line(view), empty_text);
        // The view's filtered entries and the rows of the list model are checked separately, since
        // a correct filter that never reached the model would still show the wrong rows. With no
        // match both are empty.
        QCOMPARE(VaultViewTestAccess::file_list(view)->model()->rowCount(), expected.size());
        // The advice to add files belongs to an empty vault, not to a search.
        if (!empty_text.isEmpty())
            QVERIFY(view->findChild<QLabel*>(QStringLiteral("empty_state_hint"))->isHidden());
        // The tag is a C string, so it is wrapped in a QByteArray to compare the text and not the
        // two pointers. One picture of the no-match page is enough.
        if (QTest::currentDataTag() == QByteArray("no match shows the filter message")) {
            save_screen(host_.get(), QStringLiteral("vault_view_no_match"));
        }
    }

    void clearing_the_search_lists_all_again_and_refresh_keeps_it() {
        VaultView* view = make_view(read_only_files());
        auto* search = view->findChild<QLineEdit*>(QStringLiteral("search_entry"));
        QTest::keyClicks(search, QStringLiteral("notas"));
        QCOMPARE(names_of(VaultViewTestAccess::filtered_files(view)), QStringList({"notas.txt"}));

        // The refresh button reloads and applies the search text again.
        QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("btn_refresh")),
                          Qt::LeftButton);
        QCOMPARE(search->text(), QStringLiteral("notas"));
        QCOMPARE(names_of(VaultViewTestAccess::filtered_files(view)), QStringList({"notas.txt"}));

        // Clearing the field from code must filter again just as typing does, and bring the files
        // back in their original order.
        search->clear();
        QCOMPARE(names_of(VaultViewTestAccess::filtered_files(view)),
                 QStringList({"informe.pdf", "PDFs varios.zip", "notas.txt"}));
    }

    void empty_vault_shows_empty_state_and_zero_statistics() {
        int stats_updates = 0;
        // The counter is connected before the view loads, so the update sent while loading is the
        // single one expected below.
        VaultView* view = make_view(open_copy(empty_template_), {}, [&] { ++stats_updates; });
        QCOMPARE(view->findChild<QLabel*>(QStringLiteral("lbl_stats"))->text(),
                 QStringLiteral("0 archivo(s) protegidos | Original: 0 B | Cifrado en disco: 0 B"));
        QCOMPARE(empty_line(view), QStringLiteral("El baúl está vacío actualmente."));
        QCOMPARE(view->findChild<QLabel*>(QStringLiteral("empty_state_hint"))->text(),
                 QStringLiteral("Haz clic en '+ Añadir Archivo(s)' para cifrar y almacenar "
                                "documentos de forma segura."));
        QCOMPARE(stats_updates, 1);  // at construction
        save_screen(host_.get(), QStringLiteral("vault_view_empty"));
    }

    void icons_by_extension_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::newRow("upper-case image") << "FOTO.JPG"
                                          << "🖼";
        // Only the part after the last dot decides: "backup.tar.gz" is judged by "gz" and gets the
        // archive icon.
        QTest::newRow("last extension counts") << "backup.tar.gz"
                                               << "📦";
        QTest::newRow("document") << "carta.docx"
                                  << "📄";
        QTest::newRow("sheet") << "datos.tsv"
                               << "📊";
        QTest::newRow("audio") << "tema.flac"
                               << "🎵";
        QTest::newRow("video") << "clip.mov"
                               << "🎬";
        QTest::newRow("code") << "main.cpp"
                              << "💻";
        // A dot in first place starts a hidden file's name, not an extension, so ".bashrc" falls
        // to the general icon.
        QTest::newRow("only a leading dot") << ".bashrc"
                                            << "📃";
        QTest::newRow("no dot") << "LEEME"
                                << "📃";
        // Nothing follows the dot, so the extension is empty and the name is treated like one
        // without a dot.
        QTest::newRow("ends in a dot") << "raro."
                                       << "📃";
        QTest::newRow("unknown extension") << "disco.iso"
                                           << "📃";
    }

    void icons_by_extension() {
        QFETCH(QString, name);
        QFETCH(QString, icon);
        QCOMPARE(icon_for_filename(name), icon);
    }

    void import_keeping_or_shredding_reports_success_data() {
        QTest::addColumn<bool>("shred");
        QTest::addColumn<QString>("outcome");
        // The outcome is the end of the summary sentence. The part before it, with the count, is
        // the same whether the originals are kept or shredded.
        QTest::newRow("keep") << false << QStringLiteral("conservando los originales.");
        QTest::newRow("shred") << true
                               << QStringLiteral(
                                      "y sus originales fueron triturados de forma segura.");
    }

    void import_keeping_or_shredding_reports_success() {
        QFETCH(bool, shred);
        QFETCH(QString, outcome);
        ScopedFakeChoosers choosers;
        const fs::path folder = scratch("import");
        write_text(folder / "a.txt", "uno");
        write_text(folder / "b.png", "dos");
        // One answer of the chooser can hold several paths, and both files then go through a
        // single question and a single import job.
        choosers->file_answers.push_back({qpath(folder / "a.txt"), qpath(folder / "b.png")});
        int stats_updates = 0;
        VaultView* view = make_view(open_copy(empty_template_), {}, [&] { ++stats_updates; });

        // Has to be set up before the click below, because the click is what leads to the
        // question. The callback plays the user: it sets the choice and then proceeds.
        answer_next<ChoiceDialog>([shred](ChoiceDialog* dialog) {
            dialog->choice_var = shred ? QStringLiteral("shred") : QStringLiteral("keep");
            dialog->_on_proceed();
        });
        QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("btn_add_files")),
                          Qt::LeftButton);
        settle(view);

        QCOMPARE(choosers->file_titles,
                 QStringList({"Seleccionar Archivos para Cifrar e Importar"}));
        QCOMPARE(names_of(VaultViewTestAccess::filtered_files(view)),
                 QStringList({"a.txt", "b.png"}));
        // One update from loading and one for the whole import. Two files do not mean two updates,
        // so a change that reported after each file would give 3.
        QCOMPARE(stats_updates, 2);
        // The originals must still be there when kept and must be gone when shredded, so the
        // expected value is the opposite of the flag.
        QCOMPARE(fs::exists(folder / "a.txt"), !shred);
        const auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, QStringLiteral("Importación Exitosa"));
        QCOMPARE(messages[0].icon, QStringLiteral("✔"));
        QCOMPARE(
            messages[0].message,
            QStringLiteral("Se han cifrado e importado correctamente 2 archivo(s) ") + outcome);
    }

    void batch_import_reports_count_and_first_five_failures() {
        ScopedFakeChoosers choosers;
        const fs::path folder = scratch("batch");
        write_text(folder / "bueno.txt", "ok");
        QStringList paths;
        for (int i = 1; i <= 7; ++i) {
            paths.append(qpath(folder / ("falta" + std::to_string(i) + ".txt")));
            // The one real file goes in after the third missing one, which gives falta1 to falta3,
            // bueno, falta4 to falta7. It is only imported if failures before it do not stop the
            // batch.
            if (i == 3) {
                paths.append(qpath(folder / "bueno.txt"));
            }
        }
        choosers->file_answers.push_back(paths);
        VaultView* view = make_view(open_copy(empty_template_));

        // Proceeds with whatever choice the dialog opens with, since this test is about the
        // failures and not about the originals.
        answer_next<ChoiceDialog>([](ChoiceDialog* dialog) { dialog->_on_proceed(); });
        view->findChild<QPushButton*>(QStringLiteral("btn_add_files"))->click();
        settle(view);

        QCOMPARE(names_of(VaultViewTestAccess::filtered_files(view)), QStringList({"bueno.txt"}));
        const auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, QStringLiteral("Aviso de Importación"));
        QCOMPARE(messages[0].icon, QStringLiteral("!"));
        const QStringList lines = messages[0].message.split(u'\n');
        // One line for the count and five for the first failures. Seven files failed, so the last
        // two are left out, as the checks at the end confirm.
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines[0], QStringLiteral("Se importaron 1 archivos, pero ocurrieron errores:"));
        for (int i = 1; i <= 5; ++i) {
            QVERIFY2(lines[i].startsWith(QStringLiteral("falta%1.txt: ").arg(i)),
                     qPrintable(lines[i]));
            // The line has to be longer than its "faltaN.txt: " prefix, which means that a reason
            // follows the name. The prefix is equally long for all five because each number is one
            // digit.
            QVERIFY(lines[i].size() > QStringLiteral("falta1.txt: ").size());
        }
        QVERIFY(!messages[0].message.contains(QStringLiteral("falta6")));
        QVERIFY(!messages[0].message.contains(QStringLiteral("falta7")));
    }

    void cancelled_chooser_or_choice_imports_nothing() {
        ScopedFakeChoosers choosers;
        const fs::path folder = scratch("cancel");
        write_text(folder / "a.txt", "uno");
        VaultView* view = make_view(open_copy(empty_template_));

        view->findChild<QPushButton*>(QStringLiteral("btn_add_files"))
            ->click();  // the chooser answers "cancelled"
        settle(view);
        // Cancelling the chooser ends the import there: the question about the originals must not
        // be asked when there is nothing to import.
        QVERIFY(open_dialogs_of<ChoiceDialog>().empty());

        choosers->file_answers.push_back({qpath(folder / "a.txt")});
        answer_next<ChoiceDialog>([](ChoiceDialog* dialog) {
            // Shredding is selected before cancelling, so the test proves that the cancel wins. If
            // the choice alone took effect, the original checked below would be gone.
            dialog->choice_var = QStringLiteral("shred");
            dialog->_on_cancel();
        });
        view->findChild<QPushButton*>(QStringLiteral("btn_add_files"))->click();
        settle(view);

        QVERIFY(VaultViewTestAccess::current_files(view).empty());
        // The manager is asked as well as the view, so an import that went through without being
        // shown would also be caught.
        QVERIFY(manager_->list_files().empty());
        QVERIFY(fs::exists(folder / "a.txt"));
        QVERIFY(take_messages().empty());
    }

    void export_writes_the_file_and_reports_where() {
        ScopedFakeChoosers choosers;
        VaultView* view = make_view(read_only_files());
        const fs::path out = scratch("out");
        choosers->folder_answers.push_back(qpath(out));
        // Position 2 is "notas.txt" in import order. The entry is copied, so it stays usable
        // whatever the view does to its own list.
        const FileEntry entry = VaultViewTestAccess::current_files(view).at(2);

        VaultViewTestAccess::export_file(view, entry.id);
        settle(view);

        QCOMPARE(choosers->folder_titles, QStringList({"Exportar 'notas.txt' a carpeta"}));
        QCOMPARE(read_text(out / "notas.txt"), std::string("contenido de notas.txt"));
        const auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, QStringLiteral("Extracción Exitosa"));
        // The message is compared at both ends only, because the destination path between them
        // differs on every run.
        QVERIFY(messages[0].message.startsWith(QStringLiteral(
            "El archivo 'notas.txt' ha sido descifrado y guardado con éxito en:\n")));
        QVERIFY(messages[0].message.endsWith(QStringLiteral("notas.txt")));
    }

    void export_reports_its_folder_as_it_starts() {
        ScopedFakeChoosers choosers;
        VaultView* view = make_view(read_only_files());
        std::vector<fs::path> started;
        QObject::connect(view, &VaultView::exportStarted, view,
                         [&started](const fs::path& folder) { started.push_back(folder); });
        const fs::path out = scratch("recordada");
        choosers->folder_answers.push_back(qpath(out));
        VaultViewTestAccess::export_file(view, VaultViewTestAccess::current_files(view).at(0).id);
        settle(view);
        // Compares the whole list, so the signal must come exactly once and carry the chosen
        // folder itself, not the path of the file written into it.
        QCOMPARE(started, std::vector<fs::path>{out});
        take_messages();
    }

    void export_of_altered_payload_shows_integrity_alert_and_writes_nothing() {
        ScopedFakeChoosers choosers;
        // Needs a private copy, since damaging a payload of the shared vault would break the
        // export tests that read it.
        VaultManager& manager = open_copy(files_template_);
        VaultView* view = make_view(manager);
        const FileEntry entry = VaultViewTestAccess::current_files(view).at(0);
        const fs::path payload = manager.data_dir() / (entry.id + ".dat");
        std::string bytes = read_text(payload);
        // Flips the lowest bit of the middle byte; 0x41, for example, would become 0x40. The size
        // stays the same, so the change can be found only by authenticating the content, not by
        // looking at the length.
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
        write_text(payload, bytes);
        const fs::path out = scratch("altered");
        choosers->folder_answers.push_back(qpath(out));

        VaultViewTestAccess::export_file(view, entry.id);
        settle(view);

        // The folder must be empty, not merely lack the final name, so neither partly decrypted
        // output nor a temporary file may remain after the failure.
        QVERIFY(fs::is_empty(out));
        const auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, QStringLiteral("Integridad Comprometida"));
        QCOMPARE(messages[0].icon, QStringLiteral("⚠"));
        QCOMPARE(messages[0].message,
                 QStringLiteral("ALERTA: El archivo cifrado en disco ha sido alterado o está "
                                "corrupto. La autenticación AEAD falló."));
    }

    void export_cancelled_or_unknown_id_does_nothing() {
        ScopedFakeChoosers choosers;
        VaultView* view = make_view(read_only_files());
        // An id that is not in the vault ends the export before a folder is asked for, which is
        // why no chooser title has been recorded yet.
        VaultViewTestAccess::export_file(view, "no-such-id");
        QVERIFY(choosers->folder_titles.isEmpty());
        VaultViewTestAccess::export_file(
            view, VaultViewTestAccess::current_files(view).at(0).id);  // chooser cancelled
        // This time the chooser was opened, and since no answer was queued it reports a cancel.
        // One title with no message shows that the export stopped there quietly.
        QCOMPARE(choosers->folder_titles.size(), 1);
        QVERIFY(take_messages().empty());
    }

    void delete_answered_keep_changes_nothing() {
        VaultManager& manager = open_copy(files_template_);
        VaultView* view = make_view(manager);
        const FileEntry entry = VaultViewTestAccess::current_files(view).at(0);
        QString question;
        // The question is copied while the dialog is open, because the text can't be read from it
        // once it has been answered.
        answer_next<ConfirmDialog>([&question](ConfirmDialog* dialog) {
            question = dialog->findChild<QLabel*>(QStringLiteral("lbl_message"))->text();
            dialog->_on_cancel();
        });

        VaultViewTestAccess::delete_file(view, entry.id, entry.original_name);
        settle(view);

        QCOMPARE(question, QStringLiteral("¿Estás seguro de que deseas eliminar 'informe.pdf' del "
                                          "baúl?\n\nEl archivo cifrado será triturado mediante "
                                          "sobrescritura multipaso en disco y no podrá "
                                          "recuperarse."));
        // The manifest, the payload on disk and the view's list are checked in turn: a delete that
        // touched any one of them before the answer would show here.
        QCOMPARE(manager.list_files().size(), std::size_t{3});
        QVERIFY(fs::exists(manager.data_dir() / (entry.id + ".dat")));
        QCOMPARE(VaultViewTestAccess::current_files(view).size(), std::size_t{3});
        QVERIFY(take_messages().empty());
    }

    void delete_confirmed_removes_the_file_and_updates_statistics() {
        VaultManager& manager = open_copy(files_template_);
        int stats_updates = 0;
        VaultView* view = make_view(manager, {}, [&] { ++stats_updates; });
        // Copied before the delete, because the id is still needed afterwards to check that the
        // payload has gone from disk.
        const FileEntry entry = VaultViewTestAccess::current_files(view).at(1);
        answer_next<ConfirmDialog>([](ConfirmDialog* dialog) { dialog->_on_confirm(); });

        VaultViewTestAccess::delete_file(view, entry.id, entry.original_name);
        settle(view);

        QCOMPARE(names_of(VaultViewTestAccess::filtered_files(view)),
                 QStringList({"informe.pdf", "notas.txt"}));
        QVERIFY(!fs::exists(manager.data_dir() / (entry.id + ".dat")));
        QVERIFY(view->findChild<QLabel*>(QStringLiteral("lbl_stats"))
                    ->text()
                    .startsWith(QStringLiteral("2 archivo(s)")));
        // One update from loading and one after the delete. A successful delete is shown by the
        // list and the statistics alone; no message follows it.
        QCOMPARE(stats_updates, 2);
        QVERIFY(take_messages().empty());
    }

    // The reason shown is the reason, whole, even when the file's own name
    // holds ": " (which once cut the message apart at the wrong place).
    void delete_of_a_file_already_gone_names_the_reason_whole() {
        VaultManager& manager = open_copy(empty_template_);
        const fs::path source = scratch("fuente") / "acta: 2024.txt";
        write_text(source, "acta");
        // Imported through the manager before the view exists, so loading the view is enough to
        // list it.
        manager.import_file(source);
        VaultView* view = make_view(manager);
        const FileEntry entry = VaultViewTestAccess::current_files(view).at(0);
        // A second manager of the same folder stands for another program. It removes the file
        // after the view has listed it, so the view is then asked to delete an id that the vault
        // no longer holds.
        VaultManager other_program(manager.vault_path());
        other_program.unlock(SecretText::copy_of(PASSWORD));
        QVERIFY(other_program.delete_file(entry.id));
        answer_next<ConfirmDialog>([](ConfirmDialog* dialog) { dialog->_on_confirm(); });

        VaultViewTestAccess::delete_file(view, entry.id, entry.original_name);
        settle(view);

        const auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        // The title and the whole message are compared, so neither a piece of the file name nor a
        // shortened reason can pass.
        QCOMPARE(messages[0].title, QStringLiteral("Error al Eliminar"));
        QCOMPARE(
            messages[0].message,
            QStringLiteral("No se pudo eliminar el archivo:\nEl archivo ya no está en el baúl."));
    }

    // Keyboard only: the list has the focus, Enter previews the current row
    // and Escape closes the preview, Ctrl+E extracts the row, Delete deletes
    // it after the usual confirmation.
    void keyboard_previews_extracts_and_deletes() {
        ScopedFakeChoosers choosers;
        VaultView* view = make_view(open_copy(files_template_));
        host_->activateWindow();
        // Keyboard focus is only given inside an active window, so the focus check below would
        // fail if the window were not active first.
        QVERIFY(QTest::qWaitForWindowActive(host_.get()));
        QListView* list = VaultViewTestAccess::file_list(view);
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(list->currentIndex().row(), 0);
        const fs::path out = scratch("out");
        // Queued now but meant for Ctrl+E further down. Having the folder ready also lets the test
        // check, after the preview, that previewing wrote nothing into it.
        choosers->folder_answers.push_back(qpath(out));

        // Row 0 is current at the start, so one step down makes "PDFs varios.zip" the current row
        // for all three actions in this test.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_COMPARE(open_dialogs_of<PreviewDialog>().size(), std::size_t{1});
        PreviewDialog* preview = open_dialogs_of<PreviewDialog>().front();
        QCOMPARE(preview->file_id(), VaultViewTestAccess::filtered_files(view).at(1).id);
        // Lets any job of the view end before the preview is closed, so that the extraction later
        // on does not start while one is still running.
        settle(view);
        QTest::keyClick(preview, Qt::Key_Escape);
        QTRY_VERIFY(open_dialogs_of<PreviewDialog>().empty());
        QVERIFY(!fs::exists(out / "PDFs varios.zip"));

        // The preview was a window of its own, so the host is made active again and the list gets
        // its focus back before the next shortcut is sent.
        host_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(host_.get()));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_E, Qt::ControlModifier);
        // The shortcut returns before the worker has finished. The file appearing shows that the
        // job did start; settle() then waits for its end, so the content is read only once it is
        // complete.
        QTRY_VERIFY(fs::exists(out / "PDFs varios.zip"));
        settle(view);
        QCOMPARE(read_text(out / "PDFs varios.zip"), std::string("contenido de PDFs varios.zip"));
        // The summary is waited for on its own before it is taken: front() on an empty result
        // would be undefined.
        QTRY_VERIFY(!open_dialogs_of<MessageDialog>().empty());
        QCOMPARE(take_messages().front().title, QStringLiteral("Extracción Exitosa"));

        QString question;
        answer_next<ConfirmDialog>([&question](ConfirmDialog* dialog) {
            question = dialog->findChild<QLabel*>(QStringLiteral("lbl_message"))->text();
            dialog->_on_confirm();
        });
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Delete);
        // Waiting for the view's list to shrink from three entries to two covers the question, the
        // worker and the reload that follows it.
        QTRY_COMPARE(VaultViewTestAccess::current_files(view).size(), std::size_t{2});
        QVERIFY(question.contains(QStringLiteral("'PDFs varios.zip'")));
        QCOMPARE(names_of(VaultViewTestAccess::current_files(view)),
                 QStringList({"informe.pdf", "notas.txt"}));
    }

    // Ctrl+A and Shift+arrows select several rows; Ctrl+E extracts them into
    // one folder, Delete asks once, naming how many and which.
    void multi_select_extracts_and_deletes_together() {
        ScopedFakeChoosers choosers;
        VaultView* view = make_view(open_copy(files_template_));
        host_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(host_.get()));
        QListView* list = VaultViewTestAccess::file_list(view);
        QTRY_VERIFY(list->hasFocus());
        const fs::path out = scratch("out");
        choosers->folder_answers.push_back(qpath(out));

        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(list, Qt::Key_E, Qt::ControlModifier);
        // "notas.txt" is the last of the three in the vault's order. settle() then makes sure the
        // job is over before the contents are read.
        QTRY_VERIFY(fs::exists(out / "notas.txt"));
        settle(view);
        for (const char* name : {"informe.pdf", "PDFs varios.zip", "notas.txt"})
            QCOMPARE(read_text(out / name), std::string("contenido de ") + name);
        // One title for three files: the destination is asked for once for the whole group, and
        // the title gives the number in place of a name.
        QCOMPARE(choosers->folder_titles, QStringList({"Exportar 3 archivos a carpeta"}));
        auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QVERIFY(messages[0].message.startsWith(
            QStringLiteral("Se descifraron y guardaron 3 archivo(s):")));

        // Row 1 and, with Shift+Down, row 2.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(1, 0)).topLeft() + QPoint(20, 20));
        // Extends the selection from the clicked row 1 to row 2. The plain click before it dropped
        // the selection made with Ctrl+A, which is why the question must not name "informe.pdf".
        QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
        QString title;
        QString question;
        answer_next<ConfirmDialog>([&](ConfirmDialog* dialog) {
            title = dialog->windowTitle();
            question = dialog->findChild<QLabel*>(QStringLiteral("lbl_message"))->text();
            dialog->_on_confirm();
        });
        QTest::keyClick(list, Qt::Key_Delete);
        // Three files less the two selected leaves one. A single confirmation answers for both
        // rows.
        QTRY_COMPARE(VaultViewTestAccess::current_files(view).size(), std::size_t{1});
        QCOMPARE(title, QStringLiteral("Eliminar 2 Archivos Cifrados"));
        QVERIFY(question.contains(QStringLiteral("estos 2 archivos")));
        QVERIFY(question.contains(QStringLiteral("PDFs varios.zip")));
        QVERIFY(question.contains(QStringLiteral("notas.txt")));
        QVERIFY(!question.contains(QStringLiteral("informe.pdf")));
        QCOMPARE(names_of(VaultViewTestAccess::current_files(view)), QStringList({"informe.pdf"}));
    }

    // A file of the same name in the destination is never replaced without
    // asking; each answer does what it says.
    void export_into_an_existing_name_data() {
        // The columns give the answer, what "notas.txt" holds afterwards, whether "notas_1.txt"
        // appears beside it and whether a summary is shown. The file in the destination starts out
        // as "editado a mano".
        QTest::addColumn<QString>("button");
        QTest::addColumn<std::string>("kept_content");
        QTest::addColumn<bool>("copy_beside");
        QTest::addColumn<bool>("reported");
        QTest::newRow("Reemplazar")
            << "btn_replace" << std::string("contenido de notas.txt") << false << true;
        QTest::newRow("Conservar ambos")
            << "btn_keep_both" << std::string("editado a mano") << true << true;
        // Cancelling the only file leaves nothing to report, so no message is expected. Escape in
        // the next row has to behave in exactly the same way.
        QTest::newRow("Cancelar") << "btn_cancel" << std::string("editado a mano") << false
                                  << false;
        QTest::newRow("Escape") << "Escape" << std::string("editado a mano") << false << false;
        // The safe answer has the focus as the question opens.
        QTest::newRow("Return as opened → Conservar ambos")
            << "Return" << std::string("editado a mano") << true << true;
    }

    void export_into_an_existing_name() {
        QFETCH(QString, button);
        QFETCH(std::string, kept_content);
        QFETCH(bool, copy_beside);
        QFETCH(bool, reported);
        ScopedFakeChoosers choosers;
        VaultView* view = make_view(read_only_files());
        const fs::path out = scratch("out");
        // The clash has to be on disk before the export starts. Its text differs from the vault's
        // copy, so reading the file later tells which of the two survived.
        write_text(out / "notas.txt", "editado a mano");
        choosers->folder_answers.push_back(qpath(out));
        QString asked;
        answer_next<ExportConflictDialog>([&](ExportConflictDialog* dialog) {
            asked = dialog->findChild<QLabel*>(QStringLiteral("lbl_message"))->text();
            // With one file there are no later clashes to apply an answer to, so the box must not
            // exist at all.
            QVERIFY(dialog->findChild<QCheckBox*>(QStringLiteral("chk_apply_all")) == nullptr);
            // The column holds either a key or a button's object name. Return goes to the widget
            // that has the focus, so that row passes only if the dialog opens with the keep-both
            // answer focused.
            if (button == QLatin1String("Escape"))
                QTest::keyClick(dialog, Qt::Key_Escape);
            else if (button == QLatin1String("Return"))
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
            else
                click_button(dialog, button);
        });

        VaultViewTestAccess::export_file(view, VaultViewTestAccess::current_files(view).at(2).id);
        settle(view);

        QVERIFY(asked.contains(QStringLiteral("'notas.txt'")));
        QCOMPARE(read_text(out / "notas.txt"), kept_content);
        // Checked in every case, so a replace or a cancel that also left a numbered copy behind
        // would fail.
        QCOMPARE(fs::exists(out / "notas_1.txt"), copy_beside);
        if (copy_beside)
            QCOMPARE(read_text(out / "notas_1.txt"), std::string("contenido de notas.txt"));
        QCOMPARE(take_messages().size(), reported ? std::size_t{1} : std::size_t{0});
    }

    void apply_to_all_answers_every_later_clash_once() {
        ScopedFakeChoosers choosers;
        VaultView* view = make_view(read_only_files());
        const fs::path out = scratch("out");
        // Two of the three files clash and "PDFs varios.zip" does not, so the export has to mix
        // numbered copies with a plain write in the same run.
        write_text(out / "informe.pdf", "mío");
        write_text(out / "notas.txt", "mío también");
        choosers->folder_answers.push_back(qpath(out));
        int questions = 0;
        answer_next<ExportConflictDialog>([&questions](ExportConflictDialog* dialog) {
            ++questions;
            // The box is ticked before the button is pressed, because the button closes the
            // question and its state is part of the answer.
            dialog->findChild<QCheckBox*>(QStringLiteral("chk_apply_all"))->setChecked(true);
            click_button(dialog, QStringLiteral("btn_keep_both"));
        });

        VaultViewTestAccess::export_files(view, VaultViewTestAccess::visible_file_ids(view));
        settle(view);

        // The clash on "notas.txt" must be settled by the answer given for "informe.pdf", without
        // a second question.
        QCOMPARE(questions, 1);
        QCOMPARE(read_text(out / "informe.pdf"), std::string("mío"));
        QCOMPARE(read_text(out / "notas.txt"), std::string("mío también"));
        QCOMPARE(read_text(out / "informe_1.pdf"), std::string("contenido de informe.pdf"));
        QCOMPARE(read_text(out / "notas_1.txt"), std::string("contenido de notas.txt"));
        // The file without a clash keeps its own name; the answer for all applies only where a
        // name is already taken.
        QCOMPARE(read_text(out / "PDFs varios.zip"), std::string("contenido de PDFs varios.zip"));
        QCOMPARE(take_messages().size(), std::size_t{1});
    }

    // "Aplicar a todos" speaks of the clashes still to come, not of every
    // file still to export.
    void apply_to_all_counts_only_clashes_data() {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("box_text");
        // Three files are exported and two names are taken, so the box says 2, the question on
        // screen included. A count of 3 would mean that the free name was counted too.
        QTest::newRow("two of three clash → 2")
            << QStringList({"informe.pdf", "notas.txt"})
            << QStringLiteral("Aplicar a todos (2 archivos pendientes)");
        // The only clash is the one being asked about, so there is nothing left to apply the
        // answer to. An empty text stands for a dialog without the box.
        QTest::newRow("one of three clashes → no box") << QStringList({"informe.pdf"}) << QString();
    }

    void apply_to_all_counts_only_clashes() {
        QFETCH(QStringList, taken);
        QFETCH(QString, box_text);
        ScopedFakeChoosers choosers;
        VaultView* view = make_view(read_only_files());
        const fs::path out = scratch("out");
        for (const QString& name : taken)
            write_text(out / name.toStdString(), "mío");
        choosers->folder_answers.push_back(qpath(out));
        // A starting value that no row expects. If the question never opened, the comparison would
        // fail here instead of passing for the row that expects an empty text.
        QString offered = QStringLiteral("(not asked)");
        answer_next<ExportConflictDialog>([&offered](ExportConflictDialog* dialog) {
            auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("chk_apply_all"));
            offered = box != nullptr ? box->text() : QString();
            // Cancelling is enough here, since the test only looks at what the question offers and
            // not at the files.
            click_button(dialog, QStringLiteral("btn_cancel"));
        });
        VaultViewTestAccess::export_files(view, VaultViewTestAccess::visible_file_ids(view));
        settle(view);
        QCOMPARE(offered, box_text);
    }

    // "Extraer todo" with no row shown says why instead of doing nothing.
    void extract_all_with_nothing_shown_says_so_data() {
        QTest::addColumn<bool>("empty_vault");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("message");
        // The two cases need different words: an empty vault has nothing to extract, while a
        // search only hides files that are still there.
        QTest::newRow("empty vault")
            << true << QString() << QStringLiteral("Este baúl no tiene archivos que extraer.");
        QTest::newRow("search hides every file")
            << false << QStringLiteral("xyz")
            << QStringLiteral("Ningún archivo coincide con «xyz»: no hay nada que extraer.");
    }

    void extract_all_with_nothing_shown_says_so() {
        QFETCH(bool, empty_vault);
        QFETCH(QString, query);
        QFETCH(QString, message);
        ScopedFakeChoosers choosers;
        // Only the branch taken is evaluated, so the search row uses the shared vault and does not
        // pay for a second key derivation.
        VaultView* view = make_view(empty_vault ? open_copy(empty_template_) : read_only_files());
        // With an empty query no key is sent and the search stays untouched.
        QTest::keyClicks(view->findChild<QLineEdit*>(QStringLiteral("search_entry")), query);
        QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("btn_extract_all")),
                          Qt::LeftButton);
        // Taken without waiting for a job, as none is started: the message has to be up when the
        // click returns.
        const auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, QStringLiteral("Nada que Extraer"));
        QCOMPARE(messages[0].message, message);
        // The reason must come before any question about a destination, so the folder chooser is
        // never opened.
        QVERIFY(choosers->folder_titles.isEmpty());
    }

    // After a delete the focus is on the row that took the deleted one's
    // place (the last row when the last went), or on the search when no row
    // is left: never nowhere.
    void focus_after_delete_data() {
        QTest::addColumn<int>("first_row");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("focused_name");
        QTest::newRow("first row → the next one") << 0 << 1 << QStringLiteral("PDFs varios.zip");
        // Row 2 is gone and nothing follows it, so the focus falls back to row 1, the last one
        // left. In the row above, deleting row 0 moves the same file up into its place.
        QTest::newRow("last row → the new last one") << 2 << 1 << QStringLiteral("PDFs varios.zip");
        QTest::newRow("every row → the search") << 0 << 3 << QString();
    }

    void focus_after_delete() {
        QFETCH(int, first_row);
        QFETCH(int, rows);
        QFETCH(QString, focused_name);
        VaultView* view = make_view(open_copy(files_template_));
        host_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(host_.get()));
        QListView* list = VaultViewTestAccess::file_list(view);
        QTRY_VERIFY(list->hasFocus());
        list->setCurrentIndex(list->model()->index(first_row, 0));
        // Starts at 1 because the first row is already selected: one row needs no key press and
        // three rows need two.
        for (int i = 1; i < rows; ++i)
            QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
        answer_next<ConfirmDialog>([](ConfirmDialog* dialog) { dialog->_on_confirm(); });
        QTest::keyClick(list, Qt::Key_Delete);
        // The expected size follows from the three files of the template: deleting one leaves 2
        // and deleting all three leaves 0.
        QTRY_COMPARE(VaultViewTestAccess::current_files(view).size(),
                     static_cast<std::size_t>(3 - rows));
        settle(view);
        // The window manager gives the window back its focus once the
        // question has gone; the offscreen platform needs asking.
        host_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(host_.get()));
        auto* search = view->findChild<QLineEdit*>(QStringLiteral("search_entry"));
        // With no row left there is no current index to read a name from, so this case ends with
        // the focus check on the search field.
        if (focused_name.isEmpty()) {
            QTRY_VERIFY(search->hasFocus());
            return;
        }
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(list->currentIndex().data(FileListModel::NameRole).toString(), focused_name);
    }

    void search_keys_move_to_results_and_clear() {
        VaultView* view = make_view(read_only_files());
        host_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(host_.get()));
        QListView* list = VaultViewTestAccess::file_list(view);
        auto* search = view->findChild<QLineEdit*>(QStringLiteral("search_entry"));
        search->setFocus();
        QTest::keyClicks(search, QStringLiteral("notas"));
        QCOMPARE(names_of(VaultViewTestAccess::filtered_files(view)), QStringList({"notas.txt"}));

        // Down does nothing useful in a one-line field, so it serves to step into the results,
        // where the first row becomes current.
        QTest::keyClick(search, Qt::Key_Down);
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(list->currentIndex().row(), 0);

        search->setFocus();
        // Escape clears the text and lists all three files again, but the focus stays in the field
        // so that a new search can be typed at once.
        QTest::keyClick(search, Qt::Key_Escape);
        QCOMPARE(search->text(), QString());
        QCOMPARE(VaultViewTestAccess::filtered_files(view).size(), std::size_t{3});
        QVERIFY(search->hasFocus());
    }

    void painted_row_buttons_route_clicks_to_their_row() {
        VaultView* view = make_view(read_only_files());
        // The row's position is read from the laid-out list, so pending layout events have to run
        // before visualRect() gives a usable rectangle.
        QApplication::processEvents();
        QListView* list = VaultViewTestAccess::file_list(view);
        const QRect second = list->visualRect(list->model()->index(1, 0));
        QString asked_about;
        answer_next<ConfirmDialog>([&asked_about](ConfirmDialog* dialog) {
            asked_about = dialog->findChild<QLabel*>(QStringLiteral("lbl_message"))->text();
            dialog->_on_cancel();
        });

        // The buttons are painted and are not widgets, so there is nothing to find by name. The
        // click goes to the list's viewport at the centre of the delete button's rectangle, worked
        // out from that of row 1.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          delete_button_rect(second).center());

        // The question must name the file of the clicked row. At this point no row has been picked
        // by the test, so a handler that used the current row would name another file.
        QTRY_VERIFY(asked_about.contains(QStringLiteral("'PDFs varios.zip'")));
    }

    void lock_button_reports_once_the_click_is_over() {
        int locks = 0;
        VaultView* view = make_view(open_copy(empty_template_), [&] { ++locks; });
        QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("btn_lock")),
                          Qt::LeftButton);
        // The signal may arrive after the click handler has returned, so it is waited for. That
        // delay lets a receiver remove the view without doing so in the middle of its button's own
        // event.
        QTRY_COMPARE(locks, 1);
    }

    void dropped_files_are_imported_and_folders_refused() {
        const fs::path folder = scratch("drop");
        write_text(folder / "suelto.txt", "x");
        fs::create_directories(folder / "carpeta");
        VaultView* view = make_view(open_copy(empty_template_));

        // One folder among the dropped items refuses the whole drop: "suelto.txt" is a valid file,
        // yet it is not imported and no question is asked.
        VaultViewTestAccess::drop_files(view,
                                        {qpath(folder / "suelto.txt"), qpath(folder / "carpeta")});
        QVERIFY(open_dialogs_of<ChoiceDialog>().empty());
        auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, QStringLiteral("Carpetas No Admitidas"));
        QVERIFY(messages[0].message.contains(QStringLiteral("carpeta")));
        QVERIFY(VaultViewTestAccess::current_files(view).empty());

        // A real drop event goes through the same question and summary.
        answer_next<ChoiceDialog>([](ChoiceDialog* dialog) { dialog->_on_proceed(); });
        // The events below only point to this data, so it has to live until both have been
        // delivered.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(qpath(folder / "suelto.txt"))});
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        // Sending the events directly would deliver the drop even after a refused enter, which a
        // real drag would not do. The acceptance is therefore checked by itself.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &drop);
        // The drop starts the import on a worker, so the new row is waited for. The earlier
        // refusal left the vault empty, which makes this file the only one.
        QTRY_COMPARE(names_of(VaultViewTestAccess::current_files(view)),
                     QStringList({"suelto.txt"}));
        messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, QStringLiteral("Importación Exitosa"));
    }

    void refresh_failure_is_reported() {
        // A private copy is needed because the vault gets locked here; locking the shared one
        // would make every later test that reads it fail.
        VaultManager& manager = open_copy(files_template_);
        VaultView* view = make_view(manager);
        // Locked directly on the manager, without telling the view, so the refresh below is what
        // runs into the locked vault and has to report it.
        manager.lock();
        VaultViewTestAccess::refresh_files(view);
        const auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, QStringLiteral("Error al Cargar Archivos"));
        QCOMPARE(messages[0].message,
                 QStringLiteral("La operación requiere que el baúl esté desbloqueado."));
    }
};

QTEST_MAIN(VaultViewTest)
#include "vault_view_test.moc"
