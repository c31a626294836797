// Importing files the vault already holds (same name, same content): the
// question for each, its answers with and without "Aplicar a todos", and what
// becomes of the originals when shredding was asked.

#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "storage/cheap_vault.h"
#include "storage/vault_manager.h"
#include "ui/components/dialogs.h"
#include "ui/components/duplicate_import_dialog.h"
#include "ui/support/modal_answer.h"
#include "ui/support/screenshots.h"
#include "ui/support/vault_screen_helpers.h"
#include "ui/support/vault_view_test_access.h"

namespace fs = std::filesystem;
using namespace ferrolume;
using namespace ferrolume::testing;

namespace {

// The parent folders are made first, since std::ofstream creates none. The unnamed stream is
// destroyed at the end of its statement, so the content is flushed and the file closed before the
// caller imports it.
void write_text(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

QString qpath(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// How many files the vault lists under `name`.
int listed_as(const VaultManager& vault, const std::string& name) {
    int count = 0;
    // Only names are compared, so a stored copy counts beside the first one: a file imported by
    // init() and stored again gives 2, a skipped one stays at 1.
    for (const FileEntry& entry : vault.list_files())
        count += entry.original_name == name ? 1 : 0;
    return count;
}

// One answer to one question: which button, and whether the box was ticked.
struct Reply {
    const char* button;  // "btn_skip", "btn_store_copy", or "escape"
    bool apply_to_all;
};

}  // namespace

// Lets a whole list of replies travel as one column of a data row. The macro specialises a
// template of Qt's, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(std::vector<Reply>)

class AlreadyStoredImportTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    // Parent of the views and of the answering timers. It lives through the whole run, so
    // cleanup() has to delete those children itself between tests.
    std::unique_ptr<QWidget> host_;
    // Made anew by init() for each test and data row. The view works on a reference to it, so the
    // view has to go first.
    std::unique_ptr<VaultManager> vault_;
    // Names the folder of the current test or row: the first one works under "1", with "1/vault"
    // and "1/first". The test bodies read it again to put their own sources beside that vault.
    int runs_ = 0;
    // What each question said, in order: title, message, the box's text
    // (empty without a box).
    QStringList asked_;

    // Answers every question the import asks with the next reply, and
    // records it; a question past the replies is skipped and recorded too.
    void answer_questions(std::vector<Reply> replies) {
        // The questions open while the import is under way, so a timer looks for them instead of
        // the test calling them up. As a child of host_ it outlives this function and stops only
        // when cleanup() deletes it.
        auto* timer = new QTimer(host_.get());
        timer->setInterval(5);
        // How many questions have been answered. It is shared because the lambda is not mutable
        // and could not change a plain captured number.
        auto next = std::make_shared<std::size_t>(0);
        // The replies are captured by value, since the timer fires long after this function has
        // returned.
        connect(timer, &QTimer::timeout, timer, [this, replies, next] {
            const auto open = open_dialogs_of<DuplicateImportDialog>();
            if (open.empty())
                return;
            DuplicateImportDialog* dialog = open.front();
            // Null when the question has no box, which happens when no other stored file is left
            // for the answer to cover.
            auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("chk_apply_all"));
            asked_.append(dialog->findChild<QWidget*>(QStringLiteral("lbl_message"))
                              ->property("text")
                              .toString() +
                          QStringLiteral(" | ") + (box ? box->text() : QString()));
            // Skipping when the replies run out lets the import finish, so an unexpected question
            // shows up in the count of asked_ and not as a wait that times out.
            const Reply reply = *next < replies.size() ? replies[*next] : Reply{"btn_skip", false};
            // Advanced before the button is pressed, so a tick that came while the click is being
            // handled would already read the following reply.
            ++*next;
            // The box has to be set before the click or key below, which gives the answer and ends
            // the question.
            if (box)
                box->setChecked(reply.apply_to_all);
            // "escape" is not the name of a button: it stands for the key, pressed on the dialog
            // itself. QLatin1String compares the characters, where comparing the two pointers
            // would prove nothing.
            if (QLatin1String(reply.button) == QLatin1String("escape"))
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                click_button(dialog, QLatin1String(reply.button));
        });
        timer->start();
    }

  private slots:
    void initTestCase() {
        prepare_interface_for_tests();
        QVERIFY(root_.isValid());
        host_ = std::make_unique<QWidget>();
        host_->resize(1000, 640);
        host_->show();
    }

