// What is done with one stored file from its row: the preview decrypted in
// memory (each kind of file, the refusals, the keys), the row menu, renaming
// through the dialog, and replacing the content.

#include "ui/views/file_actions_controller.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPdfView>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

#include "storage/cheap_vault.h"
#include "storage/vault_manager.h"
#include "ui/components/dialogs.h"
#include "ui/components/file_opener.h"
#include "ui/components/image_view.h"
#include "ui/components/preview_dialog.h"
#include "ui/components/rename_file_dialog.h"
#include "ui/jobs/preview_content.h"
#include "ui/support/fake_choosers.h"
#include "ui/support/screenshots.h"
#include "ui/support/vault_screen_helpers.h"
#include "ui/support/vault_view_test_access.h"
#include "ui/views/file_row_menu.h"
#include "ui/views/vault_view.h"

namespace fs = std::filesystem;
using namespace ferrolume;
using namespace ferrolume::testing;

namespace {

constexpr const char* PASSWORD = "correct horse battery";

// The size is passed explicitly, so content with zero bytes in it is written whole.
void write_bytes(const fs::path& path, const QByteArray& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(content.constData(), content.size());
}

// A file that cannot be opened reads as an empty string, without an error. A check against
// expected content therefore also fails when the file is missing.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The picture is 8 by 6 pixels, the size the "Imagen 8 × 6" rows expect to see announced. The
// format comes from the argument alone, as no file name is involved.
QByteArray encoded_image(const char* format) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    image.save(&device, format);
    return bytes;
}

// A PDF of `pages` pages, written by Qt into memory.
QByteArray made_pdf(int pages) {
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    QPdfWriter writer(&device);
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        // A QPdfWriter starts with its first page already open. Calling newPage() for page 1 too
        // would give a document of one page more than asked.
        if (page > 1)
            writer.newPage();
        painter.drawText(100, 100, QStringLiteral("Página %1").arg(page));
    }
    // Finishes the document while the buffer is still alive. Left to the painter's destructor, the
    // end of the PDF would be written only after the return value had been formed.
    painter.end();
    return bytes;
}

// Every file and folder below `folder`, by path.
QStringList everything_under(const QString& folder) {
    QStringList found;
    // Hidden and system entries are listed too, so a dot file left behind by a preview is also
    // found.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    // The order of a directory listing is not fixed; sorted, two listings of the same files
    // compare equal.
    found.sort();
    return found;
}

// The pages are told apart by object name, which is what the "page" column of the preview rows
// holds.
QString page_shown(PreviewDialog* dialog) {
    return dialog->findChild<QStackedWidget*>(QStringLiteral("preview_pages"))
        ->currentWidget()
        ->objectName();
}

// The label must exist under `root`, since the pointer is used without a check.
QString label_text(QWidget* root, const char* name) {
    return root->findChild<QLabel*>(QString::fromLatin1(name))->text();
}

}  // namespace

