/*
 * Lets the user edit a file name and hands the accepted result on through a signal, without
 * storing anything itself. The constructor fills the entry, shows the window and then lets
 * select_stem() mark the part most likely to change. From there save() decides between three ends:
 * an unchanged name closes quietly, a refused one leaves the dialog open with the reason under the
 * entry, and a good one is reported after hiding.
 */
#include "ui/components/rename_file_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>
#include <string>

#include "storage/stored_name.h"
#include "ui/components/dialog_completion.h"
#include "ui/components/themed_widgets.h"
#include "ui/components/vault_dialog_parts.h"
#include "ui/theme.h"

namespace ferrolume {

namespace {

constexpr int RENAME_FILE_DIALOG_WIDTH = 480;
constexpr int RENAME_FILE_DIALOG_HEIGHT = 250;

}  // namespace

// The original name is kept in current_name_ because it is needed twice: to find the extension
// and, in save(), to notice that nothing changed.
RenameFileDialog::RenameFileDialog(QWidget* parent, const QString& current_name)
    : FerrolumeDialog(parent), current_name_(current_name) {
    prepare_window(QStringLiteral("Renombrar Archivo - Ferrolume"), RENAME_FILE_DIALOG_WIDTH,
                   RENAME_FILE_DIALOG_HEIGHT);
    QVBoxLayout* card = build_card();
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("rename_file_content"));
    content->setStyleSheet(
        QStringLiteral("QWidget#rename_file_content { background: transparent; }"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 16, 12, 12);
    column->setSpacing(0);
    card->addWidget(content);

    add_field_label(column, QStringLiteral("Nuevo nombre del archivo:"));
    // Created without a parent; adding it to the column, whose layout already belongs to
    // `content`, gives it one.
    name_entry_ = Theme::text_entry(nullptr, QStringLiteral("file_name_entry"), QString(), 36,
                                    Theme::default_font(12), false,
                                    QStringLiteral("Nuevo nombre del archivo"));
    name_entry_->setText(current_name);
    column->addWidget(name_entry_);
    column->addSpacing(6);
    problem_ = Theme::plain_label(nullptr, QString(), Theme::font(11), Theme::colours().danger);
    problem_->setObjectName(QStringLiteral("lbl_name_problem"));
    problem_->setWordWrap(true);
    column->addWidget(problem_);
    column->addStretch(1);
    // The button's object name is also how it is looked up below to become the default, so both
    // strings must stay the same.
    column->addLayout(make_dialog_actions(this, QStringLiteral("Renombrar"),
                                          QStringLiteral("btn_rename_file"), 40,
                                          [this] { save(); }));
    // What was wrong goes away as soon as the name is edited again.
    connect(name_entry_, &QLineEdit::textEdited, problem_, &QLabel::clear);
    // One field: Return in it saves, as in a file manager's rename.
    set_default_button(findChild<QPushButton*>(QStringLiteral("btn_rename_file")));
    present();
    name_entry_->setFocus();
    select_stem();
}

void RenameFileDialog::select_stem() {
    // Most renames keep the extension: it stays out of the selection, as in
    // a file manager. A leading dot starts a hidden name, not an extension.
    const qsizetype dot = current_name_.lastIndexOf(u'.');
    // "informe.final.pdf" has its last dot at 13, so "informe.final" is selected. No dot gives -1
    // and a leading one gives 0; both select the whole name.
    if (dot > 0)
        name_entry_->setSelection(0, static_cast<int>(dot));
    else
        name_entry_->selectAll();
}

void RenameFileDialog::save() {
    // Taken exactly as typed, without trimming: a space added at the end makes it a different
    // name, which then has to pass the check below.
    const QString name = name_entry_->text();
    // Compared before the check, so leaving the name as it was closes the dialog without a message
    // or a signal.
    if (name == current_name_) {
        close();
        return;
    }
    if (const std::optional<std::string> problem = stored_name_problem(name.toStdString())) {
        problem_->setText(QString::fromStdString(*problem));
        // A click on the button may have moved the focus there; this puts the user back in the
        // entry to correct the name.
        name_entry_->setFocus();
        return;
    }
    // The name is captured by copy, so the callback does not depend on this function's local
    // variable still existing.
    hide_then_report(this, [this, name] { emit renameChosen(name); });
}

}  // namespace ferrolume