    void init() {
        // Qt Test runs this before each test function and again before each data row, so every row
        // starts with no questions recorded and a vault of its own.
        asked_.clear();
        const fs::path base = fs::path(root_.path().toStdString()) / std::to_string(++runs_);
        vault_ = testing_support::create_cheap_vault_manager(base / "vault", "Documentos", "clave");
        // Leaves exactly one entry each for a.txt and b.txt. They are imported through the manager
        // and not through the view, so no dialog takes part in this step.
        for (const char* name : {"a.txt", "b.txt"}) {
            write_text(base / "first" / name, std::string("contenido de ") + name);
            vault_->import_file(base / "first" / name);
        }
    }

    void cleanup() {
        take_messages();
        // The timers go first: one left alive would answer the questions of the next test with
        // this test's replies. Only direct children are taken, because timers deeper down belong
        // to the widgets that made them.
        qDeleteAll(host_->findChildren<QTimer*>(Qt::FindDirectChildrenOnly));
        // The views are deleted before the vault they refer to is released on the next line.
        qDeleteAll(host_->findChildren<VaultView*>(Qt::FindDirectChildrenOnly));
        vault_.reset();
    }

    void each_answer_decides_per_file_data() {
        QTest::addColumn<std::vector<Reply>>("replies");
        QTest::addColumn<bool>("shred");
        // With no box ticked there is one question for each stored file, 2 in all; a ticked box on
        // the first settles both, which leaves 1.
        QTest::addColumn<int>("questions");
        // Entries listed under the name afterwards, counting the one from init(): 1 means the file
        // was skipped, 2 that a copy was stored.
        QTest::addColumn<int>("copies_of_a");
        QTest::addColumn<int>("copies_of_b");
        QTest::newRow("skip each")
            << std::vector<Reply>{{"btn_skip", false}, {"btn_skip", false}} << false << 2 << 1 << 1;
        QTest::newRow("store a copy of each")
            << std::vector<Reply>{{"btn_store_copy", false}, {"btn_store_copy", false}} << false
            << 2 << 2 << 2;
        QTest::newRow("skip one, store the other")
            << std::vector<Reply>{{"btn_skip", false}, {"btn_store_copy", false}} << false << 2 << 1
            << 2;
        QTest::newRow("skip all") << std::vector<Reply>{{"btn_skip", true}} << false << 1 << 1 << 1;
        QTest::newRow("store copies of all")
            << std::vector<Reply>{{"btn_store_copy", true}} << false << 1 << 2 << 2;
        QTest::newRow("escape skips")
            << std::vector<Reply>{{"escape", false}, {"escape", false}} << false << 2 << 1 << 1;
        QTest::newRow("skip each, shredding asked")
            << std::vector<Reply>{{"btn_skip", false}, {"btn_skip", false}} << true << 2 << 1 << 1;
        // The mixed case: a.txt is stored again, so its original goes, while b.txt is skipped and
        // its original must survive the same import.
        QTest::newRow("store one copy, shredding asked")
            << std::vector<Reply>{{"btn_store_copy", false}, {"btn_skip", false}} << true << 2 << 2
            << 1;
        QTest::newRow("skip all, shredding asked")
            << std::vector<Reply>{{"btn_skip", true}} << true << 1 << 1 << 1;
    }

