// Names the user or a file chose, on every screen that shows them: shown
// literally (never as markup), elided in the middle with the whole name as
// tooltip, and never pushing a control out of sight.
#include <QAbstractItemModel>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <string>

#include "storage/app_config.h"
#include "storage/cheap_vault.h"
#include "storage/vault_manager.h"
#include "ui/app.h"
#include "ui/components/dialogs.h"
#include "ui/components/elided_label.h"
#include "ui/support/app_test_access.h"
#include "ui/support/app_test_helpers.h"
#include "ui/support/screenshots.h"
#include "ui/support/vault_screen_helpers.h"
#include "ui/support/vault_view_test_access.h"
#include "ui/views/file_list_model.h"
#include "ui/views/file_row_layout.h"
#include "ui/views/locked_view.h"
#include "ui/views/sidebar.h"
#include "ui/views/vault_view.h"

using namespace ferrolume;
using namespace ferrolume::testing;
namespace fs = std::filesystem;

namespace {

// Builds throwaway vaults with awkward vault and file names, opens the real window on them and
// checks what labels, tooltips, questions and painted rows show. The helper open_app writes vault
// and configuration to disk and returns a window that is still locked; each test inspects that
// screen first, then unlocks and inspects the vault view. Unlocking replaces the workspace
// content, so the view has to be fetched again afterwards. The cases share one temporary root,
// where a counter keeps their folders apart.
constexpr const char* PASSWORD = "clave-123456";
const QString MARKUP_NAME = QStringLiteral("<b>Negrita</b><img src=\"/tmp/x.png\">");
const QString MARKUP_FILE = QStringLiteral("<u>nota.txt");
const QString LONG_PREFIX =
    QStringLiteral("Informe_trimestral_consolidado_de_resultados_financieros_2025_version");
// Both long names share their beginning and their extension and differ only in between, so cutting
// off the end would make them look alike.
const QString LONG_A = LONG_PREFIX + QStringLiteral("_final_revisada.pdf");
const QString LONG_B = LONG_PREFIX + QStringLiteral("_v2.pdf");

// What a tooltip shows once the toolkit has read it (markup or not).
QString shown_tooltip(const QString& tooltip) {
    // Qt makes the same guess for tooltips and renders as HTML whatever looks like markup. An
    // unescaped name would lose its tags in toPlainText and no longer match the original, while an
    // escaped one comes back whole.
    if (!Qt::mightBeRichText(tooltip))
        return tooltip;
    QTextDocument document;
    document.setHtml(tooltip);
    return document.toPlainText();
}

// Every label under `root` shows its text literally, and so does every tooltip.
void expect_plain_everywhere(QWidget* root) {
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // A label set to rich text fails whatever it holds; one on automatic detection passes only
        // while its current text does not look like markup.
        const bool literal =
            label->textFormat() == Qt::PlainText ||
            (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
        QVERIFY2(literal, qPrintable(label->objectName() + QStringLiteral(": ") + label->text()));
    }
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        const QString tooltip = widget->toolTip();
        // This word sits inside MARKUP_NAME between its tags, so it finds the tooltips that
        // mention the vault even if the tags around it were escaped or lost.
        if (tooltip.contains(QStringLiteral("Negrita")))
            QVERIFY2(shown_tooltip(tooltip).contains(MARKUP_NAME), qPrintable(tooltip));
    }
}

// The pixels of the name cell of row `row`, as the list paints it.
QImage painted_name(QListView* list, int row) {
    // The rectangle is in viewport coordinates, so the pixels must be grabbed from the viewport
    // and not from the list itself. Narrowing it to the name cell keeps differences in other
    // columns out of the comparison.
    const QRect item = list->visualRect(list->model()->index(row, 0));
    const QRect name = column_cells(row_inner(item)).name;
    return list->viewport()->grab(name).toImage();
}

}  // namespace

class ReadableNamesTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir root_;
    fs::path root() const { return fs::path(root_.path().toStdString()); }
    // Raised before use, so the first call works in vault_1 and config_1 and the next in vault_2
    // and config_2, even across the data rows of one test.
    int vaults_ = 0;

    // A cheap vault named `name` holding files with `file_names`, registered
    // in a fresh configuration; the window shows it locked.
    std::unique_ptr<FerrolumeApp> open_app(const QString& name, const QStringList& file_names,
                                           std::string* vault_id) {
        const fs::path folder = root() / ("vault_" + std::to_string(++vaults_));
        *vault_id = testing_support::create_cheap_vault(folder, name.toStdString(), PASSWORD);
        {
            // The inner scope destroys this manager before the window opens the same folder, so
            // the unlocked state here does not carry over.
            VaultManager manager(folder);
            manager.unlock(SecretText::copy_of(PASSWORD));
            for (const QString& file : file_names) {
                const fs::path source = root() / "sources" / file.toStdString();
                write_file(source, QByteArray("contenido"));
                manager.import_file(source);
            }
        }
        const fs::path config_dir = root() / ("config_" + std::to_string(vaults_));
        {
            // Has to be saved before the window is built, because the window is given only the
            // directory.
            AppConfig config(config_dir);
            config.is_onboarded = true;
            config.register_vault(*vault_id, name.toStdString(), folder);
            config.save();
        }
        auto app = std::make_unique<FerrolumeApp>(config_dir);
        app->resize(FerrolumeApp::MIN_WIDTH, FerrolumeApp::MIN_HEIGHT);
        app->show();
        // QVERIFY cannot be used in a function that returns a value, so failure is reported as
        // null and each caller checks it.
        if (!QTest::qWaitForWindowExposed(app.get()))
            return nullptr;
        return app;
    }

  private slots:
    void initTestCase() {
        prepare_interface_for_tests();
        QVERIFY(root_.isValid());
        // Anything that looks up the home folder from here on lands in the temporary one.
        qputenv("HOME", root_.path().toUtf8());
        // Each test closes its window at the end; without this, closing the last one would ask the
        // application to quit while later tests still need it.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    // Runs after a failed test too, so a dialog left open by one test cannot disturb the next.
    void cleanup() { close_all_dialogs(); }

    void markup_names_are_shown_literally_on_every_screen() {
        std::string vault_id;
        auto app = open_app(MARKUP_NAME, {MARKUP_FILE}, &vault_id);
        QVERIFY(app);
        auto* locked = qobject_cast<LockedView*>(app->workspace_content());
        QVERIFY(locked != nullptr);
        // Compared through full_text, since the visible text may be elided at the minimum window
        // size.
        QCOMPARE(locked->findChild<ElidedLabel*>(QStringLiteral("lbl_vault_name"))->full_text(),
                 MARKUP_NAME);
        auto* card_name = app->sidebar()->findChild<ElidedLabel*>(QStringLiteral("vault_name"));
        QCOMPARE(card_name->full_text(), MARKUP_NAME);
        expect_plain_everywhere(app.get());

        FerrolumeAppTestAccess::unlock(*app, vault_id, PASSWORD);
        auto* view = qobject_cast<VaultView*>(app->workspace_content());
        QVERIFY(view != nullptr);
        QCOMPARE(view->findChild<ElidedLabel*>(QStringLiteral("lbl_title"))->full_text(),
                 MARKUP_NAME);
        expect_plain_everywhere(app.get());
        // One file was imported, so row 0 is the file with markup in its name.
        const QModelIndex row = VaultViewTestAccess::file_model(view)->index(0, 0);
        QCOMPARE(shown_tooltip(row.data(Qt::ToolTipRole).toString()), MARKUP_FILE);
        QVERIFY(row.data(Qt::AccessibleTextRole).toString().startsWith(MARKUP_FILE));

        // The questions that name the vault and the file.
        // Reads the next question as plain text and answers it "no".
        auto read_next_question = [](QString* question) {
            // Must be armed before the action that asks: the question is read as soon as that
            // action returns, so it has to be answered by then.
            answer_next<ConfirmDialog>([question](ConfirmDialog* dialog) {
                // A label that is not plain text leaves the question empty, which makes the later
                // check for the quoted name fail.
                auto* message = dialog->findChild<QLabel*>(QStringLiteral("lbl_message"));
                *question = message->textFormat() == Qt::PlainText ? message->text() : QString();
                // Refusing keeps the vault registered and the file in place, so the second
                // question can still be asked on the same view.
                dialog->_on_cancel();
            });
        };
        QString unlink_question;
        read_next_question(&unlink_question);
        emit app->sidebar()->removeVaultRequested(vault_id);
        QVERIFY(unlink_question.contains(QStringLiteral("'") + MARKUP_NAME + QStringLiteral("'")));

        QString delete_question;
        read_next_question(&delete_question);
        VaultViewTestAccess::delete_file(
            view, row.data(FileListModel::FileIdRole).toString().toStdString(),
            MARKUP_FILE.toStdString());
        QVERIFY(delete_question.contains(QStringLiteral("'") + MARKUP_FILE + QStringLiteral("'")));
        app->close();
    }

    // Two long names that differ only at the end still look different, at
    // the smallest window and at a large one; the whole name is the tooltip.
    void long_names_elide_in_the_middle_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("minimum window") << QSize(FerrolumeApp::MIN_WIDTH, FerrolumeApp::MIN_HEIGHT);
        QTest::newRow("large window") << QSize(1600, 1000);
    }

    void long_names_elide_in_the_middle() {
        QFETCH(QSize, window);
        std::string vault_id;
        auto app = open_app(LONG_A, {LONG_A, LONG_B}, &vault_id);
        QVERIFY(app);
        app->resize(window);
        // The window system may apply the new size later, and what gets elided depends on the
        // final width.
        QTRY_COMPARE(app->size(), window);

        auto expect_middle_elided = [](ElidedLabel* label, const QString& full) {
            QVERIFY(label != nullptr);
            QVERIFY(label->isVisible());
            QCOMPARE(label->full_text(), full);
            QCOMPARE(shown_tooltip(label->toolTip()), full);
            QCOMPARE(label->accessibleName(), full);
            QVERIFY2(label->is_elided(), qPrintable(label->text()));
            QVERIFY(label->text().contains(QChar(0x2026)));
            // For LONG_A this asks for "Inform" at the start and ".pdf" at the end, so the cut can
            // only be in between.
            QVERIFY(label->text().startsWith(full.left(6)));
            QVERIFY(label->text().endsWith(full.right(4)));
            // Nothing of it is cut by its container.
            const QRect visible = label->visibleRegion().boundingRect();
            // The visible region is clipped by the parent widgets, so a label wider than its
            // container would come out narrower here than its text.
            QVERIFY(visible.width() >= label->fontMetrics().horizontalAdvance(label->text()));
        };
        auto* locked = qobject_cast<LockedView*>(app->workspace_content());
        QVERIFY(locked != nullptr);
        expect_middle_elided(locked->findChild<ElidedLabel*>(QStringLiteral("lbl_vault_name")),
                             LONG_A);
        expect_middle_elided(app->sidebar()->findChild<ElidedLabel*>(QStringLiteral("vault_name")),
                             LONG_A);
        save_screen(app.get(), QStringLiteral("long_names_locked_%1").arg(window.width()));

        FerrolumeAppTestAccess::unlock(*app, vault_id, PASSWORD);
        auto* view = qobject_cast<VaultView*>(app->workspace_content());
        QVERIFY(view != nullptr);
        // Lets the layout of the new view settle before anything is measured.
        QApplication::processEvents();
        // The helper insists on an elided label, and in the 1600 pixel window the title may have
        // room for the whole name, so the title is checked only in narrower windows.
        if (window.width() < 1200) {
            expect_middle_elided(view->findChild<ElidedLabel*>(QStringLiteral("lbl_title")),
                                 LONG_A);
        }
        auto* badge = view->findChild<QLabel*>(QStringLiteral("unlocked_badge"));
        // A long title must give way to the badge and not push part of it out of view.
        QVERIFY(badge->visibleRegion().boundingRect().width() == badge->width());

        QListView* list = VaultViewTestAccess::file_list(view);
        QCOMPARE(list->model()->rowCount(), 2);
        // Compares pixels because the row is painted, not built from labels: two names elided to
        // the same text would give equal images.
        QVERIFY(painted_name(list, 0) != painted_name(list, 1));
        QStringList tooltips;
        for (int row = 0; row < 2; ++row)
            tooltips << shown_tooltip(
                list->model()->index(row, 0).data(Qt::ToolTipRole).toString());
        QCOMPARE(tooltips, QStringList({LONG_A, LONG_B}));
        save_screen(app.get(), QStringLiteral("long_names_unlocked_%1").arg(window.width()));
        app->close();
    }
};

QTEST_MAIN(ReadableNamesTest)
#include "readable_names_test.moc"
