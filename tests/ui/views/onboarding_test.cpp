// The first-run wizard on its own: steps, the optional PIN, the checks of
// step 3 and the creation of the first vault.
#include "ui/views/onboarding.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <stdexcept>

#include "crypto/scoped_argon2_availability.h"
#include "storage/app_config.h"
#include "storage/vault_manager.h"
#include "ui/components/strength_meter.h"
#include "ui/support/app_test_helpers.h"
#include "ui/support/password_rule_rows.h"
#include "ui/support/weak_password_answers.h"

using namespace ferrolume;
using namespace ferrolume::testing;
namespace fs = std::filesystem;

namespace {

// ASCII only, so type_into can enter it key by key, and with 17 characters it clears the length
// check. Tests that use it therefore reach whatever lies behind the password rules.
const QString PASSWORD = QStringLiteral("Clave-Segura-2024");

// What the receiver of completed() saw. make_view puts a fresh one in place, so calls counts the
// hand-overs of the current view alone, not those of the whole test.
struct Completion {
    bool fails = false;  // the receiver throws after taking the vault
    int calls = 0;
    // Ownership ends up here: the receiver takes the vault out of the view, and this pointer keeps
    // it alive while a test asks it for is_unlocked() and vault_id().
    std::unique_ptr<VaultManager> manager;
    std::string name;
    fs::path path;
};

}  // namespace

// Each test, and each data row, runs on a temporary folder, a configuration and a view of its own,
// built by init in that order because each needs the one before. The tests drive the view through
// its child widgets, found by object name, and judge it by three things: the dialogs shown,
// config_ in memory or read again from disk, and completion_.
class OnboardingTest : public QObject {
    Q_OBJECT
    // The passwords here are about other rules: a weak one goes on when asked.
    WeakPasswordAnswers weak_answers_;

  private:
    // Shared by the whole run, unlike dir_. The one test that creates a vault in the default base
    // folder is finishing_with_the_defaults_creates_registers_and_calls_back_once; a second one
    // would find "Baúl Principal" already there.
    QTemporaryDir home_;
    std::unique_ptr<QTemporaryDir> dir_;
    // Declared before window_ so that it is destroyed after it: the view inside the window was
    // built on this object.
    std::unique_ptr<AppConfig> config_;
    std::unique_ptr<QWidget> window_;
    // Owned by window_ as its Qt child. It must not be used between window_.reset() and the next
    // make_view.
    OnboardingView* view_ = nullptr;
    Completion completion_;

    // Valid between init and cleanup, while dir_ is set.
    fs::path dir() const { return fs::path(dir_->path().toStdString()); }

    // Builds a new wizard in a new window. Replacing window_ deletes the previous window together
    // with its view, which is how a test ends one wizard and starts another. Tests that put
    // another AppConfig in config_ must call this afterwards, since the existing view was built on
    // the old one. Completion flags such as fails must be set after this call, because it resets
    // them.
    void make_view() {
        window_ = std::make_unique<QWidget>();
        window_->resize(1120, 700);
        completion_ = Completion{};
        view_ = new OnboardingView(window_.get(), *config_);
        // With view_ as the context the connection ends when the view is deleted. Sender and
        // receiver live in the same thread, so the lambda runs inside the emission and what it
        // throws comes out at the emitter.
        QObject::connect(view_, &OnboardingView::completed, view_,
                         [this](const std::string& name, const fs::path& path) {
                             // The call is counted and the vault taken before the possible throw,
                             // so that a failing receiver still leaves a record and already owns
                             // the vault.
                             ++completion_.calls;
                             completion_.manager = view_->take_vault();
                             completion_.name = name;
                             completion_.path = path;
                             if (completion_.fails)
                                 throw std::runtime_error("la ventana no respondió");
                         });
        view_->resize(1120, 700);
        // A child widget reports isVisible() as true only once its window is shown, and several
        // checks below depend on that.
        window_->show();
    }

