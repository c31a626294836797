/*
 * Asks what to do when an exported file's name is taken in the destination folder. The constructor
 * lays out the question, an optional box and three buttons, and shows the window; ask() blocks
 * until it closes. Whichever way an answer is given, _answer() writes it to `choice` before
 * closing, and a handler on the finished signal carries it to ask()'s caller.
 */
#include "ui/components/export_conflict_dialog.h"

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

constexpr int CONFLICT_DIALOG_WIDTH = 480;
constexpr int CONFLICT_DIALOG_HEIGHT = 250;
constexpr int CONFLICT_SIDE_MARGIN = 16;

}  // namespace

ExportConflictDialog::ExportConflictDialog(QWidget* parent, const QString& file_name, int remaining)
    : FerrolumeDialog(parent) {
    prepare_window(QStringLiteral("Archivo Existente"), CONFLICT_DIALOG_WIDTH,
                   CONFLICT_DIALOG_HEIGHT);
    QVBoxLayout* card = build_card();
    // The card layout's own widget is the parent of the controls made below, so they sit on the
    // card and are destroyed with it.
    QWidget* surface = card->parentWidget();
    card->setContentsMargins(CONFLICT_SIDE_MARGIN, 12, CONFLICT_SIDE_MARGIN, 12);
    card->setSpacing(8);

    QLabel* title = Theme::plain_label(surface, QStringLiteral("Archivo Existente"),
                                       Theme::font(15, true), Theme::colours().text_primary);
    title->setObjectName(QStringLiteral("lbl_title"));
    card->addWidget(title);
    auto* message = new MessageText(
        QStringLiteral("Ya existe un archivo llamado '%1' en la carpeta de destino.\n¿Qué "
                       "deseas hacer?")
            .arg(file_name),
        surface);
    message->setObjectName(QStringLiteral("lbl_message"));
    message->setFont(Theme::font(12));
    message->setStyleSheet(Theme::text_style(Theme::colours().text_muted));
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    card->addWidget(message, 1);

    if (remaining > 1) {
        apply_all_ = new QCheckBox(
            QStringLiteral("Aplicar a todos (%1 archivos pendientes)").arg(remaining), surface);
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
    QPushButton* cancel = make_choice_button(surface, "btn_cancel", QStringLiteral("Cancelar"),
                                             outline, QStringLiteral("No extraer nada más"));
    QPushButton* keep_both =
        make_choice_button(surface, "btn_keep_both", QStringLiteral("Conservar ambos"), outline,
                           QStringLiteral("Guardar la copia con un nombre nuevo terminado en _1"));
    // The one choice that destroys data is filled in the danger colour, and it is neither the
    // default button nor the one given the focus below.
    QPushButton* replace = make_choice_button(
        surface, "btn_replace", QStringLiteral("Reemplazar"),
        Theme::filled_button_style(Theme::colours().danger, Theme::colours().danger_hover),
        QStringLiteral("Sobrescribir el archivo existente"));
    for (QPushButton* button : {cancel, keep_both, replace}) {
        buttons->addWidget(button);
    }
    card->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { _answer(Answer::Cancel); });
    connect(keep_both, &QPushButton::clicked, this, [this] { _answer(Answer::KeepBoth); });
    connect(replace, &QPushButton::clicked, this, [this] { _answer(Answer::Replace); });

    set_default_button(keep_both);
    present();
    // The safe answer has the focus: Return keeps both files.
    keep_both->setFocus(Qt::OtherFocusReason);
}

ExportConflictDialog::Choice ExportConflictDialog::ask(QWidget* parent, const QString& file_name,
                                                       int remaining) {
    auto* dialog = new ExportConflictDialog(parent, file_name, remaining);
    // Cancel is the initial value, so a dialog that ends without passing through _answer() does
    // not lead to an overwrite.
    Choice taken;
    // `taken` is captured by reference and lives in this call, which is why the connection is cut
    // before returning. Copying inside the handler also means the dialog need not exist after the
    // wait.
    const QMetaObject::Connection connection =
        connect(dialog, &QDialog::finished, dialog, [&taken, dialog] { taken = dialog->choice; });
    wait_until_closed(dialog);
    disconnect(connection);
    return taken;
}

// The order matters: close() sets off the finished handler, and a value stored after it would come
// too late for ask().
void ExportConflictDialog::_answer(Answer answer) {
    choice.answer = answer;
    choice.apply_to_all = apply_all_ != nullptr && apply_all_->isChecked();
    close();
}

// Cancel goes through _answer() like a click, so the state of the box is recorded with it.
void ExportConflictDialog::close_with_negative_answer() {
    _answer(Answer::Cancel);
}

}  // namespace ferrolume