// Each test fills a vault with vault_with(), shows it in a view under host_, acts on it through
// keys, clicks or the controller, and waits with settle() before it looks at the vault or the
// dialogs. The vault and the view belong to one test or data row; the host window and the
// temporary folders serve the whole run.
class FileActionsControllerTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir root_;
    // /dev/shm is the memory file system of Linux. Qt replaces the six X with random characters,
    // so runs side by side do not share the folder.
    QTemporaryDir memory_{QStringLiteral("/dev/shm/ferrolume-test-XXXXXX")};
    // Counts the vaults made in this run, so that each one and its source files get folders of
    // their own, such as "vault_1" and "sources_1".
    int vaults_ = 0;
    std::unique_ptr<QWidget> host_;
    std::unique_ptr<VaultManager> manager_;
    // The folders that stand in for HOME, TMPDIR and XDG_RUNTIME_DIR. The preview test lists them
    // before and after, and the two listings must match.
    QStringList watched_;

    fs::path base() const { return fs::path(root_.path().toStdString()); }

    // A fresh unlocked vault holding `files` (name, content), in order.
    VaultManager& vault_with(const std::vector<std::pair<std::string, QByteArray>>& files) {
        const fs::path folder = base() / ("vault_" + std::to_string(++vaults_));
        // Assigning here destroys the manager of an earlier call. A reference returned before, or
        // a view still open on that vault, must not be used afterwards.
        manager_ = testing_support::create_cheap_vault_manager(folder, "Documentos", PASSWORD);
        for (const auto& [name, content] : files) {
            const fs::path source = base() / ("sources_" + std::to_string(vaults_)) / name;
            write_bytes(source, content);
            manager_->import_file(source);
        }
        // Valid until the next call of this function or until cleanup(), whichever comes first.
        return *manager_;
    }

    VaultView* make_view(VaultManager& manager) { return show_vault_view(host_.get(), manager); }

    // Processes events until the view has no job running, for 20 seconds at most. When the time
    // runs out the failure is recorded, but only this function returns: the caller goes on with
    // its next line.
    static void settle(VaultView* view) {
        QTRY_VERIFY_WITH_TIMEOUT(!VaultViewTestAccess::job_running(view), 20000);
    }

    // The keys of these tests go to the list, so it is given the focus before any is pressed.
    static QListView* focused_list(VaultView* view) {
        QListView* list = VaultViewTestAccess::file_list(view);
        list->setFocus();
        return list;
    }

    // Opens the preview on the file in `row` with Enter, and waits for it to
    // show something other than its progress.
    PreviewDialog* preview_row(VaultView* view, int row) {
        QListView* list = focused_list(view);
        list->setCurrentIndex(list->model()->index(row, 0));
        QTest::keyClick(list, Qt::Key_Return);
        // On failure QTRY_COMPARE does a plain return, which does not compile in a function that
        // returns a pointer. The lambda, called at once, gives it a void function to return from.
        [&] { QTRY_COMPARE(open_dialogs_of<PreviewDialog>().size(), std::size_t{1}); }();
        PreviewDialog* dialog = open_dialogs_of<PreviewDialog>().front();
        // The dialog opens before its content is ready; once the job is over, the page it shows is
        // the final one.
        settle(view);
        return dialog;
    }

    // Null when no popup is open or when the open one is of another kind, so callers wait on it
    // with QTRY_VERIFY.
    static FileRowMenu* open_menu() {
        return qobject_cast<FileRowMenu*>(QApplication::activePopupWidget());
    }

    static QAction* menu_action(FileRowMenu* menu, const char* name) {
        return menu->findChild<QAction*>(QString::fromLatin1(name));
    }

  private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        // The places a careless preview would leave plaintext, private to
        // this run so that their listing means something.
        QVERIFY(memory_.isValid());
        // The environment is changed before prepare_interface_for_tests() and before any view
        // exists, so whatever they look up already leads to the private folders.
        for (const char* variable : {"HOME", "TMPDIR", "XDG_RUNTIME_DIR"}) {
            // The runtime folder is in memory, as a session manager makes it.
            const QTemporaryDir& parent =
                std::string_view(variable) == "XDG_RUNTIME_DIR" ? memory_ : root_;
            const QString folder = parent.filePath(QString::fromLatin1(variable));
            QVERIFY(QDir().mkpath(folder));
            // Access for the owner alone, as the XDG rules demand of a runtime folder.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv(variable, folder.toLocal8Bit());
            watched_ << folder;
        }
        // Confirms that Qt takes its temporary folder from the variable just set. Otherwise the
        // listing of TMPDIR would watch a folder that nobody writes to.
        QCOMPARE(QDir::tempPath(), root_.filePath(QStringLiteral("TMPDIR")));
        prepare_interface_for_tests();
        host_ = std::make_unique<QWidget>();
        host_->resize(1000, 640);
        host_->show();
    }

    void cleanup() {
        // Runs after a failed test as well, and the rename rows with a refused name leave their
        // dialog open for it to close.
        for (PreviewDialog* dialog : open_dialogs_of<PreviewDialog>())
            dialog->close();
        for (RenameFileDialog* dialog : open_dialogs_of<RenameFileDialog>())
            dialog->close();
        take_messages();
        // The views refer to the manager, so they are deleted before it is released. A test that
        // already deleted its own view leaves nothing here, because a destroyed child leaves its
        // parent's list.
        qDeleteAll(host_->findChildren<VaultView*>(Qt::FindDirectChildrenOnly));
        manager_.reset();
    }

    // ---- Preview -------------------------------------------------------------

    void preview_shows_each_kind_data() {
        // Two flags change how the vault is prepared: `beyond_limit` swaps the file for an
        // oversized one, and `tampered` damages the stored payload.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("beyond_limit");
        QTest::addColumn<bool>("tampered");
        QTest::addColumn<QString>("page");
        // What the page shows: the image's size, the text and its encoding,
        // the card's note, or the notice's title.
        QTest::addColumn<QString>("shown");

        QTest::newRow("PNG → the picture")
            << "foto.png" << encoded_image("PNG") << false << false << "preview_image"
            << "Imagen 8 × 6";
        // The name has no extension, so only the content can tell that this is a picture.
        QTest::newRow("JPEG, whatever its name → the picture")
            << "sin extensión" << encoded_image("JPEG") << false << false << "preview_image"
            << "Imagen 8 × 6";
        // The tags have to appear as typed, which shows that the text is not rendered as HTML. The
        // expected value joins the text and its encoding label with a bar.
        QTest::newRow("UTF-8 text → the text")
            << "notas.txt" << QByteArray("Año nuevo: ñandú 12 €\n<b>no es HTML</b>\n") << false
            << false << "preview_text_page"
            << QStringLiteral("Año nuevo: ñandú 12 €\n<b>no es HTML</b>\n|Texto UTF-8");
        // The byte f3 would open a longer sequence in UTF-8, but a plain "n" follows it, so the
        // text is not valid UTF-8 and has to be read as Latin-1.
        QTest::newRow("Latin-1 text → decoded as Latin-1")
            << "carta.txt" << QByteArray("Canci\xf3n de cuna, se\xf1or") << false << false
            << "preview_text_page" << QStringLiteral("Canción de cuna, señor|Texto Latin-1");
        QTest::newRow("PDF → its pages")
            << "informe.pdf" << made_pdf(2) << false << false << "preview_pdf"
            << "Documento PDF de 2 página(s)";
        // It begins like a PDF and breaks off inside its first object. It is therefore recognised
        // as one, cannot be opened, and ends on the card with a note of its own.
        QTest::newRow("damaged PDF → the card, saying so")
            << "roto.pdf" << QByteArray("%PDF-1.7\n1 0 obj << /Type /Catalog") << false << false
            << "preview_card"
            << QStringLiteral(
                   "Parece un PDF, pero no se puede mostrar (dañado, o protegido con "
                   "contraseña).");
        // The length is given because the content holds zero bytes; without it the array would
        // stop at the first, which is its first byte, and be empty.
        QTest::newRow("binary → the card")
            << "datos.bin" << QByteArray("\x00\x01\x02\xff\xfe binario\x00\x10", 16) << false
            << false << "preview_card"
            << QStringLiteral("No hay vista previa para este tipo de archivo.");
        // The empty content is only a placeholder: the test body deletes that entry and imports a
        // file one byte over the limit under the same name.
        QTest::newRow("beyond the limit → refused before decrypting")
            << "enorme.txt" << QByteArray() << true << false << "preview_notice"
            << QStringLiteral("Demasiado Grande para la Vista Previa");
        QTest::newRow("tampered payload → the damage, nothing of the content")
            << "secreto.txt" << QByteArray("texto que no debe verse") << false << true
            << "preview_notice" << QStringLiteral("Archivo Alterado o Dañado");
    }

    void preview_shows_each_kind() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, beyond_limit);
        QFETCH(bool, tampered);
        QFETCH(QString, page);
        QFETCH(QString, shown);
        VaultManager& manager = vault_with({{name.toStdString(), content}});
        if (beyond_limit) {
            // Written sparse: only its size matters, and that is checked
            // before anything is decrypted.
            const fs::path source = base() / "grande" / name.toStdString();
            fs::create_directories(source.parent_path());
            std::ofstream(source).close();
            fs::resize_file(source, PREVIEW_SIZE_LIMIT + 1);
            // The placeholder is removed first, so that the big file is the only entry and at(0)
            // below finds it.
            manager.delete_file(manager.list_files().at(0).id);
            manager.import_file(source);
        }
        // Read after the swap above, so the id and the hash belong to the file that is now stored.
        const FileEntry entry = manager.list_files().at(0);
        if (tampered) {
            const fs::path payload = manager.data_dir() / (entry.id + ".dat");
            std::string sealed = read_bytes(payload);
            // Flips a single bit in the middle and keeps the length, so the damage cannot be
            // noticed from the size of the payload.
            sealed[sealed.size() / 2] = static_cast<char>(sealed[sealed.size() / 2] ^ 0x40);
            // Write permission is set before the payload is opened again. If it were missing, the
            // stream would fail without a word, the payload would stay intact and the row would
            // test nothing.
            fs::permissions(payload, fs::perms::owner_read | fs::perms::owner_write);
            std::ofstream(payload, std::ios::binary | std::ios::trunc) << sealed;
        }
        VaultView* view = make_view(manager);
        // Listed once the vault and the view are ready, so that a difference can come only from
        // opening the preview.
        QStringList before;
        for (const QString& folder : watched_)
            before << everything_under(folder);

        PreviewDialog* dialog = preview_row(view, 0);

        QCOMPARE(dialog->file_id(), entry.id);
        QCOMPARE(page_shown(dialog), page);
        // The text box exists whichever page is shown, so it can be checked for leftovers on the
        // other pages too.
        auto* text = dialog->findChild<QPlainTextEdit*>(QStringLiteral("preview_text"));
        if (page == QLatin1String("preview_image")) {
            QCOMPARE(
                dialog->findChild<ImageView*>(QStringLiteral("preview_image"))->accessibleName(),
                shown);
        } else if (page == QLatin1String("preview_text_page")) {
            QCOMPARE(text->toPlainText() + u'|' + label_text(dialog, "lbl_text_encoding"), shown);
        } else if (page == QLatin1String("preview_pdf")) {
            QCOMPARE(
                dialog->findChild<QPdfView*>(QStringLiteral("preview_pdf_view"))->accessibleName(),
                shown);
        } else if (page == QLatin1String("preview_card")) {
            QCOMPARE(label_text(dialog, "card_note"), shown);
            // The card shows the hash that the vault keeps for the entry.
            QCOMPARE(label_text(dialog, "card_sha256"), QString::fromStdString(entry.sha256));
        } else {
            QCOMPARE(label_text(dialog, "lbl_notice_title"), shown);
        }
        // On any other page the hidden text box has to be empty: content that was loaded but not
        // shown would also be a leak.
        if (page != QLatin1String("preview_text_page"))
            QCOMPARE(text->toPlainText(), QString());
        if (tampered) {
            QVERIFY(label_text(dialog, "lbl_notice_text")
                        .contains(QStringLiteral("No se muestra nada de su contenido.")));
        }
        QStringList after;
        for (const QString& folder : watched_)
            after << everything_under(folder);
        // Paths are compared, not contents: no file or folder may have appeared or gone in the
        // watched places.
        QCOMPARE(after, before);
        QVERIFY(!QApplication::clipboard()->text().contains(QStringLiteral("Canci")));
        // Saved last, after the folders have been compared, so the picture itself cannot count as
        // something the preview left behind.
        save_screen(dialog, QStringLiteral("preview_") + page);
    }

    // "Abrir con…" on the card of a file with no preview: the preview
    // closes, the checked copy goes to the desktop's program from the
    // private runtime folder, and it is shredded when the view goes.
    void the_cards_open_with_hands_a_copy_to_the_desktop() {
        // Takes the place of the desktop's opener: it notes the path and reports success without
        // starting a program.
        struct RecordingOpener : FileOpener {
            // Points to a list of the test's own, because the opener itself is handed over to
            // set_file_opener() and the test keeps no pointer to it.
            QStringList* opened = nullptr;
            bool open_file(const QString& path) override {
                opened->append(path);
                return true;
            }
        };
        QStringList opened;
        auto opener = std::make_unique<RecordingOpener>();
        opener->opened = &opened;
        set_file_opener(std::move(opener));
        // Eleven bytes: three control bytes and the eight of " binario". The length is needed
        // because the first byte is zero.
        const QByteArray content("\x00\x01\x02 binario", 11);
        VaultView* view = make_view(vault_with({{"datos.bin", content}}));
        PreviewDialog* dialog = preview_row(view, 0);
        QCOMPARE(page_shown(dialog), QStringLiteral("preview_card"));

        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btn_open_with")),
                          Qt::LeftButton);

        QTRY_VERIFY(open_dialogs_of<PreviewDialog>().empty());
        // The copy is handed over some time after the click, so the test waits for the path to
        // arrive.
        QTRY_COMPARE(opened.size(), 1);
        const fs::path copy = opened.front().toStdString();
        // Two levels up from the copy is the runtime folder: the copy lies in a subfolder of its
        // own, not directly in the shared one.
        QCOMPARE(copy.parent_path().parent_path(),
                 fs::path(memory_.filePath(QStringLiteral("XDG_RUNTIME_DIR")).toStdString()));
        QCOMPARE(QByteArray::fromStdString(read_bytes(copy)), content);
        QCOMPARE(label_text(view, "lbl_opened_files"), QStringLiteral("1 archivo abierto"));
        // Deleting the view here stands for its normal end, which has to take the opened copies
        // with it; the last check finds their folder gone.
        delete view;
        // The recording opener is taken out before `opened` goes out of scope, since it holds a
        // pointer to that list.
        set_file_opener(nullptr);
        QVERIFY(!fs::exists(copy.parent_path()));
    }

    // In a PDF, Page Down and the arrows down scroll through the pages, and
    // Right still moves on to the next file.
    void a_pdf_scrolls_by_keyboard() {
        // Four pages make the document taller than the view, so there is room to scroll; the
        // second file gives the Right key somewhere to go.
        VaultView* view =
            make_view(vault_with({{"a.pdf", made_pdf(4)}, {"b.txt", QByteArray("segundo")}}));
        PreviewDialog* dialog = preview_row(view, 0);
        auto* pdf = dialog->findChild<QPdfView*>(QStringLiteral("preview_pdf_view"));
        // The keys below are sent to the PDF view, and the test first waits until the dialog has
        // given it the focus by itself.
        QTRY_VERIFY(pdf->hasFocus());
        QCOMPARE(pdf->verticalScrollBar()->value(), 0);

        QTest::keyClick(pdf, Qt::Key_PageDown);
        QTRY_VERIFY(pdf->verticalScrollBar()->value() > 0);
        // Kept to show that the Down key scrolls further from where Page Down stopped.
        const int after_page_down = pdf->verticalScrollBar()->value();
        QTest::keyClick(pdf, Qt::Key_Down);
        QTRY_VERIFY(pdf->verticalScrollBar()->value() > after_page_down);
        // Scrolling down must not have moved the preview to the next file.
        QCOMPARE(dialog->file_id(), manager_->list_files().at(0).id);

        QTest::keyClick(pdf, Qt::Key_Right);
        auto* text = dialog->findChild<QPlainTextEdit*>(QStringLiteral("preview_text"));
        QTRY_COMPARE(text->toPlainText(), QStringLiteral("segundo"));
        // The text can be visible while the job that brought it is still finishing, so the test
        // waits for that before cleanup() deletes the view.
        settle(view);
    }

    // Right and Left move through the files as the list shows them, and
    // stop at either end; Escape closes.
    void preview_keys_move_through_the_list() {
        VaultView* view = make_view(
            vault_with({{"a.txt", QByteArray("primero")}, {"b.txt", QByteArray("segundo")}}));
        PreviewDialog* dialog = preview_row(view, 0);
        auto* text = dialog->findChild<QPlainTextEdit*>(QStringLiteral("preview_text"));
        QCOMPARE(text->toPlainText(), QStringLiteral("primero"));

        // Sent to the text box, which has its own use for the arrow keys: the preview has to get
        // them even while the text is what the user is on.
        QTest::keyClick(text, Qt::Key_Right);
        QTRY_COMPARE(text->toPlainText(), QStringLiteral("segundo"));
        settle(view);
        // Down also means the next file here. On the last one it must do nothing, neither wrap to
        // the first nor empty the page.
        QTest::keyClick(dialog, Qt::Key_Down);  // already the last
        settle(view);
        QCOMPARE(text->toPlainText(), QStringLiteral("segundo"));
        QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("btn_preview_next"))->isEnabled());
        QTest::keyClick(text, Qt::Key_Left);
        QTRY_COMPARE(text->toPlainText(), QStringLiteral("primero"));
        settle(view);

        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(open_dialogs_of<PreviewDialog>().empty());
    }

    void double_click_opens_the_preview() {
        VaultView* view =
            make_view(vault_with({{"a.txt", QByteArray("uno")}, {"b.txt", QByteArray("dos")}}));
        QListView* list = VaultViewTestAccess::file_list(view);
        // A point inside the second row, 60 pixels to the right of its corner and 20 below it.
        const QPoint on_name =
            list->visualRect(list->model()->index(1, 0)).topLeft() + QPoint(60, 20);
        // As the window system sends it: a click, then the second press.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, on_name);
        // Mouse events go to the viewport, the part of an item view that receives them. The first
        // click alone must not have opened a second preview, hence the exact count of 1 below.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, on_name);
        QTRY_COMPARE(open_dialogs_of<PreviewDialog>().size(), std::size_t{1});
        settle(view);
        QCOMPARE(open_dialogs_of<PreviewDialog>().front()->file_id(),
                 manager_->list_files().at(1).id);
    }

    // Search finds the next match from the cursor, wraps around, and says
    // when there is none.
    void preview_search_finds_in_the_text() {
        // The word stands at 0 and at 13: seven letters and a line break take 0 to 7, "pera" and
        // its break 8 to 12.
        VaultView* view =
            make_view(vault_with({{"lista.txt", QByteArray("manzana\npera\nmanzana verde\n")}}));
        PreviewDialog* dialog = preview_row(view, 0);
        auto* search = dialog->findChild<QLineEdit*>(QStringLiteral("preview_search"));
        auto* text = dialog->findChild<QPlainTextEdit*>(QStringLiteral("preview_text"));
        QTest::keyClick(text, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(search->hasFocus());

        QTest::keyClicks(search, QStringLiteral("manzana"));
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(text->textCursor().selectionStart(), 0);
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(text->textCursor().selectionStart(), 13);
        // There is no third match, so the search starts again at the top and finds the one at 0,
        // with no message about it.
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(text->textCursor().selectionStart(), 0);
        QCOMPARE(label_text(dialog, "lbl_search_result"), QString());
        // Enter in the search field only searches; it must not press a button of the dialog and
        // close it.
        QVERIFY(open_dialogs_of<PreviewDialog>().size() == 1);

        // Selected first, so that typing replaces the earlier word instead of adding to it.
        search->selectAll();
        QTest::keyClicks(search, QStringLiteral("kiwi"));
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(label_text(dialog, "lbl_search_result"), QStringLiteral("Sin coincidencias"));
    }

    // What locking does first (every open question answered "no") closes the
    // preview; the view's end (the lock itself) takes it with it.
    void locking_closes_the_preview() {
        VaultView* view = make_view(vault_with({{"nota.txt", QByteArray("privado")}}));
        // A QPointer becomes null when its dialog is destroyed, so the checks see the object gone
        // and not just hidden.
        QPointer<PreviewDialog> dialog = preview_row(view, 0);
        close_all_modal_dialogs();
        QTRY_VERIFY(dialog.isNull());

        dialog = preview_row(view, 0);
        delete view;
        // Checked without waiting: the dialog has to be gone as soon as the deletion of the view
        // returns.
        QVERIFY(dialog.isNull());
    }

    // ---- Row menu --------------------------------------------------------------

    void row_menu_opens_by_mouse_and_keyboard_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("right-click") << 0;
        QTest::newRow("Menu key") << 1;
        QTest::newRow("Shift+F10") << 2;
    }

    void row_menu_opens_by_mouse_and_keyboard() {
        QFETCH(int, how);
        VaultView* view =
            make_view(vault_with({{"a.txt", QByteArray("uno")}, {"b.txt", QByteArray("dos")}}));
        QListView* list = focused_list(view);
        // The second row is chosen, so a menu that always acted on the first would be caught by
        // the hash at the end.
        list->setCurrentIndex(list->model()->index(1, 0));
        if (how == 0) {
            const QPoint at = list->visualRect(list->model()->index(1, 0)).center();
            QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
            // The simulated press does not bring a context menu event with it as the window
            // system's would, so the event is sent by hand, with the position both in the viewport
            // and on the screen.
            QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                    list->viewport()->mapToGlobal(at));
            QApplication::sendEvent(list->viewport(), &event);
        } else if (how == 1) {
            QTest::keyClick(list, Qt::Key_Menu);
        } else {
            QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        }
        QTRY_VERIFY(open_menu() != nullptr);
        FileRowMenu* menu = open_menu();

        QStringList announced;
        // The names are read through the accessibility interface, so the list holds what a screen
        // reader would announce, in its order. Children without a name are left out.
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(menu);
        for (int i = 0; i < access->childCount(); ++i) {
            const QString name = access->child(i)->text(QAccessible::Name);
            if (!name.isEmpty())
                announced << name;
        }
        QCOMPARE(announced, QStringList({"Vista previa", "Abrir con…", "Extraer…", "Renombrar",
                                         "Reemplazar contenido…", "Copiar SHA-256", "Borrar"}));
        save_screen(host_.get(), QStringLiteral("file_row_menu"));

        // The menu acts on the row it was opened on.
        menu_action(menu, "action_copy_sha256")->trigger();
        menu->close();
        QTRY_COMPARE(QApplication::clipboard()->text(),
                     QString::fromStdString(manager_->list_files().at(1).sha256));
    }

    void row_menu_entries_reach_their_actions() {
        ScopedFakeChoosers choosers;
        VaultView* view =
            make_view(vault_with({{"a.txt", QByteArray("uno")}, {"b.txt", QByteArray("dos")}}));
        QListView* list = focused_list(view);
        list->setCurrentIndex(list->model()->index(1, 0));
        // Taken now, because the last action of this test deletes the entry and its id and name
        // are compared before that.
        const FileEntry second = manager_->list_files().at(1);
        // Opens the menu on the current row with the Menu key and sets off one action by name.
        // trigger() does not go through a click, so the menu may stay open; it is closed to let
        // the next call find a new one.
        const auto choose = [list](const char* action) {
            QTest::keyClick(list, Qt::Key_Menu);
            QTRY_VERIFY(open_menu() != nullptr);
            menu_action(open_menu(), action)->trigger();
            if (FileRowMenu* still_open = open_menu())
                still_open->close();
        };

        choose("action_preview");
        QTRY_COMPARE(open_dialogs_of<PreviewDialog>().size(), std::size_t{1});
        QCOMPARE(open_dialogs_of<PreviewDialog>().front()->file_id(), second.id);
        settle(view);
        open_dialogs_of<PreviewDialog>().front()->close();
        QTRY_VERIFY(open_dialogs_of<PreviewDialog>().empty());

        choose("action_rename");
        QTRY_COMPARE(open_dialogs_of<RenameFileDialog>().size(), std::size_t{1});
        open_dialogs_of<RenameFileDialog>().front()->close();
        QTRY_VERIFY(open_dialogs_of<RenameFileDialog>().empty());

        // No folder has been prepared as an answer. The title recorded by the fake chooser is
        // enough to show that the action was reached, and for the right file.
        choose("action_extract");
        QTRY_COMPARE(choosers->folder_titles.size(), 1);
        QCOMPARE(choosers->folder_titles.front(), QStringLiteral("Exportar 'b.txt' a carpeta"));

        choose("action_replace");
        QTRY_COMPARE(choosers->file_titles.size(), 1);
        QCOMPARE(choosers->file_titles.front(),
                 QStringLiteral("Elegir el nuevo contenido de 'b.txt'"));

        // The answer is set up before the action, which asks for confirmation. Deleting comes last
        // because the other actions need the second row.
        answer_next<ConfirmDialog>([](ConfirmDialog* dialog) { dialog->_on_confirm(); });
        choose("action_delete");
        QTRY_COMPARE(manager_->list_files().size(), std::size_t{1});
        QCOMPARE(manager_->list_files().at(0).original_name, std::string("a.txt"));
        settle(view);
    }

    // ---- Rename ---------------------------------------------------------------

    void rename_through_the_dialog_data() {
        QTest::addColumn<QString>("typed");
        // The rule the dialog shows; empty when the name is taken.
        QTest::addColumn<QString>("problem");
        QTest::newRow("new name with blanks and accents")
            << QStringLiteral("Acta reunión 2024.txt") << QString();
        QTest::newRow("recovered file gets its real name")
            << QStringLiteral("contrato.pdf") << QString();
        QTest::newRow("slash") << QStringLiteral("a/b.txt")
                               << QStringLiteral("El nombre no puede contener «/».");
        QTest::newRow("empty") << QString() << QStringLiteral("El nombre no puede estar vacío.");
        QTest::newRow("dot-dot") << QStringLiteral("..")
                                 << QStringLiteral("El nombre no puede ser «.» ni «..».");
        // 128 letters of two bytes each in UTF-8 make 256, one over the limit, though a count of
        // characters would let the name pass.
        QTest::newRow("256 bytes")
            << QString(128, QChar(u'ñ'))
            << QStringLiteral("El nombre ocupa 256 bytes; el máximo es 255.");
    }

    void rename_through_the_dialog() {
        QFETCH(QString, typed);
        QFETCH(QString, problem);
        VaultManager& manager = vault_with({{"notas.txt", QByteArray("contenido")}});
        const FileEntry before = manager.list_files().at(0);
        // Kept to show afterwards that renaming leaves the encrypted payload exactly as it was.
        const std::string payload_before = read_bytes(manager.data_dir() / (before.id + ".dat"));
        VaultView* view = make_view(manager);

        QListView* list = focused_list(view);
        list->setCurrentIndex(list->model()->index(0, 0));
        QTest::keyClick(list, Qt::Key_F2);
        QTRY_COMPARE(open_dialogs_of<RenameFileDialog>().size(), std::size_t{1});
        RenameFileDialog* dialog = open_dialogs_of<RenameFileDialog>().front();
        auto* entry = dialog->findChild<QLineEdit*>(QStringLiteral("file_name_entry"));
        QCOMPARE(entry->text(), QStringLiteral("notas.txt"));
        // Only the part before the extension is selected, so typing over it keeps ".txt".
        QCOMPARE(entry->selectedText(), QStringLiteral("notas"));

        entry->setText(typed);
        QTest::keyClick(entry, Qt::Key_Return);
        // A refused name leaves the dialog open with the rule it breaks, and the vault untouched.
        // The row ends here and cleanup() closes the dialog.
        if (!problem.isEmpty()) {
            QCOMPARE(label_text(dialog, "lbl_name_problem"), problem);
            QVERIFY(dialog->isVisible());
            QCOMPARE(manager.list_files().at(0).original_name, before.original_name);
            return;
        }
        // Gone once it has reported the name, which starts the job.
        QPointer<RenameFileDialog> reported(dialog);
        QTRY_VERIFY(reported.isNull());
        // The dialog goes before the renaming is done, so the vault is read only once the job has
        // ended.
        settle(view);
        QVERIFY(take_messages().empty());
        const FileEntry after = manager.list_files().at(0);
        QCOMPARE(QString::fromStdString(after.original_name), typed);
        // The id stays the same, so anything that refers to the file by its id still finds it
        // under the new name.
        QCOMPARE(after.id, before.id);
        QCOMPARE(read_bytes(manager.data_dir() / (after.id + ".dat")), payload_before);
        QCOMPARE(VaultViewTestAccess::file_model(view)
                     ->index(0, 0)
                     .data(FileListModel::NameRole)
                     .toString(),
                 typed);
        // The renamed row is still the one the user is on.
        QCOMPARE(VaultViewTestAccess::file_list(view)->currentIndex().row(), 0);
    }

    // ---- Replace ---------------------------------------------------------------

    void replace_then_extract_gives_the_new_bytes() {
        ScopedFakeChoosers choosers;
        VaultManager& manager = vault_with({{"informe.txt", QByteArray("versión antigua")}});
        const FileEntry old_entry = manager.list_files().at(0);
        // Its name differs from the stored one on purpose: the content is replaced, but the entry
        // must still be called "informe.txt".
        const fs::path replacement = base() / "nuevo" / "borrador 2.txt";
        write_bytes(replacement, QByteArray("versión nueva, más larga que la antigua"));
        VaultView* view = make_view(manager);
        // Queued before the action runs, as the chooser's answer to the question for the new file.
        choosers->file_answers.push_back({QString::fromStdString(replacement.string())});
        QString question;
        answer_next<ConfirmDialog>([&question](ConfirmDialog* dialog) {
            // The text is copied before the dialog is confirmed, since the dialog may not exist
            // any more when the test checks it.
            question = dialog->findChild<QLabel*>(QStringLiteral("lbl_message"))->text();
            dialog->_on_confirm();
        });

        VaultViewTestAccess::file_actions(view)->replace_content(old_entry.id);
        settle(view);

        QVERIFY(question.contains(QStringLiteral("'informe.txt' por el de 'borrador 2.txt'")));
        const auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, QStringLiteral("Contenido Reemplazado"));
        const std::vector<FileEntry> listed = manager.list_files();
        QCOMPARE(listed.size(), std::size_t{1});
        QCOMPARE(listed[0].original_name, std::string("informe.txt"));
        // The new content is stored under another id, so the old payload has to be gone and not
        // left beside it.
        QVERIFY(!fs::exists(manager.data_dir() / (old_entry.id + ".dat")));
        const fs::path out = base() / "extraido";
        fs::create_directories(out);
        // The file is exported from the vault again, so the check covers what was really stored
        // and not only what the list says.
        QCOMPARE(read_bytes(manager.export_file(listed[0].id, out)),
                 std::string("versión nueva, más larga que la antigua"));
        // The list on the screen must carry the new id as well; with the old one, the next action
        // on the row would look for an entry that no longer exists.
        QCOMPARE(VaultViewTestAccess::current_files(view).at(0).id, listed[0].id);
    }

    // Saying no to the question changes nothing.
    void replace_declined_keeps_the_content() {
        ScopedFakeChoosers choosers;
        VaultManager& manager = vault_with({{"informe.txt", QByteArray("versión antigua")}});
        const FileEntry entry = manager.list_files().at(0);
        const fs::path replacement = base() / "otro" / "x.txt";
        write_bytes(replacement, QByteArray("otra cosa"));
        VaultView* view = make_view(manager);
        choosers->file_answers.push_back({QString::fromStdString(replacement.string())});
        // A replacement file has been chosen by then, so this refusal is the last point at which
        // nothing has changed.
        answer_next<ConfirmDialog>([](ConfirmDialog* dialog) { dialog->_on_cancel(); });

        VaultViewTestAccess::file_actions(view)->replace_content(entry.id);
        settle(view);

        // The same id means that no new content was stored, since a replacement changes it.
        QCOMPARE(manager.list_files().at(0).id, entry.id);
        QVERIFY(take_messages().empty());
    }
};

QTEST_MAIN(FileActionsControllerTest)
#include "file_actions_controller_test.moc"
