/*
 * Asks for the current master password and a new one, then has a job rewrite the vault's password
 * protection. A submit checks the entries, moves both passwords into the job and disables the
 * form; the outcome comes back to the dialog, which either wipes the entries, hides and announces
 * the change, or enables the form again with an error. The changing_ flag marks the time between,
 * during which submits, keys and ordinary closing are refused.
 */
#include "ui/components/change_password_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "crypto/exceptions.h"
#include "storage/durability_error.h"
#include "storage/vault_manager.h"
#include "ui/components/dialog_completion.h"
#include "ui/components/dialogs.h"
#include "ui/components/error_message.h"
#include "ui/components/new_password_fields.h"
#include "ui/components/secret_entry.h"
#include "ui/components/themed_widgets.h"
#include "ui/components/vault_dialog_parts.h"
#include "ui/jobs/job_runner.h"
#include "ui/theme.h"

namespace ferrolume {

namespace {

constexpr int DIALOG_WIDTH = 520;
constexpr int DIALOG_HEIGHT = 520;

QLineEdit* make_secret_entry(const QString& object_name, const QString& placeholder,
                             const QString& accessible_name) {
    return Theme::text_entry(nullptr, object_name, placeholder, 36, Theme::default_font(12), true,
                             accessible_name);
}

}  // namespace

// The manager is kept as a plain pointer and must outlive the dialog and its job. Without a runner
// from the caller the dialog creates one as its own child, which Qt deletes along with it.
ChangePasswordDialog::ChangePasswordDialog(QWidget* parent, VaultManager* manager, JobRunner* jobs)
    : FerrolumeDialog(parent),
      manager_(manager),
      jobs_(jobs != nullptr ? jobs : new JobRunner(this)) {
    prepare_window(QStringLiteral("Cambiar Contraseña - Ferrolume"), DIALOG_WIDTH, DIALOG_HEIGHT);
    QVBoxLayout* card = build_card();
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("change_password_content"));
    content->setStyleSheet(
        QStringLiteral("QWidget#change_password_content { background: transparent; }"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 16, 12, 12);
    column->setSpacing(0);
    card->addWidget(content);
    form_ = content;

    add_dialog_heading(
        column, QStringLiteral("Cambiar la Contraseña Maestra"),
        QStringLiteral("Los archivos no se vuelven a cifrar: solo cambia la contraseña que "
                       "protege la clave del baúl."));

    add_field_label(column, QStringLiteral("Contraseña Actual:"));
    current_entry_ = make_secret_entry(QStringLiteral("current_pwd_entry"),
                                       QStringLiteral("Contraseña actual..."),
                                       QStringLiteral("Contraseña Actual"));
    column->addWidget(current_entry_);
    column->addSpacing(12);

    password_fields_ = new NewPasswordFields(
        content,
        NewPasswordTexts{
            QStringLiteral("Nueva Contraseña Maestra:"), QStringLiteral("new_pwd_entry"),
            QStringLiteral("Nueva contraseña maestra..."),
            QStringLiteral("Nueva Contraseña Maestra"),
            QStringLiteral("Confirmar Nueva Contraseña:"), QStringLiteral("confirm_pwd_entry"),
            QStringLiteral("Repite la nueva contraseña..."),
            QStringLiteral("Confirmar Nueva Contraseña")},
        NewPasswordLook::dialog());
    column->addWidget(password_fields_);
    column->addSpacing(20);
    column->addStretch(1);

    column->addLayout(make_dialog_actions(this, QStringLiteral("Cambiar Contraseña"),
                                          QStringLiteral("btn_change_password"), 40,
                                          [this] { _on_submit(); }));
    // make_dialog_actions hands back only a layout, so the button is found by its object name.
    // That works only after the layout has joined the column, which makes the button a descendant
    // of content.
    btn_change_ = content->findChild<QPushButton*>(QStringLiteral("btn_change_password"));
    set_default_button(btn_change_);
    present();
    current_entry_->setFocus();
}

// The entries still exist at this point: Qt deletes child widgets in the base destructor, which
// runs after this body.
ChangePasswordDialog::~ChangePasswordDialog() {
    // Changed, cancelled, refused or closed by the inactivity lock: nothing
    // typed outlives the dialog.
    _wipe_typed();
}

void ChangePasswordDialog::close_with_negative_answer() {
    _wipe_typed();
    // Set before the base class closes the dialog, because closeEvent would otherwise refuse while
    // a change is running.
    forced_close_ = true;
    FerrolumeDialog::close_with_negative_answer();
}

void ChangePasswordDialog::_wipe_typed() {
    wipe_entries({current_entry_});
    password_fields_->wipe();
}

void ChangePasswordDialog::_on_submit() {
    // A second submit during a change would queue the same work again, so it is dropped.
    if (changing_)
        return;
    SecretText current = secret_text_of(*current_entry_);
    if (current.empty()) {
        new MessageDialog(this, QStringLiteral("Campo Obligatorio"),
                          QStringLiteral("Por favor, introduce la contraseña actual."),
                          QStringLiteral("warning"));
        return;
    }
    SecretText password = password_fields_->password();
    // The checks run from cheap to involved: an empty current password, then the new one against
    // its confirmation, then its strength. A refusal at any step returns before a job exists and
    // leaves the entries as typed.
    if (!accept_new_password(this, password, password_fields_->confirmation()))
        return;
    QPointer<ChangePasswordDialog> self(this);
    // The dialog may be destroyed while the strength question waits for its answer. The pointer is
    // therefore tested after the call and before any member is used again.
    if (!password_fields_->accept_strength(this) || !self)
        return;
    _start_change(std::move(current), std::move(password));
}

void ChangePasswordDialog::_start_change(SecretText current, SecretText password) {
    // The passwords reach the worker only in wipeable memory, and are
    // zeroed there as soon as the change is over, whatever its outcome.
    struct Passwords {
        SecretText current;
        SecretText replacement;
    };
    // Copies of the job's function share this one pair, so clearing it once leaves no second copy
    // behind in another instance of the function.
    auto passwords =
        std::make_shared<Passwords>(Passwords{std::move(current), std::move(password)});
    // The worker captures the manager and the passwords but not the dialog, which may be gone
    // before the work ends. Only the completion callback reaches the dialog, through a guarded
    // pointer.
    VaultManager* manager = manager_;
    QPointer<ChangePasswordDialog> self(this);
    const bool started = jobs_->start(
        manager, QStringLiteral("Cambiando la contraseña"),
        [manager, passwords](JobControl&) {
            try {
                manager->change_password(passwords->current, passwords->replacement);
            } catch (...) {
                passwords->current.clear();
                passwords->replacement.clear();
                // Rethrown after the wipe so that the failure still reaches the completion
                // callback.
                throw;
            }
            passwords->current.clear();
            passwords->replacement.clear();
        },
        [self](const std::exception_ptr& failure) {
            if (self)
                self->_on_change_done(failure);
        });
    if (!started) {
        new MessageDialog(this, QStringLiteral("Operación en Curso"),
                          QStringLiteral("Espera a que termine la operación en curso en este "
                                         "baúl, o cancélala."),
                          QStringLiteral("warning"));
        return;
    }
    // The busy state begins only once the job is accepted. After a refused start the form stays
    // enabled and filled, ready for another try.
    _set_changing(true);
}

namespace {

// The new header is in place, only its folder sync failed: only the new
// password opens the vault, so this is a change made, never a failure.
bool made_but_unconfirmed(const std::exception_ptr& failure) {
    // An exception_ptr reveals its type only by being thrown again. It must not be null here; the
    // caller's test for a null failure comes first and short-circuits.
    try {
        std::rethrow_exception(failure);
    } catch (const DurabilityUnconfirmedError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

void ChangePasswordDialog::_on_change_done(const std::exception_ptr& failure) {
    // Comes before either outcome is handled: a disabled entry could not take the focus after a
    // wrong password, and closeEvent would still refuse to close the dialog.
    _set_changing(false);
    if (!failure || made_but_unconfirmed(failure)) {
        _wipe_typed();
        // The warning belongs to the parent because this dialog is hidden by then. After the
        // signal only captured values are used, and the guarded pointer tells whether the parent
        // survived it.
        QPointer<QWidget> parent = parentWidget();
        hide_then_report(this, [this, parent, unconfirmed = failure != nullptr] {
            // The receiver may destroy this dialog with its parent.
            emit passwordChanged();
            if (unconfirmed && parent) {
                new MessageDialog(parent, QStringLiteral("Cambio sin Confirmar"),
                                  QStringLiteral("La contraseña se cambió, pero no se pudo "
                                                 "confirmar que esté en disco. Desde ahora el "
                                                 "baúl se abre con la nueva."),
                                  QStringLiteral("warning"));
            }
        });
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const InvalidPasswordError&) {
        // Only the wrong entry is emptied; the new password and its confirmation stay, so one
        // field has to be typed again.
        wipe_entry(*current_entry_);
        current_entry_->setFocus();
        new MessageDialog(this, QStringLiteral("Contraseña Incorrecta"),
                          QStringLiteral("La contraseña actual no es correcta. No se ha cambiado "
                                         "nada."),
                          QStringLiteral("error"));
    } catch (const std::exception& error) {
        // The entries keep their text after this kind of failure, so the user can submit again at
        // once; they are wiped when the dialog ends.
        new MessageDialog(this, QStringLiteral("Error al Cambiar Contraseña"),
                          QStringLiteral("No se pudo guardar la nueva contraseña; el baúl sigue "
                                         "abriéndose con la anterior:\n%1")
                              .arg(error_message(error)),
                          QStringLiteral("error"));
    }
}

void ChangePasswordDialog::_set_changing(bool changing) {
    // The flag backs up the disabled form, since key presses and close requests can still reach
    // the dialog itself.
    changing_ = changing;
    // Nothing can be typed, sent again or cancelled while the worker
    // changes the password; the window behind keeps answering.
    form_->setEnabled(!changing);
    btn_change_->setText(changing ? QStringLiteral("Cambiando…")
                                  : QStringLiteral("Cambiar Contraseña"));
    setCursor(changing ? Qt::BusyCursor : Qt::ArrowCursor);
}

void ChangePasswordDialog::keyPressEvent(QKeyEvent* event) {
    if (changing_) {
        // Accepting the event without handling it stops it here: Escape does not reach the base
        // class, and Qt does not pass the key on to the parent.
        event->accept();
        return;
    }
    FerrolumeDialog::keyPressEvent(event);
}

void ChangePasswordDialog::closeEvent(QCloseEvent* event) {
    // Only the lock or the window closing may end the dialog mid-change.
    if (changing_ && !forced_close_) {
        // An ignored close event leaves the window open, so the title bar's button has no effect
        // until _on_change_done resets changing_.
        event->ignore();
        return;
    }
    FerrolumeDialog::closeEvent(event);
}

}  // namespace ferrolume
