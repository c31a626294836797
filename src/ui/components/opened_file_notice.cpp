/*
 * Offers to save changes made to a file in another program, as a bar that stays hidden until
 * offer() is called. Either button hides it again, and the save button also emits saveChosen; the
 * same notice can then be offered anew for later changes.
 */
#include "ui/components/opened_file_notice.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/components/vault_dialog_parts.h"
#include "ui/theme.h"

namespace ferrolume {

OpenedFileNotice::OpenedFileNotice(QWidget* parent, const QString& file_name) : QFrame(parent) {
    setObjectName(QStringLiteral("opened_file_notice"));
    // The style is built from objectName(), so the name must be set first.
    setStyleSheet(
        Theme::frame_style(objectName(), Theme::colours().card, 8, 1, Theme::colours().accent));
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 6, 6);
    row->setSpacing(8);
    text_ = Theme::plain_label(
        this, QStringLiteral("'%1' tiene cambios hechos en otra aplicación.").arg(file_name),
        Theme::font(11), Theme::colours().text_primary);
    text_->setObjectName(QStringLiteral("lbl_opened_file_notice"));
    text_->setWordWrap(true);
    row->addWidget(text_, 1);
    save_ = make_outline_button(QStringLiteral("Guardar cambios en el baúl"),
                                QStringLiteral("btn_save_opened_changes"));
    // Reached by Tab alone: a click on either button leaves the focus where the user was working.
    save_->setFocusPolicy(Qt::TabFocus);
    row->addWidget(save_);
    auto* dismiss = new QPushButton(QStringLiteral("✕"), this);
    dismiss->setObjectName(QStringLiteral("btn_dismiss_opened_notice"));
    dismiss->setAccessibleName(QStringLiteral("Ahora no"));
    dismiss->setFocusPolicy(Qt::TabFocus);
    dismiss->setFixedSize(28, 28);
    dismiss->setStyleSheet(
        Theme::outline_button_style(Theme::colours().border, Theme::colours().card_hover));
    row->addWidget(dismiss);
    connect(save_, &QPushButton::clicked, this, [this] {
        // Hidden before the signal, so a receiver that calls offer() again finds it hidden and its
        // new offer stays visible.
        hide();
        emit saveChosen();
    });
    connect(dismiss, &QPushButton::clicked, this, &QWidget::hide);
    hide();
}

void OpenedFileNotice::offer() {
    // isHidden() tells whether the notice itself was hidden, even when its window is not showing.
    // An offer still standing is not announced twice.
    if (!isHidden())
        return;
    setAccessibleName(text_->text());
    show();
    // Showing a widget without focus may go unnoticed by a screen reader, so a name change is
    // reported on the label.
    QAccessibleEvent event(text_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

}  // namespace ferrolume
