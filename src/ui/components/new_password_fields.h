#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include "crypto/secret_text.h"

class QCheckBox;
class QLineEdit;

namespace ferrolume {

class PasswordStrengthMeter;

// What a form calls its new-password fields: each entry's label, object
// name, placeholder and accessible name.
struct NewPasswordTexts {
    QString password_label;
    QString password_name;
    QString password_placeholder;
    QString password_accessible_name;
    QString confirmation_label;
    QString confirmation_name;
    QString confirmation_placeholder;
    QString confirmation_accessible_name;
};

// How the fields sit in their form. The dialogs and the wizard space and
// size them differently; the wizard has no "Ver" box.
struct NewPasswordLook {
    QFont label_font;
    int after_label = 0;  // room between a label and its entry
    QFont entry_font;
    int entry_height = 0;
    int around_meter = 0;
    int after_meter = 0;  // room between the meter and the confirmation's label
    bool with_show_box = false;
    QString meter_name;  // empty: the meter keeps no object name

    // The create and change-password dialogs.
    static NewPasswordLook dialog();
    // The wizard's vault step.
    static NewPasswordLook wizard();
};

// A new master password: its entry (with "Ver" where the form has it), the
// strength meter that follows what is typed, and the confirmation entry.
// What was typed is wiped when the fields go away, or earlier on request.
class NewPasswordFields : public QWidget {
    Q_OBJECT
  public:
    NewPasswordFields(QWidget* parent, const NewPasswordTexts& texts, const NewPasswordLook& look);
    ~NewPasswordFields() override;

    // Exactly as typed: blanks are part of a password.
    SecretText password() const;
    SecretText confirmation() const;

    // Overwrites both entries where their text lies.
    void wipe();

    // True when the password may be used as far as its strength goes: the
    // meter rates it above "Débil", or the user, asked over `asker`, chose to
    // use it anyway (asked once for what is typed now). "Cambiar" puts the
    // focus back in the password entry.
    bool accept_strength(QWidget* asker);

  private:
    void _add_label(const QString& text, const NewPasswordLook& look);
    QLineEdit* _make_entry(const QString& name, const QString& placeholder,
                           const QString& accessible_name, const NewPasswordLook& look);
    void _on_password_change();
    void _on_show_toggled(bool shown);

    QLineEdit* password_entry_ = nullptr;
    QLineEdit* confirmation_entry_ = nullptr;
    QCheckBox* show_box_ = nullptr;
    PasswordStrengthMeter* meter_ = nullptr;
    bool weak_ = false;
    bool weak_accepted_ = false;
};

}  // namespace ferrolume
