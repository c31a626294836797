// The main window's PIN settings: "Cambiar PIN" (or "Establecer PIN") and
// "Quitar PIN" from the sidebar.
#include "ui/app.h"
#include "ui/components/change_pin_dialog.h"
#include "ui/components/dialogs.h"
#include "ui/views/sidebar.h"

namespace ferrolume {

// app_auth has to be both non-null and non-empty to count as a PIN, so an empty value left in the
// configuration reads as no PIN.
bool FerrolumeApp::_pin_is_set() const {
    return !config_.app_auth.is_null() && !config_.app_auth.empty();
}

void FerrolumeApp::_on_pin_change_requested(bool remove) {
    const bool pin_set = _pin_is_set();
    // With no PIN stored there is nothing to remove, so the request ends before a dialog opens.
    if (remove && !pin_set)
        return;
    auto* dialog = new ChangePinDialog(
        this, pin_checker_, remove ? ChangePinDialog::Mode::remove : ChangePinDialog::Mode::change,
        pin_set);
    // pin_set still holds the state from before the dialog and picks the title, changed or
    // established; the sidebar asks again, because the stored state may differ now.
    connect(dialog, &ChangePinDialog::pinChanged, this, [this, remove, pin_set] {
        if (sidebar_)
            sidebar_->show_pin_actions(_pin_is_set());
        if (remove) {
            new MessageDialog(this, QStringLiteral("PIN Quitado"),
                              QStringLiteral("Ferrolume ya no te pedirá un PIN al abrirse."),
                              QStringLiteral("success"));
        } else {
            new MessageDialog(
                this, pin_set ? QStringLiteral("PIN Cambiado") : QStringLiteral("PIN Establecido"),
                QStringLiteral("Desde ahora, Ferrolume te pedirá este PIN al abrirse."),
                QStringLiteral("success"));
        }
    });
}

}  // namespace ferrolume
