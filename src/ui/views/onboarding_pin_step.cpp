/*
 * Asks for an optional start PIN with a confirmation and stores it in the configuration. Two ways
 * lead to `finished`: skipping emits it directly, while continuing first compares the entries and
 * saves the PIN, and stays on the step when either fails. `finished` makes the wizard wipe and
 * replace this step, so it comes last. The entries are wiped then and once more on destruction.
 */
#include "ui/views/onboarding_pin_step.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "storage/app_config.h"
#include "ui/components/dialogs.h"
#include "ui/components/error_message.h"
#include "ui/components/return_key.h"
#include "ui/components/secret_entry.h"
#include "ui/theme.h"
#include "ui/views/onboarding_widgets.h"

namespace ferrolume {

OnboardingPinStep::OnboardingPinStep(QWidget* parent, AppConfig& config)
    : QWidget(parent), config_(config) {
    setObjectName(QStringLiteral("onboarding_step_2"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(make_wizard_label(this, QStringLiteral("PIN o Contraseña de Aplicación"),
                                        Theme::font(20, true), Theme::colours().text_primary));
    auto* description = make_wizard_label(
        this,
        QStringLiteral("Opcional: Configura un PIN para proteger el inicio de Ferrolume frente a "
                       "terceros que usen este equipo."),
        Theme::font(11), Theme::colours().text_muted);
    description->setWordWrap(true);
    description->setMaximumWidth(460);
    layout->addWidget(description);
    layout->addSpacing(16);

    layout->addWidget(make_wizard_label(
        this, QStringLiteral("Introduce un PIN o clave de app (o déjalo vacío para omitir):"),
        Theme::font(12, true), Theme::colours().text_primary));
    layout->addSpacing(4);
    pin_entry_ = make_wizard_entry(this, QStringLiteral("pin_entry"),
                                   QStringLiteral("PIN o Clave de inicio (opcional)..."), 36, true,
                                   QStringLiteral("PIN o clave de aplicación (opcional)"));
    layout->addWidget(pin_entry_);
    layout->addSpacing(8);
    pin_confirm_entry_ = make_wizard_entry(this, QStringLiteral("pin_confirm_entry"),
                                           QStringLiteral("Confirmar PIN..."), 36, true,
                                           QStringLiteral("Confirmar PIN"));
    layout->addWidget(pin_confirm_entry_);
    layout->addSpacing(20);

    layout->addSpacing(10);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(0);
    buttons->addStretch(1);
    auto* skip = make_wizard_outline_button(this, QStringLiteral("btn_skip"),
                                            QStringLiteral("Omitir este paso"), 11);
    skip->setFixedHeight(38);
    // Skipping never reaches set_app_pin, so a PIN already in the configuration stays as it is;
    // continuing with an empty entry clears it instead.
    connect(skip, &QPushButton::clicked, this, &OnboardingPinStep::finished);
    buttons->addWidget(skip);
    buttons->addSpacing(8);
    auto* next = make_wizard_primary_button(this, QStringLiteral("btn_continue"),
                                            QStringLiteral("Continuar →"), 38);
    connect(next, &QPushButton::clicked, this, [this] { _save_pin_and_finish(); });
    buttons->addWidget(next);
    layout->addLayout(buttons);
    // Return in either field goes on with the PIN typed, as "Continuar" does.
    new ReturnPressesButtons(this, next);

    // Typed keys go to the first field of each step, never nowhere.
    pin_entry_->setFocus();
}

// Runs while the entries still exist: child widgets are deleted by the QWidget base destructor,
// after this body. It covers a step destroyed without the wizard having wiped it.
OnboardingPinStep::~OnboardingPinStep() {
    wipe();
}

// Called by the wizard before it replaces the step and again by the destructor, so repeated calls
// have to work.
void OnboardingPinStep::wipe() {
    wipe_entries({pin_entry_, pin_confirm_entry_});
}

void OnboardingPinStep::_save_pin_and_finish() {
    // PINs are taken exactly as typed: blanks are part of them.
    const SecretText pin = secret_text_of(*pin_entry_);
    // Both entries must be exactly alike: "1234" against "1234 " is refused. Nothing has been
    // saved at this point, and the entries keep their text for another try.
    if (!pin.empty() && !(pin == secret_text_of(*pin_confirm_entry_))) {
        new MessageDialog(this, QStringLiteral("Error de Coincidencia"),
                          QStringLiteral("Los PINs ingresados no coinciden."),
                          QStringLiteral("error"));
        return;
    }
    // A failed save arrives as an exception, so `finished` is reached only when the configuration
    // has accepted the PIN.
    try {
        // An empty PIN removes any PIN stored earlier, whatever the confirmation holds.
        config_.set_app_pin(pin);
    } catch (const std::exception& error) {
        // Leaving the step would hide that the PIN the user chose is not in force.
        new MessageDialog(this, QStringLiteral("Error al Guardar el PIN"),
                          QStringLiteral("No se pudo guardar el PIN de la aplicación:\n%1")
                              .arg(error_message(error)),
                          QStringLiteral("error"));
        return;
    }
    // The wizard handles this signal before emit returns, hiding this step and queueing its
    // deletion, so no member is used after it.
    emit finished();
}

}  // namespace ferrolume
