/*
 * Runs the dialog that sets, changes or removes a PIN. The constructor builds just the entries the
 * mode needs, so an entry pointer may stay null. A submit validates the typed text, locks the
 * input and hands the secrets to the checker, whose answer comes back through on_checked. That
 * either shows a failure, starts the wait after a wrong PIN, or wipes the entries, hides the
 * dialog and reports. checking_ spans the time from submit to answer and holds off further
 * submits, keys and ordinary closes, while countdown_ shares the error label and the input lock
 * with that path.
 */
#include "ui/components/change_pin_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/components/dialog_completion.h"
#include "ui/components/error_message.h"
#include "ui/components/secret_entry.h"
#include "ui/components/themed_widgets.h"
#include "ui/components/vault_dialog_parts.h"
#include "ui/components/wait_countdown.h"
#include "ui/jobs/pin_checker.h"
#include "ui/theme.h"

namespace ferrolume {

namespace {

constexpr int CHANGE_PIN_DIALOG_WIDTH = 440;
constexpr int ENTRY_HEIGHT = 36;

// In change mode pin_set decides the wording, and the same text also labels the submit button.
QString title_for(ChangePinDialog::Mode mode, bool pin_set) {
    if (mode == ChangePinDialog::Mode::remove)
        return QStringLiteral("Quitar PIN");
    return pin_set ? QStringLiteral("Cambiar PIN") : QStringLiteral("Establecer PIN");
}

QString subtitle_for(ChangePinDialog::Mode mode, bool pin_set) {
    if (mode == ChangePinDialog::Mode::remove) {
        return QStringLiteral(
            "Sin PIN, Ferrolume se abre sin pedirlo. Tus baúles siguen "
            "protegidos por sus contraseñas.");
    }
    return pin_set ? QStringLiteral("Escribe tu PIN actual y el nuevo, dos veces.")
                   : QStringLiteral("El PIN se pedirá cada vez que abras Ferrolume.");
}

QLineEdit* make_pin_entry(QWidget* parent, const QString& object_name, const QString& placeholder,
                          const QString& accessible_name) {
    return Theme::text_entry(parent, object_name, placeholder, ENTRY_HEIGHT,
                             Theme::default_font(12), true, accessible_name);
}

}  // namespace

ChangePinDialog::ChangePinDialog(QWidget* parent, PinChecker* checker, Mode mode, bool pin_set)
    : FerrolumeDialog(parent), checker_(checker), mode_(mode), pin_set_(pin_set) {
    const bool asks_new = mode_ == Mode::change;
    // Grows with the entries build_fields will add: one for the current PIN (70), two for the new
    // one (140). Changing an existing PIN gives 200 + 70 + 140 = 410, setting a first one 340,
    // removing one 270.
    const int height = 200 + (pin_set_ ? 70 : 0) + (asks_new ? 140 : 0);
    prepare_window(title_for(mode_, pin_set_) + QStringLiteral(" - Ferrolume"),
                   CHANGE_PIN_DIALOG_WIDTH, height);
    QVBoxLayout* card = build_card();
    form_ = new QWidget();
    form_->setObjectName(QStringLiteral("change_pin_content"));
    // The selector names form_ itself, so the transparent background does not spread to the
    // entries and buttons inside it.
    form_->setStyleSheet(QStringLiteral("QWidget#change_pin_content { background: transparent; }"));
    card->addWidget(form_);
    build_fields();

    // Must come after build_fields: the countdown takes the error label, and its callback reaches
    // btn_primary_, which set_input_enabled uses without a null check.
    countdown_ =
        new WaitCountdown(error_label_, [this](bool enabled) { set_input_enabled(enabled); });
    // Disabling an entry takes the keyboard focus away from it, so the focus is put back once the
    // wait is over.
    connect(countdown_, &WaitCountdown::finished, this, [this] {
        if (current_entry_ != nullptr)
            current_entry_->setFocus();
    });
    present();
    // A wait that wrong PINs started elsewhere applies here too.
    if (pin_set_)
        countdown_->start(QStringLiteral("PIN incorrecto."),
                          [checker = checker_] { return checker->seconds_left(); });
    // Removing with no PIN set builds no entry at all, so first can be null; a wait begun just
    // above may have left the entry disabled.
    QLineEdit* first = current_entry_ != nullptr ? current_entry_ : new_entry_;
    if (first != nullptr && first->isEnabled())
        first->setFocus();
}

void ChangePinDialog::build_fields() {
    auto* column = new QVBoxLayout(form_);
    column->setContentsMargins(12, 16, 12, 12);
    column->setSpacing(0);
    add_dialog_heading(column, title_for(mode_, pin_set_), subtitle_for(mode_, pin_set_));
    if (pin_set_) {
        add_field_label(column, QStringLiteral("PIN actual:"));
        current_entry_ =
            make_pin_entry(form_, QStringLiteral("current_pin_entry"),
                           QStringLiteral("PIN actual..."), QStringLiteral("PIN actual"));
        column->addWidget(current_entry_);
        column->addSpacing(12);
    }
    if (mode_ == Mode::change) {
        add_field_label(column, QStringLiteral("Nuevo PIN:"));
        new_entry_ = make_pin_entry(form_, QStringLiteral("new_pin_entry"),
                                    QStringLiteral("Nuevo PIN..."), QStringLiteral("Nuevo PIN"));
        column->addWidget(new_entry_);
        column->addSpacing(12);
        add_field_label(column, QStringLiteral("Confirmar nuevo PIN:"));
        confirm_entry_ = make_pin_entry(form_, QStringLiteral("confirm_pin_entry"),
                                        QStringLiteral("Repite el nuevo PIN..."),
                                        QStringLiteral("Confirmar nuevo PIN"));
        column->addWidget(confirm_entry_);
        column->addSpacing(8);
    }
    // Starts empty and serves both show_problem and the countdown, so a newer message replaces the
    // older one.
    error_label_ = Theme::plain_label(form_, QString(), Theme::font(11), Theme::colours().danger);
    error_label_->setObjectName(QStringLiteral("pin_dialog_error"));
    error_label_->setWordWrap(true);
    column->addWidget(error_label_);
    column->addStretch(1);
    const QString primary =
        mode_ == Mode::remove ? QStringLiteral("Quitar PIN") : title_for(Mode::change, pin_set_);
    column->addLayout(make_dialog_actions(this, primary, QStringLiteral("btn_pin_submit"), 36,
                                          [this] { _on_submit(); }));
    // The lookup works only after addLayout, which makes form_ the parent of the widgets in the
    // added row.
    btn_primary_ = form_->findChild<QPushButton*>(QStringLiteral("btn_pin_submit"));
    set_default_button(btn_primary_);
    // Return in whichever entry has the focus submits the whole form; entries this mode did not
    // build are null and skipped.
    for (QLineEdit* entry : {current_entry_, new_entry_, confirm_entry_}) {
        if (entry != nullptr)
            connect(entry, &QLineEdit::returnPressed, this, [this] { _on_submit(); });
    }
}

ChangePinDialog::~ChangePinDialog() {
    _wipe_typed();
}

void ChangePinDialog::close_with_negative_answer() {
    _wipe_typed();
    // Set before the base class closes the dialog, because closeEvent ignores a close during a
    // check unless this flag is up.
    forced_close_ = true;
    FerrolumeDialog::close_with_negative_answer();
}

void ChangePinDialog::_wipe_typed() {
    wipe_entries({current_entry_, new_entry_, confirm_entry_});
}

void ChangePinDialog::_on_submit() {
    if (checking_ || countdown_->running())
        return;
    // The PIN rules: any text that is not empty, taken as typed.
    if (current_entry_ != nullptr && current_entry_->text().isEmpty()) {
        show_problem(QStringLiteral("Escribe tu PIN actual."), current_entry_);
        return;
    }
    // Stays empty when removing, and that empty text is what the checker receives as the
    // replacement. An empty new PIN is therefore refused below, before it could look like a
    // removal.
    SecretText replacement;
    if (mode_ == Mode::change) {
        if (new_entry_->text().isEmpty()) {
            show_problem(QStringLiteral("Escribe el nuevo PIN."), new_entry_);
            return;
        }
        replacement = secret_text_of(*new_entry_);
        if (!(secret_text_of(*confirm_entry_) == replacement)) {
            show_problem(QStringLiteral("Los PIN no coinciden."), confirm_entry_);
            return;
        }
    }
    // Without a PIN set there is no entry to read, and the checker gets an empty current PIN.
    const SecretText current =
        current_entry_ != nullptr ? take_secret_text(*current_entry_) : SecretText();
    // Raised before the checker is called, so that a second submit returns at the top of this
    // method until on_checked lowers it.
    checking_ = true;
    set_input_enabled(false);
    btn_primary_->setText(QStringLiteral("Comprobando…"));
    setCursor(Qt::BusyCursor);
    // The dialog may be destroyed while the check runs; the QPointer then turns null and the
    // answer is dropped instead of reaching a dead object.
    QPointer<ChangePinDialog> self(this);
    checker_->replace(current, replacement,
                      [self](const std::exception_ptr& failure, bool accepted) {
                          if (self)
                              self->on_checked(failure, accepted);
                      });
}

void ChangePinDialog::on_checked(const std::exception_ptr& failure, bool accepted) {
    checking_ = false;
    unsetCursor();
    btn_primary_->setText(mode_ == Mode::remove ? QStringLiteral("Quitar PIN")
                                                : title_for(Mode::change, pin_set_));
    // Comes before the outcomes below, since a disabled entry cannot take the focus show_problem
    // gives it. A countdown started further down can lock the input again.
    set_input_enabled(true);
    if (failure) {
        const QString reason = error_message(failure);
        // A failure with accepted set means the current PIN passed but the change was not stored;
        // without it the check itself failed. Neither case wipes the entries here.
        show_problem(accepted ? QStringLiteral("No se pudo guardar el cambio; el PIN sigue "
                                               "siendo el anterior: %1")
                                    .arg(reason)
                              : QStringLiteral("No se pudo comprobar el PIN: %1").arg(reason),
                     current_entry_ != nullptr ? current_entry_ : new_entry_);
        return;
    }
    if (!accepted) {
        // Only the current PIN is wiped, so the new one and its confirmation need not be typed
        // again.
        if (current_entry_ != nullptr)
            wipe_entry(*current_entry_);
        // When start returns false the countdown is not relied on for the message, so the dialog
        // shows it and returns the focus to the entry.
        if (!countdown_->start(QStringLiteral("PIN incorrecto."),
                               [checker = checker_] { return checker->seconds_left(); })) {
            show_problem(QStringLiteral("PIN incorrecto."), current_entry_);
        }
        return;
    }
    // Wiped before hiding, so nothing typed remains in the entries when the listeners of
    // pinChanged run.
    _wipe_typed();
    hide_then_report(this, [this] { emit pinChanged(); });
}

void ChangePinDialog::show_problem(const QString& message, QLineEdit* focus) {
    error_label_->setText(message);
    if (focus != nullptr)
        focus->setFocus();
}

// Also the callback of countdown_, so a wait and a running check lock the same widgets. Only the
// submit button is disabled here; the other dialog actions are left alone.
void ChangePinDialog::set_input_enabled(bool enabled) {
    for (QLineEdit* entry : {current_entry_, new_entry_, confirm_entry_}) {
        if (entry != nullptr)
            entry->setEnabled(enabled);
    }
    btn_primary_->setEnabled(enabled);
}

void ChangePinDialog::keyPressEvent(QKeyEvent* event) {
    if (checking_) {
        // Accepting the event swallows the key, so no shortcut of the base class acts on the
        // dialog during a check.
        event->accept();
        return;
    }
    FerrolumeDialog::keyPressEvent(event);
}

void ChangePinDialog::closeEvent(QCloseEvent* event) {
    // Only the lock or the window closing may end the dialog mid-check; the
    // check itself goes on and counts, whoever closes.
    if (checking_ && !forced_close_) {
        event->ignore();
        return;
    }
    FerrolumeDialog::closeEvent(event);
}

}  // namespace ferrolume
