// The locked view's unlock attempts, error line, "Ver" toggle and lifetime.
#include "ui/views/locked_view.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <stdexcept>

#include "crypto/exceptions.h"
#include "crypto/secret_text.h"
#include "ui/support/app_test_helpers.h"
#include "ui/support/screenshots.h"
#include "ui/theme.h"
#include "utils/errors.h"

using namespace ferrolume;

namespace {

using Thrower = std::function<void()>;
const QString UNLOCK_TEXT = QStringLiteral("🔓 Desbloquear Baúl");
const QString WRONG_PASSWORD =
    QStringLiteral("⚠ Contraseña incorrecta. Por favor, verifica e intenta de nuevo.");

enum class Trigger { Button, Return };

// A workspace window holding one locked view whose callback is scripted.
struct Screen {
    // Owns the view through Qt parenting, so a view that a test leaves alive is deleted with the
    // window.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Becomes null by itself when the view is deleted, whether by a test or by the scripted
    // behaviour. The signal handler and the destruction tests rely on that.
    QPointer<LockedView> view;
    QStringList passwords_received;
    // Does nothing by default, so an attempt ends without an exception and counts as a successful
    // unlock.
    std::function<void(const QString&)> behaviour = [](const QString&) {};

    // The signal handler captures this, so a Screen has to stay at the address where it was
    // constructed.
    Screen() {
        window->setStyleSheet(QStringLiteral("background-color: %1;").arg(Theme::BG_DARK));
        window->resize(900, 640);
        view = new LockedView(window.get(), QStringLiteral("Documentos"),
                              QStringLiteral("/home/ana/Baúles/Documentos"));
        // Answers at once, as the controller does when the unlock is refused
        // before it starts; the behaviour may destroy the view meanwhile.
        QObject::connect(
            view, &LockedView::unlockRequested, [this](std::shared_ptr<SecretText> password) {
                const QString received =
                    QString::fromUtf8(password->view().data(), qsizetype(password->size()));
                // Recorded before the behaviour runs, so the attempt is counted even when the
                // behaviour throws or deletes the view.
                passwords_received << received;
                // Stays null when the behaviour returns normally, and finish_unlock receives that
                // null as the sign of success.
                std::exception_ptr failure;
                try {
                    behaviour(received);
                } catch (...) {
                    // Catching everything matters here: one failure row throws a plain int, which
                    // a handler for std::exception would let through into Qt's event handling.
                    failure = std::current_exception();
                }
                if (view)
                    view->finish_unlock(failure);
            });
        view->setGeometry(0, 0, 900, 640);
        window->show();
    }

    // These lookups go through view on each call, so none of them may be used once the view has
    // been deleted.
    QLineEdit* entry() const { return view->findChild<QLineEdit*>("entry_password"); }
    QPushButton* button() const { return view->findChild<QPushButton*>("btn_unlock"); }
    QLabel* error() const { return view->findChild<QLabel*>("lbl_error"); }
    QCheckBox* show_box() const { return view->findChild<QCheckBox*>("chk_show_pwd"); }

    // Clears the entry first, so text left from earlier typing does not become part of this
    // attempt. With an empty string no key is sent, and the trigger then acts on an empty entry.
    void attempt(const QString& typed, Trigger trigger) {
        entry()->setText(QString());
        QTest::keyClicks(entry(), typed);
        if (trigger == Trigger::Button) {
            QTest::mouseClick(button(), Qt::LeftButton);
        } else {
            QTest::keyClick(entry(), Qt::Key_Return);
        }
    }
};

// Wraps the throw in a callable so that a data row can carry it and the test decides when it
// happens. Only the pointer to the message is captured, so pass string literals or text that
// outlives the Thrower.
template <class Error>
Thrower raise(const char* message) {
    return [message] { throw Error(message); };
}

}  // namespace

// QTest columns store their values as metatypes, so both types must be declared here, at global
// scope, before addColumn and QFETCH use them.
Q_DECLARE_METATYPE(Thrower)
Q_DECLARE_METATYPE(Trigger)

class LockedViewTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { testing::prepare_interface_for_tests(); }

    void starts_ready() {
        Screen screen;
        QCOMPARE(screen.button()->text(), UNLOCK_TEXT);
        QVERIFY(screen.button()->isEnabled());
        QCOMPARE(screen.error()->text(), QString());
        QCOMPARE(screen.entry()->echoMode(), QLineEdit::Password);
        QCOMPARE(screen.entry()->placeholderText(), QString("Contraseña del baúl..."));
        QVERIFY(!screen.show_box()->isChecked());
        // The entry gets the keyboard focus shortly after construction.
        QVERIFY(QTest::qWaitForWindowActive(screen.window.get()));
        QTRY_VERIFY(screen.entry()->hasFocus());
    }

    void empty_entry_data() {
        QTest::addColumn<Trigger>("trigger");
        QTest::newRow("button") << Trigger::Button;
        QTest::newRow("Return") << Trigger::Return;
    }

    // The view turns an empty entry away itself: the signal is not emitted, so no password is
    // recorded, and the button keeps its idle text and stays enabled.
    void empty_entry() {
        QFETCH(Trigger, trigger);
        Screen screen;
        screen.attempt(QString(), trigger);
        QCOMPARE(screen.error()->text(), QString("⚠ Por favor, ingresa la contraseña."));
        QVERIFY(screen.passwords_received.isEmpty());
        QCOMPARE(screen.button()->text(), UNLOCK_TEXT);
        QVERIFY(screen.button()->isEnabled());
    }

    // The rows cover three kinds of message: a fixed text for a wrong password, an integrity
    // prefix followed by the exception's message for crypto errors, and a general prefix for
    // everything else.
    void failures_data() {
        QTest::addColumn<Trigger>("trigger");
        QTest::addColumn<Thrower>("failure");
        QTest::addColumn<QString>("shown");
        QTest::newRow("wrong password (button)")
            << Trigger::Button << raise<InvalidPasswordError>("Contraseña maestra incorrecta.")
            << WRONG_PASSWORD;
        // The exception says only "x", yet the expected text is the same as in the row above, so
        // the exception's own message must not be shown.
        QTest::newRow("wrong password (Return)")
            << Trigger::Return << raise<InvalidPasswordError>("x") << WRONG_PASSWORD;
        QTest::newRow("header missing → integrity")
            << Trigger::Button << raise<InvalidVaultHeaderError>("No se encontró el encabezado.")
            << "⚠ Error de integridad: No se encontró el encabezado.";
        QTest::newRow("manifest altered → integrity")
            << Trigger::Return << raise<DataCorruptionError>("El manifiesto está dañado.")
            << "⚠ Error de integridad: El manifiesto está dañado.";
        QTest::newRow("key derivation → integrity")
            << Trigger::Button << raise<KeyDerivationError>("Argon2 no disponible.")
            << "⚠ Error de integridad: Argon2 no disponible.";
        // Thrown as the base type itself, so the integrity wording cannot depend on a list of the
        // specific errors above.
        QTest::newRow("family base → integrity")
            << Trigger::Button << raise<FerrolumeCryptoError>("Base.")
            << "⚠ Error de integridad: Base.";
        QTest::newRow("disk failure → other")
            << Trigger::Button << raise<std::runtime_error>("Error de entrada/salida")
            << "⚠ Error al desbloquear: Error de entrada/salida";
        QTest::newRow("file not found → other")
            << Trigger::Button << raise<FileNotFoundError>("vault.meta")
            << "⚠ Error al desbloquear: vault.meta";
        // An int has no what() to quote, so the line ends in a fixed phrase. The explicit Thrower
        // gives the lambda the type the column was declared with.
        QTest::newRow("not a std::exception → other")
            << Trigger::Button << Thrower([] { throw 42; })
            << "⚠ Error al desbloquear: error desconocido.";
    }

    void failures() {
        QFETCH(Trigger, trigger);
        QFETCH(Thrower, failure);
        QFETCH(QString, shown);
        Screen screen;
        // A widget reports focus only while its window is active, and the focus check after the
        // attempt depends on it.
        QVERIFY(QTest::qWaitForWindowActive(screen.window.get()));
        // Puts text in the error line beforehand; otherwise finding it empty during the attempt
        // would prove nothing.
        screen.error()->setText("⚠ an earlier message");
        // The state during the attempt is kept in flags and checked afterwards, because a QVERIFY
        // inside the callback would return only from the callback and not from the test.
        bool busy_while_running = false;
        bool error_cleared_while_running = false;
        screen.behaviour = [&](const QString&) {
            busy_while_running = !screen.button()->isEnabled() &&
                                 screen.button()->text() == QString("Verificando...");
            error_cleared_while_running = screen.error()->text().isEmpty();
            // Has to come last, since it throws and nothing after it in the callback would run.
            failure();
        };
        // The blanks at both ends must arrive unchanged, which shows that the password is not
        // trimmed.
        screen.attempt(QStringLiteral("  clave con blancos  "), trigger);
        QCOMPARE(screen.passwords_received, QStringList{"  clave con blancos  "});
        QVERIFY(busy_while_running);
        QVERIFY(error_cleared_while_running);
        QCOMPARE(screen.error()->text(), shown);
        QCOMPARE(screen.entry()->text(), QString());
        QVERIFY(screen.entry()->hasFocus());
        QCOMPARE(screen.button()->text(), UNLOCK_TEXT);
        QVERIFY(screen.button()->isEnabled());
        // The view stays usable: the next attempt reaches the callback again.
        screen.behaviour = [](const QString&) {};
        screen.attempt(QStringLiteral("otra"), Trigger::Button);
        QCOMPARE(screen.passwords_received.size(), 2);
    }

    // Three spaces are passed on as typed, unlike the empty entry: the check for a missing
    // password must not trim first.
    void blanks_are_a_password() {
        Screen screen;
        screen.attempt(QStringLiteral("   "), Trigger::Button);
        QCOMPARE(screen.passwords_received, QStringList{"   "});
    }

    void show_toggle() {
        Screen screen;
        QTest::keyClicks(screen.entry(), QStringLiteral("sesamo"));
        // "sesamo" has six letters, so the hidden form is six bullet characters (U+2022), while
        // text() still holds the real word.
        QCOMPARE(screen.entry()->displayText(), QString(6, QChar(0x2022)));
        // Without a position the click would land in the middle of the widget; this one aims near
        // the left edge, at the box itself.
        QTest::mouseClick(screen.show_box(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 10));
        QVERIFY(screen.show_box()->isChecked());
        QCOMPARE(screen.entry()->echoMode(), QLineEdit::Normal);
        QCOMPARE(screen.entry()->displayText(), QString("sesamo"));
        QTest::mouseClick(screen.show_box(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 10));
        QVERIFY(!screen.show_box()->isChecked());
        QCOMPARE(screen.entry()->echoMode(), QLineEdit::Password);
        QCOMPARE(screen.entry()->displayText(), QString(6, QChar(0x2022)));
        QCOMPARE(screen.entry()->text(), QString("sesamo"));
    }

    void success_may_destroy_the_view_data() {
        QTest::addColumn<Trigger>("trigger");
        QTest::addColumn<bool>("throws_after");
        QTest::newRow("button") << Trigger::Button << false;
        QTest::newRow("Return") << Trigger::Return << false;
        // A re-render that succeeded and then a later step failed.
        QTest::newRow("destroyed, then raises") << Trigger::Button << true;
    }

    void success_may_destroy_the_view() {
        QFETCH(Trigger, trigger);
        QFETCH(bool, throws_after);
        Screen screen;
        QLineEdit* entry = screen.entry();
        screen.behaviour = [&](const QString&) {
            // Deletes the view while its own signal is still being handled, so the view must not
            // touch its members after emitting unless it checks that it still exists.
            delete screen.view.data();  // the controller's re-render
            // This exception is caught in the Screen's handler when view is already null, so
            // finish_unlock is skipped and the error has nowhere to be shown.
            if (throws_after) {
                throw InvalidPasswordError("x");
            }
        };
        QTest::keyClicks(entry, QStringLiteral("correcta"));
        if (trigger == Trigger::Button) {
            QTest::mouseClick(screen.button(), Qt::LeftButton);
        } else {
            QTest::keyClick(entry, Qt::Key_Return);
        }
        // From here on entry dangles and the Screen's lookups would go through a null view; only
        // view itself and the recorded passwords may be read.
        QVERIFY(screen.view.isNull());
        QCOMPARE(screen.passwords_received, QStringList{"correcta"});
    }

    void success_leaves_no_password_in_the_entry() {
        Screen screen;
        // Starts as a non-empty marker, so the test also fails if the callback is never called.
        QString seen_in_entry = QStringLiteral("not read");
        screen.behaviour = [&](const QString&) { seen_in_entry = screen.entry()->text(); };
        screen.attempt(QStringLiteral("correcta"), Trigger::Button);
        // The entry is already empty while the unlock runs, not just after it has finished.
        QCOMPARE(seen_in_entry, QString());
        QCOMPARE(screen.entry()->text(), QString());
    }

    void typed_password_is_overwritten_where_it_lay_data() {
        QTest::addColumn<QString>("ending");
        QTest::newRow("unlocked") << "unlocked";
        QTest::newRow("refused") << "refused";
        QTest::newRow("view hidden") << "hidden";
        QTest::newRow("view destroyed") << "destroyed";
    }

    // Whoever still shares the entry's text afterwards sees only zeros.
    void typed_password_is_overwritten_where_it_lay() {
        QFETCH(QString, ending);
        Screen screen;
        screen.behaviour = [&](const QString&) {
            if (ending == "refused")
                throw InvalidPasswordError("x");
        };
        QTest::keyClicks(screen.entry(), QStringLiteral("tecleada-123"));
        // QString shares its buffer between copies, so holder points at the same characters as the
        // entry. Clearing the entry alone would leave them readable here; they have to be
        // overwritten in place, without detaching first. The copy also keeps the buffer alive
        // after the view is deleted.
        const QString holder = screen.entry()->text();
        if (ending == "hidden") {
            screen.view->hide();
        } else if (ending == "destroyed") {
            delete screen.view.data();
        } else {
            // Serves both "unlocked" and "refused", which differ only in whether the behaviour
            // throws.
            QTest::keyClick(screen.entry(), Qt::Key_Return);
        }
        QVERIFY(testing::overwritten(holder));
        if (!screen.view.isNull()) {
            QCOMPARE(screen.entry()->text(), QString());
            // Empty text is not enough, because an undo step could bring the typed characters
            // back.
            QVERIFY(!screen.entry()->isUndoAvailable());
        }
    }

    void hiding_clears_the_entry() {
        Screen screen;
        QTest::keyClicks(screen.entry(), QStringLiteral("a medias"));
        // Hides the view with a password half typed and no attempt made, so the clearing has to
        // come from the hiding itself.
        screen.view->hide();
        QCOMPARE(screen.entry()->text(), QString());
    }

    void long_path_wraps() {
        Screen screen;
        // The path is 18 characters repeated 20 times, 360 in all and without a single space, so
        // wrapping only at spaces could not keep it within the label's width.
        auto* view = new LockedView(screen.window.get(), "Largo",
                                    QString("/muy/larga/carpeta").repeated(20));
        view->setGeometry(0, 0, 900, 640);
        view->show();
        auto* path = view->findChild<QLabel*>("lbl_vault_path");
        QVERIFY(path->wordWrap());
        QVERIFY(path->width() <= 380);
        QCOMPARE(view->findChild<QFrame*>("locked_card")->width(), 460);
        // If a check above fails and returns early, the window still deletes this view as its
        // parent.
        delete view;
    }

    void renders() {
        Screen screen;
        QVERIFY(!testing::save_screen(screen.window.get(), "locked_view").isEmpty());
        screen.behaviour = [](const QString&) { throw InvalidPasswordError("x"); };
        screen.attempt(QStringLiteral("mala"), Trigger::Button);
        // Typed after the refused attempt, so the second picture is taken with new text in the
        // entry. The images are not compared with anything; the test only requires save_screen to
        // return a non-empty result.
        QTest::keyClicks(screen.entry(), QStringLiteral("nueva"));
        QVERIFY(!testing::save_screen(screen.window.get(), "locked_view_error").isEmpty());
    }
};

QTEST_MAIN(LockedViewTest)
#include "locked_view_test.moc"
