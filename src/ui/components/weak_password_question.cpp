/*
 * Hands the question to ConfirmDialog::ask and returns its answer unchanged, so the caller keeps
 * the password only on true.
 */
#include "ui/components/weak_password_question.h"

#include <QString>

#include "ui/components/dialogs.h"

namespace ferrolume {

bool use_weak_password_anyway(QWidget* parent) {
    return ConfirmDialog::ask(parent, QStringLiteral("¿Usar una Contraseña Débil?"),
                              QStringLiteral("La contraseña es débil. ¿Usarla de todos modos?"),
                              QStringLiteral("Usar"), QStringLiteral("Cambiar"));
}

}  // namespace ferrolume
