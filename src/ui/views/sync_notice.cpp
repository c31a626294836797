/*
 * Turns the counts of a sync report into one sentence and shows it in a framed row whose button
 * hides it. The row starts hidden and show_report reveals it only for a non-empty sentence. Hiding
 * leaves the old sentence in the label, so text checks the hidden flag before it returns anything.
 */
#include "ui/views/sync_notice.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/theme.h"

namespace ferrolume {

// The counts are added up: two merged, one removed and none renamed give 3 and the plural
// sentence.
QString sync_notice_text(const SyncReport& report) {
    // Files merged, deleted and given back their names are each one file
    // another device changed.
    const std::size_t changed = report.merged.size() + report.removed + report.renamed;
    if (changed == 0)
        return {};
    if (changed == 1)
        return QStringLiteral("Se incorporó 1 archivo cambiado en otro equipo.");
    return QStringLiteral("Se incorporaron %1 archivos cambiados en otro equipo.").arg(changed);
}

SyncNotice::SyncNotice(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("sync_notice"));
    setStyleSheet(
        Theme::frame_style(objectName(), Theme::colours().card, 8, 1, Theme::colours().accent));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 6, 6);
    row->setSpacing(8);
    text_label_ =
        Theme::plain_label(this, QString(), Theme::font(11), Theme::colours().text_primary);
    text_label_->setObjectName(QStringLiteral("lbl_sync_notice"));
    text_label_->setWordWrap(true);
    row->addWidget(text_label_, 1);
    dismiss_button_ = new QPushButton(QStringLiteral("✕"), this);
    dismiss_button_->setObjectName(QStringLiteral("btn_dismiss_sync_notice"));
    dismiss_button_->setAccessibleName(QStringLiteral("Cerrar aviso"));
    dismiss_button_->setCursor(Qt::PointingHandCursor);
    dismiss_button_->setFixedSize(28, 28);
    dismiss_button_->setStyleSheet(
        Theme::outline_button_style(Theme::colours().border, Theme::colours().card_hover));
    row->addWidget(dismiss_button_);
    connect(dismiss_button_, &QPushButton::clicked, this, &QWidget::hide);
    hide();
}

void SyncNotice::show_report(const SyncReport& report) {
    const QString text = sync_notice_text(report);
    if (text.isEmpty())
        return;
    text_label_->setText(text);
    setAccessibleName(text);
    show();
    // Read out by screen readers without moving the focus away from the work.
    QAccessibleEvent event(text_label_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

// isHidden tells whether the notice itself was hidden, so text still answers while a parent window
// is not yet on screen; isVisible would be false then.
QString SyncNotice::text() const {
    return isHidden() ? QString() : text_label_->text();
}

}  // namespace ferrolume
