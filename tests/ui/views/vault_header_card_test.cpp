// Where things are: the unlocked vault's header shows the vault's folder and
// opens it in the desktop's file manager; a successful extraction offers to
// open the folder it wrote into.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>

#include "storage/cheap_vault.h"
#include "storage/vault_manager.h"
#include "ui/components/elided_label.h"
#include "ui/components/folder_opener.h"
#include "ui/support/app_test_helpers.h"
#include "ui/support/fake_choosers.h"
#include "ui/support/vault_view_test_access.h"
#include "ui/views/vault_view.h"

namespace fs = std::filesystem;
using namespace ferrolume;
using namespace ferrolume::testing;

namespace {

const std::string PASSWORD = "clave-larga-123";

// Records what it is asked to open instead of starting a file manager.
class RecordingOpener : public FolderOpener {
  public:
    // Keeps the request in opened and answers with succeed, so a test that sets succeed to false
    // before the click plays a desktop that fails to open the folder.
    bool open_folder(const QString& folder) override {
        opened << folder;
        return succeed;
    }
    QStringList opened;
    bool succeed = true;
};

}  // namespace

class VaultHeaderCardTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir root_;
    std::unique_ptr<VaultManager> manager_;
    std::unique_ptr<QWidget> host_;
    // Borrowed pointer: init() hands the opener itself to set_folder_opener(), and cleanup()
    // replaces it there. Use it only inside a test body, between those two calls.
    RecordingOpener* opener_ = nullptr;
    QString folder_;

    VaultView* make_view() { return show_vault_view(host_.get(), *manager_); }

  private slots:
    // The vault, its one file and the host window are made once and shared by every test here, so
    // a test must not alter the vault's contents.
    void initTestCase() {
        QApplication::setQuitOnLastWindowClosed(false);
        // Long enough that the header, at the smallest window, cannot show it whole.
        const fs::path folder = fs::path(root_.path().toStdString()) /
                                "una carpeta con un nombre muy largo para ver el recorte" /
                                "y otra carpeta más dentro de la anterior" / "Baúl";
        manager_ = testing_support::create_cheap_vault_manager(folder, "Documentos", PASSWORD);
        const fs::path source = fs::path(root_.path().toStdString()) / "informe.txt";
        write_file(source, "contenido");
        manager_->import_file(source);
        // Taken from the manager, not from the local path, so that the tests compare with the
        // folder exactly as the manager reports it.
        folder_ = QString::fromStdString(manager_->vault_path().string());
        host_ = std::make_unique<QWidget>();
        host_->resize(600, 640);
        host_->show();
    }

    void init() {
        auto opener = std::make_unique<RecordingOpener>();
        // The raw pointer has to be taken before the move on the next line, which leaves the local
        // unique_ptr empty.
        opener_ = opener.get();
        set_folder_opener(std::move(opener));
    }

    void cleanup() {
        close_all_dialogs();
        // The host outlives each test, so the view added to it must be deleted here, or the next
        // test would run with two views in the same window.
        qDeleteAll(host_->findChildren<VaultView*>(Qt::FindDirectChildrenOnly));
        set_folder_opener(nullptr);
    }

    void the_header_shows_the_folder_and_opens_it() {
        VaultView* view = make_view();
        auto* label = view->findChild<ElidedLabel*>(QStringLiteral("lbl_vault_folder"));
        QVERIFY(label != nullptr);
        QCOMPARE(label->full_text(), folder_);
        // Whether the text is cut depends on the width the layout gives the label, so this waits
        // for the layout instead of checking once.
        QTRY_VERIFY(label->is_elided());
        // The tooltip carries the path HTML-escaped, while the label itself is plain text and
        // shows the path's characters as they are.
        QVERIFY(label->toolTip().contains(folder_.toHtmlEscaped()));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // The middle gives way: both ends of the path stay readable.
        QVERIFY(label->text().endsWith(QStringLiteral("Baúl")));
        QVERIFY(label->text().contains(QChar(0x2026)));

        click(view->findChild<QPushButton*>(QStringLiteral("btn_open_vault_folder")));
        QCOMPARE(opener_->opened, QStringList{folder_});
    }

    void a_folder_the_desktop_cannot_open_is_reported() {
        opener_->succeed = false;
        VaultView* view = make_view();
        click(view->findChild<QPushButton*>(QStringLiteral("btn_open_vault_folder")));
        QTRY_VERIFY(visible_dialog(QStringLiteral("No se Pudo Abrir la Carpeta")) != nullptr);
    }

    void a_successful_extraction_offers_its_folder() {
        ScopedFakeChoosers choosers;
        const QString out = root_.path() + QStringLiteral("/salida");
        QVERIFY(QDir().mkpath(out));
        // The answer is queued before the export starts, since the export asks for its destination
        // through the fake chooser.
        choosers->folder_answers.push_back(out);
        VaultView* view = make_view();
        VaultViewTestAccess::export_file(view, VaultViewTestAccess::current_files(view).front().id);
        QTRY_VERIFY(visible_dialog(QStringLiteral("Extracción Exitosa")) != nullptr);
        FerrolumeDialog* message = visible_dialog(QStringLiteral("Extracción Exitosa"));
        auto* open = message->findChild<QPushButton*>(QStringLiteral("btn_open_folder"));
        QVERIFY(open != nullptr);
        QCOMPARE(open->text(), QStringLiteral("📂 Abrir carpeta"));
        click(open);
        QCOMPARE(opener_->opened, QStringList{out});
        // The button does two things: it opens the folder and it also closes the message that
        // offered it.
        QTRY_VERIFY(visible_dialog(QStringLiteral("Extracción Exitosa")) == nullptr);
    }
};

QTEST_MAIN(VaultHeaderCardTest)
#include "vault_header_card_test.moc"
