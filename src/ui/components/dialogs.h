#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "ui/components/modal_base.h"

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace ferrolume {

// Places a fixed-size dialog centred on `parent` (its position on the screen),
// each coordinate clamped at 0; failures leave the window manager's position.
void center_on_parent(QWidget* dialog, QWidget* parent, int half_width, int half_height);

// Closes every open Ferrolume modal dialog with its negative answer. The
// controller calls this before locking vaults, so no question that was
// waiting can act on a vault whose key was wiped.
void close_all_modal_dialogs();

// Information, error, success or warning. Never blocks: it is shown and the
// constructor returns. It deletes itself when closed.
class MessageDialog : public FerrolumeDialog {
    Q_OBJECT
  public:
    MessageDialog(QWidget* parent, const QString& title, const QString& message,
                  const QString& dialog_type = QStringLiteral("info"));

    // A further button before "Aceptar", in the outline style; what it does
    // is up to the caller.
    QPushButton* add_action(const QString& text, const QString& object_name);

  private:
    QHBoxLayout* buttons_ = nullptr;
};

class ConfirmDialog : public FerrolumeDialog {
    Q_OBJECT
  public:
    ConfirmDialog(QWidget* parent, const QString& title, const QString& message,
                  const QString& confirm_text = QStringLiteral("Confirmar"),
                  const QString& cancel_text = QStringLiteral("Cancelar"),
                  bool is_destructive = false);

    // True only when the confirm button was pressed.
    static bool ask(QWidget* parent, const QString& title, const QString& message,
                    const QString& confirm_text = QStringLiteral("Confirmar"),
                    const QString& cancel_text = QStringLiteral("Cancelar"),
                    bool is_destructive = false);

    bool result = false;

    void _on_confirm();
    void _on_cancel();
    void close_with_negative_answer() override;
};

// The keep-or-shred question before an import.
class ChoiceDialog : public FerrolumeDialog {
    Q_OBJECT
  public:
    explicit ChoiceDialog(QWidget* parent, int file_count = 1);

    // true: shred the originals; false: keep them; nullopt: cancelled.
    static std::optional<bool> ask(QWidget* parent, int file_count = 1);

    bool cancelled = true;
    bool shred_original = false;
    QString choice_var = QStringLiteral("keep");

    void _on_proceed();
    void _on_cancel();
    void close_with_negative_answer() override;
};

}  // namespace ferrolume
