/*
 * Asks one question about a file that is already stored and hands the answer back as a plain
 * value. The constructor builds and shows the window, and ask() then waits for it to close. Both
 * buttons and the forced close go through _answer(), which fills `choice` and closes the dialog;
 * ask() copies `choice` out when the finished signal arrives.
 */
#include "ui/components/duplicate_import_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/components/choice_button.h"
#include "ui/components/message_text.h"
#include "ui/theme.h"

namespace ferrolume {

namespace {

constexpr int DUPLICATE_DIALOG_WIDTH = 480;
constexpr int DUPLICATE_DIALOG_HEIGHT = 250;
constexpr int DUPLICATE_SIDE_MARGIN = 16;

}  // namespace

DuplicateImportDialog::DuplicateImportDialog(QWidget* parent, const QString& file_name,
                                             int remaining)
    : FerrolumeDialog(parent) {
    prepare_window(QStringLiteral("Archivo Ya Guardado"), DUPLICATE_DIALOG_WIDTH,
                   DUPLICATE_DIALOG_HEIGHT);
    QVBoxLayout* card = build_card();
    QWidget* surface = card->parentWidget();
    card->setContentsMargins(DUPLICATE_SIDE_MARGIN, 12, DUPLICATE_SIDE_MARGIN, 12);
    card->setSpacing(8);

    QLabel* title =
        Theme::plain_label(surface, QStringLiteral("Ya está guardado. ¿Guardarlo otra vez?"),
                           Theme::font(15, true), Theme::colours().text_primary);
    title->setObjectName(QStringLiteral("lbl_title"));
    card->addWidget(title);
    auto* message = new MessageText(
        QStringLiteral("El baúl ya contiene «%1» con el mismo contenido.").arg(file_name), surface);
    message->setObjectName(QStringLiteral("lbl_message"));
    message->setFont(Theme::font(12));
    message->setStyleSheet(Theme::text_style(Theme::colours().text_muted));
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    card->addWidget(message, 1);

    if (remaining > 1) {
        apply_all_ = new QCheckBox(
            QStringLiteral("Aplicar a todos (%1 archivos ya guardados)").arg(remaining), surface);
        apply_all_->setObjectName(QStringLiteral("chk_apply_all"));
        apply_all_->setFont(Theme::font(11));
        apply_all_->setStyleSheet(Theme::checkbox_style());
        card->addWidget(apply_all_);
    }

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    const QString outline =
        Theme::outline_button_style(Theme::colours().border, Theme::colours().card_hover);
    QPushButton* store_copy =
        make_choice_button(surface, "btn_store_copy", QStringLiteral("Guardar otra copia"), outline,
                           QStringLiteral("Guardar el archivo otra vez, junto al que ya está"));
    QPushButton* skip = make_choice_button(
        surface, "btn_skip", QStringLiteral("Omitir"),
        Theme::filled_button_style(Theme::colours().accent, Theme::colours().accent_hover),
        QStringLiteral("No importar este archivo; el original se queda donde está"));
    buttons->addWidget(store_copy);
    buttons->addWidget(skip);
    card->addLayout(buttons);
    connect(skip, &QPushButton::clicked, this, [this] { _answer(Answer::Skip); });
    connect(store_copy, &QPushButton::clicked, this, [this] { _answer(Answer::StoreCopy); });

    set_default_button(skip);
    present();
    // The safe answer has the focus: Return stores nothing twice.
    skip->setFocus(Qt::OtherFocusReason);
}

DuplicateImportDialog::Choice DuplicateImportDialog::ask(QWidget* parent, const QString& file_name,
                                                         int remaining) {
    auto* dialog = new DuplicateImportDialog(parent, file_name, remaining);
    // Starts as Skip without apply_to_all, which is also what the caller gets if finished never
    // reaches the lambda below.
    Choice taken;
    // The choice is copied while the dialog is still emitting, so nothing has to be read from the
    // dialog after the wait.
    const QMetaObject::Connection connection =
        connect(dialog, &QDialog::finished, dialog, [&taken, dialog] { taken = dialog->choice; });
    wait_until_closed(dialog);
    // The lambda holds a reference to the local `taken`; cutting the connection keeps a late
    // signal from writing to it once this function has returned.
    disconnect(connection);
    return taken;
}

// `choice` must be complete before close(), because closing is what makes ask() read it. Without a
// box, apply_to_all is false.
void DuplicateImportDialog::_answer(Answer answer) {
    choice.answer = answer;
    choice.apply_to_all = apply_all_ != nullptr && apply_all_->isChecked();
    close();
}

// Takes the same path as the "Omitir" button, so a box that was already ticked is reported as
// well.
void DuplicateImportDialog::close_with_negative_answer() {
    _answer(Answer::Skip);
}

}  // namespace ferrolume
