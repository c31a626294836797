// The new-password fields shared by the wizard and the create and
// change-password dialogs: what each form shows, what it hands over, and
// that no typed password outlives the fields.
#include "ui/components/new_password_fields.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "ui/components/strength_meter.h"
#include "ui/support/app_test_helpers.h"

using namespace ferrolume;
using namespace ferrolume::testing;

namespace {

// Builds the fields once per look under a disposable host widget, finds the inner controls by
// object name, types into both entries and reads them back as SecretText. The names and labels
// come from texts(), and its "pwd" and "confirm" strings are the keys the lookups use, so both
// sides must change together. The last stage keeps copies of the typed strings, destroys the host
// and inspects what the copies then hold.
NewPasswordTexts texts() {
    return NewPasswordTexts{QStringLiteral("Contraseña:"),   QStringLiteral("pwd"),
                            QStringLiteral("Contraseña..."), QStringLiteral("Contraseña"),
                            QStringLiteral("Confirmar:"),    QStringLiteral("confirm"),
                            QStringLiteral("Repite..."),     QStringLiteral("Confirmar")};
}

}  // namespace

class NewPasswordFieldsTest : public QObject {
    Q_OBJECT

  private slots:
    void each_look_shows_its_controls_data() {
        QTest::addColumn<bool>("wizard");
        QTest::addColumn<bool>("show_box");
        QTest::addColumn<QString>("meter_name");
        QTest::newRow("dialog") << false << true << QStringLiteral("strength_meter");
        QTest::newRow("wizard") << true << false << QStringLiteral("meter");
    }

    // Typed as a person would, blanks included; handed over exactly so, and
    // overwritten where they lay once the fields are gone.
    void each_look_shows_its_controls() {
        QFETCH(bool, wizard);
        QFETCH(bool, show_box);
        QFETCH(QString, meter_name);
        // Held by unique_ptr so the test can end it midway. The fields go with it as its child, so
        // no raw pointer found below may be used after the reset.
        auto host = std::make_unique<QWidget>();
        auto* fields = new NewPasswordFields(
            host.get(), texts(), wizard ? NewPasswordLook::wizard() : NewPasswordLook::dialog());
        host->show();
        auto* password = fields->findChild<QLineEdit*>(QStringLiteral("pwd"));
        auto* confirmation = fields->findChild<QLineEdit*>(QStringLiteral("confirm"));
        QVERIFY(password != nullptr && confirmation != nullptr);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(confirmation->echoMode(), QLineEdit::Password);
        QCOMPARE(password->accessibleName(), QStringLiteral("Contraseña"));
        QCOMPARE(fields->findChild<QCheckBox*>(QStringLiteral("btn_show_pwd")) != nullptr,
                 show_box);
        // Looked up by type because its object name differs between the looks and is itself under
        // test.
        auto* meter = fields->findChild<PasswordStrengthMeter*>();
        QVERIFY(meter != nullptr);
        QCOMPARE(meter->objectName(), meter_name);

        // Read from the widget rather than spelled out, so the check holds whatever the wording
        // is.
        const QString empty_status = meter->status_label->text();
        type_into(password, QStringLiteral(" clave larga "));
        // One trailing blank fewer than the password, 12 characters against 13, so trimming either
        // entry or returning one for both would fail.
        type_into(confirmation, QStringLiteral(" clave larga"));
        QVERIFY(meter->status_label->text() != empty_status);
        QVERIFY(fields->password() == SecretText::copy_of(" clave larga "));
        QVERIFY(fields->confirmation() == SecretText::copy_of(" clave larga"));

        // QString copies share the entry's buffer, so an overwrite in place shows through them.
        // They must be taken before the reset and left unmodified, since a change would detach
        // them.
        const QString password_holder = password->text();
        const QString confirmation_holder = confirmation->text();
        host.reset();
        QVERIFY(overwritten(password_holder));
        QVERIFY(overwritten(confirmation_holder));
    }
};

QTEST_MAIN(NewPasswordFieldsTest)
#include "new_password_fields_test.moc"