    // Searches the current view at any depth and gives null when nothing of that type has the
    // name. The step test uses the null to see that the entries of step 2 were deleted.
    template <typename T>
    T* child(const char* name) const {
        return view_->findChild<T*>(QString::fromLatin1(name));
    }

    // Leaves step 2 through the skip button, so config_->app_auth stays as the test set it. Starts
    // from a view that is still on step 1.
    void go_to_step_3() {
        click(child<QPushButton>("btn_start"));
        click(child<QPushButton>("btn_skip"));
        QCOMPARE(view_->current_step(), 3);
    }

    // Replaces the default name and folder with setText, but types both passwords, so these have
    // to be ASCII. A test with other characters in the password fills the entries itself, as
    // password_rule_counts_characters does. Nothing is submitted here; the caller clicks
    // btn_finish.
    void fill_step_3(const QString& name, const QString& folder, const QString& password,
                     const QString& confirmation) {
        // Typed key by key elsewhere; set here because key clicks carry ASCII only.
        child<QLineEdit>("vault_name_entry")->setText(name);
        child<QLineEdit>("vault_path_entry")->setText(folder);
        type_into(child<QLineEdit>("v_pwd_entry"), password);
        type_into(child<QLineEdit>("v_confirm_entry"), confirmation);
    }

  private slots:
    // Runs once, before the first init, so HOME already points to the temporary folder when the
    // first view works out its default base folder.
    void initTestCase() {
        QVERIFY(home_.isValid());
        // The default base folder lives under the home folder.
        qputenv("HOME", home_.path().toUtf8());
    }