    // a.txt and b.txt are stored already with the same content; c.txt is new
    // and never asked about.
    void each_answer_decides_per_file() {
        QFETCH(std::vector<Reply>, replies);
        QFETCH(bool, shred);
        QFETCH(int, questions);
        QFETCH(int, copies_of_a);
        QFETCH(int, copies_of_b);
        const fs::path folder =
            fs::path(root_.path().toStdString()) / std::to_string(runs_) / "again";
        // The same text that init() wrote, byte for byte. A change to either one alone would turn
        // these files into new versions, and no question would come.
        for (const char* name : {"a.txt", "b.txt"})
            write_text(folder / name, std::string("contenido de ") + name);
        write_text(folder / "c.txt", "nuevo");
        VaultView* view = show_vault_view(host_.get(), *vault_);

        // Armed before import_paths(), because the choice between keeping and shredding the
        // originals comes up during the import.
        answer_next<ChoiceDialog>([shred](ChoiceDialog* dialog) {
            dialog->choice_var = shred ? QStringLiteral("shred") : QStringLiteral("keep");
            dialog->_on_proceed();
        });
        answer_questions(replies);
        VaultViewTestAccess::import_paths(
            view, {qpath(folder / "a.txt"), qpath(folder / "b.txt"), qpath(folder / "c.txt")});
        // The closing message marks the end of the import; before it appears neither the questions
        // nor the vault can be checked.
        QTRY_VERIFY_WITH_TIMEOUT(!open_dialogs_of<MessageDialog>().empty(), 10000);

        // The count is checked first, so front() and back() below are never called on an empty
        // list.
        QCOMPARE(asked_.size(), questions);
        // The number in the box's text includes the file being asked about: a.txt and b.txt make
        // 2.
        QCOMPARE(asked_.front(),
                 QStringLiteral("El baúl ya contiene «a.txt» con el mismo contenido. | Aplicar a "
                                "todos (2 archivos ya guardados)"));
        if (questions == 2) {
            // The last of them has nothing left to apply to.
            QCOMPARE(asked_.back(),
                     QStringLiteral("El baúl ya contiene «b.txt» con el mismo contenido. | "));
        }
        QCOMPARE(listed_as(*vault_, "a.txt"), copies_of_a);
        QCOMPARE(listed_as(*vault_, "b.txt"), copies_of_b);
        QCOMPARE(listed_as(*vault_, "c.txt"), 1);
        // A skipped file's original stays; a stored one is shredded when asked.
        QCOMPARE(fs::exists(folder / "a.txt"), !shred || copies_of_a == 1);
        // One copy means skipped, so the original stays even when shredding was asked. Two copies
        // with shredding mean it was stored, and the original has to be gone.
        QCOMPARE(fs::exists(folder / "b.txt"), !shred || copies_of_b == 1);
        QCOMPARE(fs::exists(folder / "c.txt"), !shred);

        const auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, QStringLiteral("Importación Exitosa"));
        // Two files with at most two copies each make 4, and every skipped file lacks one: with 1
        // copy of a.txt and 2 of b.txt, 4 - 1 - 2 = 1 was skipped.
        const int skipped = 4 - copies_of_a - copies_of_b;
        if (skipped == 0) {
            QVERIFY(!messages[0].message.contains(QStringLiteral("omitieron")));
        } else {
            const QString expected =
                QStringLiteral("Se omitieron %1 archivo(s) que ya estaban guardados%2")
                    .arg(skipped)
                    .arg(shred ? QStringLiteral("; sus originales se conservaron sin triturar:")
                               : QStringLiteral(":"));
            QVERIFY2(messages[0].message.contains(expected), qPrintable(messages[0].message));
        }
    }

    void nothing_left_to_import_says_so() {
        const fs::path folder =
            fs::path(root_.path().toStdString()) / std::to_string(runs_) / "again";
        write_text(folder / "a.txt", "contenido de a.txt");
        VaultView* view = show_vault_view(host_.get(), *vault_);
        // Shredding is asked for on purpose, to show that the original of a skipped file is kept
        // all the same.
        answer_next<ChoiceDialog>([](ChoiceDialog* dialog) {
            dialog->choice_var = QStringLiteral("shred");
            dialog->_on_proceed();
        });
        answer_questions({{"btn_skip", false}});
        VaultViewTestAccess::import_paths(view, {qpath(folder / "a.txt")});
        QTRY_VERIFY_WITH_TIMEOUT(!open_dialogs_of<MessageDialog>().empty(), 10000);

        // Comparing the whole list checks three things at once: one question only, its message,
        // and the empty end that tells there was no box.
        QCOMPARE(asked_, QStringList({QStringLiteral(
                             "El baúl ya contiene «a.txt» con el mismo contenido. | ")}));
        QVERIFY(fs::exists(folder / "a.txt"));
        QCOMPARE(listed_as(*vault_, "a.txt"), 1);
        const auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, QStringLiteral("Nada que Importar"));
        QCOMPARE(messages[0].message,
                 QStringLiteral("No se importó ningún archivo. Se omitieron 1 archivo(s) que ya "
                                "estaban guardados; sus originales se conservaron sin triturar:\n"
                                "• a.txt"));
    }

    // The same name with other content is a new version, not a copy: no question.
    void same_name_with_other_content_is_imported_without_asking() {
        const fs::path folder =
            fs::path(root_.path().toStdString()) / std::to_string(runs_) / "new";
        // As long as the stored text and different only in its last letter, so a comparison of
        // sizes would not tell them apart.
        write_text(folder / "a.txt", "contenido de a.txX");
        VaultView* view = show_vault_view(host_.get(), *vault_);
        answer_next<ChoiceDialog>([](ChoiceDialog* dialog) {
            dialog->choice_var = QStringLiteral("keep");
            dialog->_on_proceed();
        });
        // No reply is expected to be used. If a question did come it would be recorded and
        // skipped, and the check on asked_ would fail.
        answer_questions({});
        VaultViewTestAccess::import_paths(view, {qpath(folder / "a.txt")});
        QTRY_VERIFY_WITH_TIMEOUT(!open_dialogs_of<MessageDialog>().empty(), 10000);
        QVERIFY(asked_.isEmpty());
        // The entry from init() and the new version stand side by side under the same name.
        QCOMPARE(listed_as(*vault_, "a.txt"), 2);
    }
};

QTEST_MAIN(AlreadyStoredImportTest)
#include "already_stored_import_test.moc"
