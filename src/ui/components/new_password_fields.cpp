/*
 * Builds a password entry, a strength meter and a confirmation entry in one column, and remembers
 * whether the password is weak. Each edit of the password is scored at once and the result kept in
 * weak_; accept_strength() later turns it into a yes or no, asking the user only when it must.
 * Nothing here compares the two entries: password() and confirmation() hand both texts to the
 * caller.
 */
#include "ui/components/new_password_fields.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/components/secret_entry.h"
#include "ui/components/strength_meter.h"
#include "ui/components/themed_widgets.h"
#include "ui/components/vault_dialog_parts.h"
#include "ui/components/weak_password_question.h"
#include "ui/theme.h"

namespace ferrolume {

namespace {

// "Débil" and "Muy Débil" are the meter's two lowest levels.
constexpr double WEAK_SCORE = 0.4;

}  // namespace

NewPasswordLook NewPasswordLook::dialog() {
    NewPasswordLook look;
    look.label_font = Theme::font(12, true);
    look.after_label = 4;
    look.entry_font = Theme::default_font(12);
    look.entry_height = 36;
    look.around_meter = 8;
    look.after_meter = 12;
    look.with_show_box = true;
    return look;
}

// Tighter than dialog(), with smaller gaps and lower entries. It has no show box, so the password
// entry goes into the column by itself and nothing toggles its visibility.
NewPasswordLook NewPasswordLook::wizard() {
    NewPasswordLook look;
    look.label_font = Theme::font(11, true);
    look.after_label = 2;
    look.entry_font = Theme::font(12);
    look.entry_height = 34;
    look.around_meter = 4;
    look.after_meter = 4;
    look.with_show_box = false;
    look.meter_name = QStringLiteral("meter");
    return look;
}

NewPasswordFields::NewPasswordFields(QWidget* parent, const NewPasswordTexts& texts,
                                     const NewPasswordLook& look)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // With no spacing of its own, the column has only the gaps that the look asks for.
    column->setSpacing(0);

    _add_label(texts.password_label, look);
    password_entry_ = _make_entry(texts.password_name, texts.password_placeholder,
                                  texts.password_accessible_name, look);
    connect(password_entry_, &QLineEdit::textChanged, this, [this] { _on_password_change(); });
    if (look.with_show_box) {
        // This call fills in show_box_, so it has to come before the connection that uses it.
        column->addLayout(make_password_row(password_entry_, &show_box_));
        connect(show_box_, &QCheckBox::toggled, this,
                [this](bool shown) { _on_show_toggled(shown); });
    } else {
        column->addWidget(password_entry_);
    }
    column->addSpacing(look.around_meter);

    meter_ = new PasswordStrengthMeter(this);
    // An empty name in the look leaves the meter with the object name it already has.
    if (!look.meter_name.isEmpty())
        meter_->setObjectName(look.meter_name);
    column->addWidget(meter_);
    column->addSpacing(look.after_meter);

    _add_label(texts.confirmation_label, look);
    confirmation_entry_ = _make_entry(texts.confirmation_name, texts.confirmation_placeholder,
                                      texts.confirmation_accessible_name, look);
    column->addWidget(confirmation_entry_);
}

// The entries are child widgets, which QWidget's destructor deletes after this body has run, so
// they still exist to be wiped.
NewPasswordFields::~NewPasswordFields() {
    // Used, cancelled or closed: no typed password outlives its form.
    wipe();
}

void NewPasswordFields::_add_label(const QString& text, const NewPasswordLook& look) {
    // Relies on the constructor having installed the QVBoxLayout before it adds the first label.
    auto* column = static_cast<QVBoxLayout*>(layout());
    QLabel* label = make_dialog_label(text, look.label_font, Theme::colours().text_primary);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(label);
    column->addSpacing(look.after_label);
}

QLineEdit* NewPasswordFields::_make_entry(const QString& name, const QString& placeholder,
                                          const QString& accessible_name,
                                          const NewPasswordLook& look) {
    return Theme::text_entry(this, name, placeholder, look.entry_height, look.entry_font, true,
                             accessible_name);
}

SecretText NewPasswordFields::password() const {
    return secret_text_of(*password_entry_);
}

SecretText NewPasswordFields::confirmation() const {
    return secret_text_of(*confirmation_entry_);
}

void NewPasswordFields::wipe() {
    wipe_entries({password_entry_, confirmation_entry_});
}

// True means the password may be used: it is not weak, or its weakness was already accepted.
// Otherwise the user is asked; a yes is remembered, so submitting again does not repeat the
// question, while a no puts the focus back on the password and asks again next time.
bool NewPasswordFields::accept_strength(QWidget* asker) {
    if (!weak_ || weak_accepted_)
        return true;
    QPointer<NewPasswordFields> self(this);
    const bool use = use_weak_password_anyway(asker);
    // The form may have gone while the question waited (the lock closes it).
    if (!self)
        return false;
    if (use)
        weak_accepted_ = true;
    else
        password_entry_->setFocus(Qt::OtherFocusReason);
    return use;
}

void NewPasswordFields::_on_password_change() {
    const double score = meter_->update_password(password_entry_->text());
    // The limit itself counts as weak: a score of 0.4 leads to the question, 0.41 does not.
    weak_ = score <= WEAK_SCORE;
    // A different password is a new question.
    weak_accepted_ = false;
}

// One box governs both entries, so they are shown or hidden together and can be compared by eye.
void NewPasswordFields::_on_show_toggled(bool shown) {
    show_passwords(shown, {password_entry_, confirmation_entry_});
}

}  // namespace ferrolume