    // The configuration folder is named but not created here. That lets a test take the presence
    // of config.json as proof that something was saved.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        config_ = std::make_unique<AppConfig>(dir() / "config");
        make_view();
    }

    // Undoes init from the outside in: dialogs while their window still exists, then the window
    // with the view, then the configuration the view was built on, and last the folder on disk.
    void cleanup() {
        close_all_dialogs();
        window_.reset();
        config_.reset();
        dir_.reset();
    }

    void steps_show_their_indicator_and_only_go_forward() {
        auto* step = child<QLabel>("lbl_step_num");
        auto* bar = child<QProgressBar>("step_progress");
        QCOMPARE(view_->current_step(), 1);
        QCOMPARE(step->text(), QStringLiteral("PASO 1 DE 3: BIENVENIDA"));
        // The factor 1.0 makes this a floating-point division; in integers a value of 33 out of
        // 100 would give 0. Comparing the ratio leaves the scale of the bar free: 33 of 100 and
        // 330 of 1000 both pass.
        QCOMPARE(bar->value() * 1.0 / bar->maximum(), 0.33);
        QVERIFY(has_label(view_, QStringLiteral("Bienvenido a Ferrolume")));
        QVERIFY(has_label(view_, QStringLiteral("🧹 Higiene de Memoria y Triturado")));

        click(child<QPushButton>("btn_start"));
        QCOMPARE(view_->current_step(), 2);
        QCOMPARE(step->text(), QStringLiteral("PASO 2 DE 3: ACCESO A LA APLICACIÓN"));
        QCOMPARE(bar->value() * 1.0 / bar->maximum(), 0.66);
        // The button of step 1 may be deleted already or just hidden, since widgets of a left step
        // can go away later from the event loop. Either state passes.
        QVERIFY(button_with_text(view_, QStringLiteral("Comenzar Configuración →")) == nullptr ||
                !button_with_text(view_, QStringLiteral("Comenzar Configuración →"))->isVisible());
        QCOMPARE(child<QLineEdit>("pin_entry")->echoMode(), QLineEdit::Password);

        click(child<QPushButton>("btn_skip"));
        QCOMPARE(view_->current_step(), 3);
        QCOMPARE(step->text(), QStringLiteral("PASO 3 DE 3: CREA TU PRIMER BAÚL"));
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(child<QLineEdit>("vault_name_entry")->text(), QStringLiteral("Baúl Principal"));
        // The expected folder is built from home_, so this also shows that the view followed the
        // HOME set in initTestCase.
        const QString base = QDir::toNativeSeparators(home_.path() + "/Ferrolume_Vaults");
        QCOMPARE(child<QLineEdit>("vault_path_entry")->text(), base);
        QCOMPARE(child<QLineEdit>("vault_path_entry")->placeholderText(), base);
        // The PIN entries of step 2 are gone.
        QTRY_VERIFY(child<QLineEdit>("pin_entry") == nullptr);
    }

    // The stored column says whether app_auth is expected to hold a record after the step. The
    // second row shows that an empty PIN decides the matter alone: "1234" in the confirmation is
    // no mismatch.
    void pin_step_data() {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<bool>("stored");
        QTest::newRow("both empty: no PIN, an earlier one removed") << ""
                                                                    << "" << false;
        QTest::newRow("empty PIN, confirmation ignored") << ""
                                                         << "1234" << false;
        QTest::newRow("one letter is accepted") << "a"
                                                << "a" << true;
    }

    void pin_step() {
        QFETCH(QString, pin);
        QFETCH(QString, confirmation);
        QFETCH(bool, stored);
        // A recognisable earlier record gives both outcomes a meaning: with an empty PIN it must
        // be gone, and with a PIN it must have been replaced. Continuing with an empty PIN thus
        // differs from btn_skip, which keeps the record.
        config_->app_auth = Json{{"kdf", "earlier"}, {"hash", "earlier"}};
        click(child<QPushButton>("btn_start"));
        type_into(child<QLineEdit>("pin_entry"), pin);
        type_into(child<QLineEdit>("pin_confirm_entry"), confirmation);
        // QString copies share their characters, so these two still refer to the memory the
        // entries used. They have to be taken before the click, as the entries are deleted once
        // the step is left. An entry that was merely given a new, empty string would leave the PIN
        // readable here, and the test would fail.
        const QString pin_holder = child<QLineEdit>("pin_entry")->text();
        const QString confirmation_holder = child<QLineEdit>("pin_confirm_entry")->text();
        click(child<QPushButton>("btn_continue"));
        QCOMPARE(view_->current_step(), 3);
        // The step is left with its entries overwritten where the PIN lay.
        QVERIFY(pin.isEmpty() || overwritten(pin_holder));
        QVERIFY(confirmation.isEmpty() || overwritten(confirmation_holder));
        QCOMPARE(!config_->app_auth.is_null(), stored);
        // Saved at once.
        AppConfig reloaded(dir() / "config");
        QCOMPARE(!reloaded.app_auth.is_null(), stored);
        // Checked against the configuration read back from disk, which shows that the saved record
        // belongs to this PIN and is not the earlier one.
        if (stored)
            QVERIFY(reloaded.verify_app_pin(SecretText::copy_of(pin.toStdString())));
    }

    // The two PINs have the same length and the same digits in another order, so a comparison of
    // anything less than the full text would let them through.
    void mismatched_pin_stays_on_step_2() {
        click(child<QPushButton>("btn_start"));
        type_into(child<QLineEdit>("pin_entry"), QStringLiteral("1234"));
        type_into(child<QLineEdit>("pin_confirm_entry"), QStringLiteral("1243"));
        click(child<QPushButton>("btn_continue"));
        QCOMPARE(view_->current_step(), 2);
        QVERIFY(visible_dialog(QStringLiteral("Error de Coincidencia")) != nullptr);
        QVERIFY(has_label(visible_dialog(QStringLiteral("Error de Coincidencia")),
                          QStringLiteral("Los PINs ingresados no coinciden.")));
        QVERIFY(config_->app_auth.is_null());
        // init starts with no configuration folder, so a config.json here would mean that the
        // refused step had saved something.
        QVERIFY(!fs::exists(dir() / "config" / "config.json"));
    }

    // The PIN is typed without a confirmation to show that skipping ignores the entries
    // altogether: no mismatch is reported and the earlier record stays equal in full.
    void skipping_keeps_an_earlier_pin() {
        const Json earlier = Json{{"kdf", "earlier"}, {"hash", "earlier"}};
        config_->app_auth = earlier;
        click(child<QPushButton>("btn_start"));
        type_into(child<QLineEdit>("pin_entry"), QStringLiteral("9999"));
        click(child<QPushButton>("btn_skip"));
        QCOMPARE(view_->current_step(), 3);
        QVERIFY(config_->app_auth == earlier);
    }

    void failure_to_hash_the_pin_is_shown() {
        // In scope while btn_continue is clicked. The PIN is not empty and both entries agree, so
        // hashing is the step that fails, and the wizard must stay on step 2 with no record set.
        ScopedArgon2Availability no_argon2(false);
        click(child<QPushButton>("btn_start"));
        type_into(child<QLineEdit>("pin_entry"), QStringLiteral("1234"));
        type_into(child<QLineEdit>("pin_confirm_entry"), QStringLiteral("1234"));
        click(child<QPushButton>("btn_continue"));
        QCOMPARE(view_->current_step(), 2);
        QVERIFY(visible_dialog(QStringLiteral("Error al Guardar el PIN")) != nullptr);
        QVERIFY(config_->app_auth.is_null());
    }

    // Leaving the PIN empty still saves the configuration; when its folder
    // lies under a regular file the save fails, told in Spanish.
    void failed_configuration_save_at_the_pin_step_is_told_in_spanish() {
        write_file(dir() / "blocker", "x");
        // A folder below a regular file cannot be created, whatever the permissions of the user
        // running the test.
        const fs::path config_dir = dir() / "blocker" / "config";
        config_ = std::make_unique<AppConfig>(config_dir);
        make_view();
        click(child<QPushButton>("btn_start"));
        click(child<QPushButton>("btn_continue"));

        QCOMPARE(view_->current_step(), 2);
        FerrolumeDialog* failure = visible_dialog(QStringLiteral("Error al Guardar el PIN"));
        QVERIFY(failure != nullptr);
        const QString shown = failure->findChild<QLabel*>(QStringLiteral("lbl_message"))->text();
        // "filesystem error" is how the text of a std::filesystem::filesystem_error usually
        // begins. This comes before the exact comparison so that an untranslated message is
        // recognised as such and printed.
        QVERIFY2(!shown.contains(QStringLiteral("filesystem error")), qPrintable(shown));
        QCOMPARE(shown, QStringLiteral("No se pudo guardar el PIN de la aplicación:\nUna parte de "
                                       "la ruta «%1» no es una carpeta.")
                            .arg(QString::fromStdString(config_dir.string())));
    }

    // Rows that break two rules fix the order of the checks: an empty password with "x" as
    // confirmation counts as incomplete, and "abc" against "abd" counts as a mismatch although
    // both are short. The order is therefore incomplete fields, mismatch, length, existing vault.
    // The folder column holds a name below dir(), because Qt Test runs this function before init,
    // when dir_ is not set.
    void step_3_checks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("title");
        QTest::newRow("blank name") << "   "
                                    << "base" << PASSWORD << PASSWORD << "Campos Incompletos";
        QTest::newRow("blank folder") << "Mi Baúl"
                                      << "  " << PASSWORD << PASSWORD << "Campos Incompletos";
        QTest::newRow("empty password before a mismatch") << "Mi Baúl"
                                                          << "base"
                                                          << ""
                                                          << "x"
                                                          << "Campos Incompletos";
        QTest::newRow("mismatch before length") << "Mi Baúl"
                                                << "base"
                                                << "abc"
                                                << "abd"
                                                << "Contraseñas No Coinciden";
        // Five characters are refused here, while the six of "abc123" in
        // weak_password_is_questioned get past this rule, so the two tests enclose the minimum
        // from both sides.
        QTest::newRow("five characters") << "Mi Baúl"
                                         << "base"
                                         << "abc12"
                                         << "abc12"
                                         << "Contraseña Débil";
        QTest::newRow("existing vault.meta")
            << "Mi Baúl"
            << "existing" << PASSWORD << PASSWORD << "Baúl Existente";
    }

    void step_3_checks() {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, title);
        // Present for every row but met by the last one alone, as the others name the folder
        // "base" or leave it blank. A file holding just "{}" is enough to count as an existing
        // vault.
        write_file(dir() / "existing" / "Mi Baúl" / "vault.meta", "{}");
        // A blank folder is passed on unchanged. Joined to dir() it would become a non-blank path
        // and miss the check for incomplete fields.
        const QString folder_path =
            folder.trimmed().isEmpty()
                ? folder
                : QString::fromStdString((dir() / folder.toStdString()).string());
        go_to_step_3();
        fill_step_3(name, folder_path, password, confirmation);
        click(child<QPushButton>("btn_finish"));

        QVERIFY2(visible_dialog(title) != nullptr, qPrintable(title));
        // Exactly one dialog: the first check that fails ends the attempt, even where a row breaks
        // two rules.
        QCOMPARE(visible_dialogs().size(), 1);
        if (title == QStringLiteral("Baúl Existente")) {
            // The message names the folder of the vault, which is the chosen folder plus the
            // vault's name, and not just the folder in the entry.
            const QString expected =
                QStringLiteral("Ya existe un baúl en la ruta especificada:\n") +
                QString::fromStdString((dir() / "existing" / "Mi Baúl").string());
            QVERIFY(has_label(visible_dialog(title), expected));
        }
        // Everything typed stays.
        QCOMPARE(child<QLineEdit>("vault_name_entry")->text(), name);
        QCOMPARE(child<QLineEdit>("v_pwd_entry")->text(), password);
        QCOMPARE(child<QLineEdit>("v_confirm_entry")->text(), confirmation);
        QCOMPARE(completion_.calls, 0);
        QVERIFY(config_->registered_vaults.empty());
        QVERIFY(!config_->is_onboarded);
    }

    // The shared minimum counts characters: a password long enough passes
    // on to the next check (here the vault already in the folder).
    void password_rule_counts_characters_data() { add_password_rule_rows(); }

    void password_rule_counts_characters() {
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        // Makes the check after the password rule fail as well. An accepted password then shows up
        // as "Baúl Existente", and no row gets as far as creating a vault, which is why calls is 0
        // in both cases.
        write_file(dir() / "existing" / "Mi Baúl" / "vault.meta", "{}");
        go_to_step_3();
        child<QLineEdit>("vault_name_entry")->setText(QStringLiteral("Mi Baúl"));
        child<QLineEdit>("vault_path_entry")
            ->setText(QString::fromStdString((dir() / "existing").string()));
        child<QLineEdit>("v_pwd_entry")->setText(password);
        child<QLineEdit>("v_confirm_entry")->setText(password);
        click(child<QPushButton>("btn_finish"));
        const QString title =
            accepted ? QStringLiteral("Baúl Existente") : QStringLiteral("Contraseña Débil");
        QVERIFY2(visible_dialog(title) != nullptr, qPrintable(title));
        QCOMPARE(visible_dialogs().size(), 1);
        QCOMPARE(completion_.calls, 0);
    }

    // Return goes on from each step as its main button does; on a button
    // with the focus it presses that button.
    void return_goes_on_from_every_step() {
        auto* start = child<QPushButton>("btn_start");
        start->setFocus();
        QTest::keyClick(start, Qt::Key_Return);
        QTRY_COMPARE(view_->current_step(), 2);
        // A new step shows from the event loop, as it would before any key.
        QTRY_VERIFY(child<QPushButton>("btn_continue")->isVisible());

        auto* pin = child<QLineEdit>("pin_entry");
        auto* confirmation = child<QLineEdit>("pin_confirm_entry");
        type_into(pin, QStringLiteral("1234"));
        type_into(confirmation, QStringLiteral("9999"));
        confirmation->setFocus();
        // "1234" and "9999" differ on purpose. The mismatch dialog shows that Return acted as
        // btn_continue; had it acted as btn_skip, the wizard would be on step 3.
        QTest::keyClick(confirmation, Qt::Key_Return);
        QVERIFY(visible_dialog(QStringLiteral("Error de Coincidencia")) != nullptr);
        QCOMPARE(view_->current_step(), 2);
        close_all_dialogs();
        pin->clear();
        confirmation->clear();
        pin->setFocus();
        QTest::keyClick(pin, Qt::Key_Return);  // no PIN: the step is skipped
        QTRY_COMPARE(view_->current_step(), 3);
        QTRY_VERIFY(child<QPushButton>("btn_finish")->isVisible());

        auto* password = child<QLineEdit>("v_pwd_entry");
        password->setFocus();
        // Name and folder hold their defaults, so the empty password alone brings up this dialog.
        // It shows that Return ran the checks of btn_finish.
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(visible_dialog(QStringLiteral("Campos Incompletos")) != nullptr);
        QCOMPARE(completion_.calls, 0);
    }

    // A weak password is questioned: "Cambiar" goes back to its entry with
    // nothing created, "Usar" creates the vault.
    void weak_password_is_questioned_data() {
        // The answer column is the object name of the button to press in the question, and created
        // is the number of completed() calls expected from it.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("created");
        QTest::newRow("Cambiar") << QStringLiteral("btn_cancel") << 0;
        QTest::newRow("Usar") << QStringLiteral("btn_confirm") << 1;
    }

    void weak_password_is_questioned() {
        QFETCH(QString, answer);
        QFETCH(int, created);
        go_to_step_3();
        fill_step_3(QStringLiteral("Mi Baúl"), QString::fromStdString(dir().string()),
                    QStringLiteral("abc123"), QStringLiteral("abc123"));
        weak_answers_.answer_with(answer);
        click(child<QPushButton>("btn_finish"));
        // For "Cambiar" the expected 0 holds even before the click, so this line proves nothing
        // for that row. The asked() check after it shows that the question really came up.
        QTRY_COMPARE(completion_.calls, created);
        QCOMPARE(weak_answers_.asked(), 1);
        if (created == 0) {
            QCOMPARE(view_->current_step(), 3);
            // QWidget::focusWidget() gives the child that has the focus or would get it on
            // activation, so this holds even when the test window is not the active one.
            QCOMPARE(window_->focusWidget(), child<QLineEdit>("v_pwd_entry"));
        }
        // weak_answers_ lives as long as the test object. Without this line the "Cambiar" of the
        // first row would still be the answer in the tests that follow.
        weak_answers_.answer_with(QStringLiteral("btn_confirm"));
    }

    void browsing_replaces_the_folder_only_when_one_is_chosen() {
        ScopedChoosers choosers;
        go_to_step_3();
        auto* path = child<QLineEdit>("vault_path_entry");
        const QString before = path->text();
        // The scripted answers are used in order, one per click. The empty string stands for a
        // chooser closed without a choice and must leave the entry as it was; the second one
        // replaces it.
        choosers.script().folders.push_back(QString());
        choosers.script().folders.push_back(QStringLiteral("/elegida"));
        click(child<QPushButton>("btn_browse"));
        QCOMPARE(path->text(), before);
        click(child<QPushButton>("btn_browse"));
        QCOMPARE(path->text(), QStringLiteral("/elegida"));
        QCOMPARE(choosers.script().titles_asked.first(),
                 QStringLiteral("Carpeta destino para el baúl"));
    }

    void typing_the_password_drives_the_meter() {
        go_to_step_3();
        auto* meter = child<PasswordStrengthMeter>("meter");
        QVERIFY(meter != nullptr);
        // Only a change from this text is required, so the wording and the scoring of the meter
        // can be altered without touching this test.
        const QString empty_status = meter->status_label->text();
        type_into(child<QLineEdit>("v_pwd_entry"), QStringLiteral("Tr0ub4dor&3-larga"));
        QVERIFY(meter->status_label->text() != empty_status);
    }

    void failed_creation_reenables_the_button_and_keeps_inputs() {
        // A file where the base folder should be: the vault folder cannot be made.
        write_file(dir() / "blocker", "x");
        go_to_step_3();
        const QString base = QString::fromStdString((dir() / "blocker").string());
        fill_step_3(QStringLiteral("Mi Baúl"), base, PASSWORD, PASSWORD);
        // The checks follow without waiting, so the attempt has to be over when click returns. The
        // button must then have its original text again and be enabled, which lets the user
        // correct the folder and retry with the password still in place.
        click(child<QPushButton>("btn_finish"));
        QVERIFY(visible_dialog(QStringLiteral("Error de Creación")) != nullptr);
        auto* finish = child<QPushButton>("btn_finish");
        QVERIFY(finish->isEnabled());
        QCOMPARE(finish->text(), QStringLiteral("🛡 Finalizar y Abrir Ferrolume"));
        QCOMPARE(child<QLineEdit>("v_pwd_entry")->text(), PASSWORD);
        QCOMPARE(completion_.calls, 0);
        QVERIFY(config_->registered_vaults.empty());
        QVERIFY(!config_->is_onboarded);
    }

    // The configuration folder lies under a regular file, so every save
    // fails once the vault exists: the user gets the vault, and the
    // configuration's failure on its own, in Spanish.
    void vault_is_handed_over_when_the_configuration_cannot_be_saved() {
        write_file(dir() / "blocker", "x");
        const fs::path config_dir = dir() / "blocker" / "config";
        config_ = std::make_unique<AppConfig>(config_dir);
        make_view();
        go_to_step_3();
        // Beside the blocker and not below it, so creating the vault succeeds and saving the
        // configuration is the one thing that fails.
        const fs::path vault_folder = dir() / "vaults" / "Mi Baúl";
        fill_step_3(QStringLiteral("Mi Baúl"), QString::fromStdString((dir() / "vaults").string()),
                    PASSWORD, PASSWORD);
        click(child<QPushButton>("btn_finish"));

        QCOMPARE(completion_.calls, 1);
        QVERIFY(completion_.manager && completion_.manager->is_unlocked());
        QCOMPARE(QString::fromStdString(completion_.path.string()),
                 QString::fromStdString(vault_folder.string()));
        QVERIFY(fs::is_regular_file(vault_folder / "vault.meta"));
        // Listed for this run, as it would be after a successful save.
        QVERIFY(config_->is_onboarded);
        // Looked up by the id of the vault that was handed over, in the configuration in memory,
        // since nothing could be written to disk.
        QVERIFY(config_->registered_vaults.contains(completion_.manager->vault_id().value()));

        QVERIFY(visible_dialog(QStringLiteral("Error de Creación")) == nullptr);
        FerrolumeDialog* failure = visible_dialog(QStringLiteral("Error de Configuración"));
        QVERIFY(failure != nullptr);
        QCOMPARE(visible_dialogs().size(), 1);
        const QString expected =
            QStringLiteral(
                "No se pudo guardar la configuración:\nUna parte de la ruta «%1» no "
                "es una carpeta.\n\nEl baúl «Mi Baúl» se creó y está abierto. Si no "
                "aparece al volver a abrir Ferrolume, ábrelo como baúl existente desde "
                "su carpeta:\n%2")
                .arg(QString::fromStdString(config_dir.string()),
                     QString::fromStdString(vault_folder.string()));
        QCOMPARE(failure->findChild<QLabel*>(QStringLiteral("lbl_message"))->text(), expected);
    }

    // Whatever goes wrong in the window after the hand-over, the vault was
    // created and saved: that is not reported as a failed creation.
    void failure_after_the_hand_over_is_not_a_failed_creation() {
        // Set after init, whose make_view has just reset completion_. The receiver will take the
        // vault and then throw.
        completion_.fails = true;
        go_to_step_3();
        const fs::path vault_folder = dir() / "vaults" / "Mi Baúl";
        fill_step_3(QStringLiteral("Mi Baúl"), QString::fromStdString((dir() / "vaults").string()),
                    PASSWORD, PASSWORD);
        click(child<QPushButton>("btn_finish"));

        QCOMPARE(completion_.calls, 1);
        // Read from disk by a separate AppConfig: the configuration was saved even though the
        // receiver failed.
        QVERIFY(AppConfig(dir() / "config").is_onboarded);
        QVERIFY(visible_dialog(QStringLiteral("Error de Creación")) == nullptr);
        FerrolumeDialog* failure = visible_dialog(QStringLiteral("Error al Abrir el Baúl"));
        QVERIFY(failure != nullptr);
        QCOMPARE(failure->findChild<QLabel*>(QStringLiteral("lbl_message"))->text(),
                 QStringLiteral("El baúl «Mi Baúl» se creó en:\n%1\npero no se pudo mostrar:\n"
                                "la ventana no respondió")
                     .arg(QString::fromStdString(vault_folder.string())));
    }

    void finishing_with_the_defaults_creates_registers_and_calls_back_once() {
        go_to_step_3();
        // Only the passwords are entered; name and folder stay as the wizard proposes them.
        type_into(child<QLineEdit>("v_pwd_entry"), PASSWORD);
        type_into(child<QLineEdit>("v_confirm_entry"), PASSWORD);
        // Shared copies as in pin_step, but checked later: a finished wizard clears its entries at
        // the latest when make_view deletes it.
        const QString password_holder = child<QLineEdit>("v_pwd_entry")->text();
        const QString confirmation_holder = child<QLineEdit>("v_confirm_entry")->text();
        click(child<QPushButton>("btn_finish"));

        QCOMPARE(completion_.calls, 1);
        // The space and the "ú" of the default name are kept in the folder name, unlike the
        // characters of the names used further down.
        const fs::path expected =
            fs::path(home_.path().toStdString()) / "Ferrolume_Vaults" / "Baúl Principal";
        QCOMPARE(QString::fromStdString(completion_.path.string()),
                 QString::fromStdString(expected.string()));
        QCOMPARE(QString::fromStdString(completion_.name), QStringLiteral("Baúl Principal"));
        QVERIFY(completion_.manager && completion_.manager->is_unlocked());
        QVERIFY(fs::is_regular_file(expected / "vault.meta"));

        AppConfig saved(dir() / "config");
        QVERIFY(saved.is_onboarded);
        const std::string id = completion_.manager->vault_id().value();
        QVERIFY(saved.registered_vaults.contains(id));
        QCOMPARE(QString::fromStdString(saved.registered_vaults.find(id)->path),
                 QString::fromStdString(expected.string()));
        QCOMPARE(visible_dialogs().size(), 0);

        // A name made only of dropped characters puts the vault in the base
        // folder itself, and never over an existing vault.
        make_view();
        // The finished wizard is gone and has left no typed password behind.
        QVERIFY(overwritten(password_holder));
        QVERIFY(overwritten(confirmation_holder));
        go_to_step_3();
        const QString base = QString::fromStdString((dir() / "plain").string());
        fill_step_3(QStringLiteral("¡¡!!"), base, PASSWORD, PASSWORD);
        click(child<QPushButton>("btn_finish"));
        // One call and not two, because make_view has started a new count.
        QCOMPARE(completion_.calls, 1);
        QVERIFY(fs::is_regular_file(dir() / "plain" / "vault.meta"));

        make_view();
        go_to_step_3();
        // "***" is dropped to nothing just as "¡¡!!" was, so this vault would also land in the
        // base folder itself. That folder now holds a vault.meta, and the wizard has to refuse.
        fill_step_3(QStringLiteral("***"), base, PASSWORD, PASSWORD);
        click(child<QPushButton>("btn_finish"));
        QCOMPARE(completion_.calls, 0);
        QVERIFY(visible_dialog(QStringLiteral("Baúl Existente")) != nullptr);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated .moc has to be included
// after it.
QTEST_MAIN(OnboardingTest)
#include "onboarding_test.moc"
