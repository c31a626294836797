// The main window's side of the inactivity lock: the notice that warns of it
// and the reason the locked views give afterwards.
#include <QAccessible>
#include <QLabel>

#include "ui/app.h"
#include "ui/jobs/inactivity_monitor.h"
#include "ui/theme.h"

namespace ferrolume {

void FerrolumeApp::_build_idle_notice() {
    // A line of the window, never a window of its own: it must not take the
    // focus from whatever the user was typing into when they come back.
    idle_notice_ =
        Theme::plain_label(this, QString(), Theme::font(11, true), Theme::colours().text_primary);
    idle_notice_->setObjectName(QStringLiteral("lbl_idle_notice"));
    idle_notice_->setFocusPolicy(Qt::NoFocus);
    idle_notice_->setAlignment(Qt::AlignCenter);
    idle_notice_->setContentsMargins(12, 6, 12, 6);
    idle_notice_->setStyleSheet(QStringLiteral("QLabel#lbl_idle_notice { background-color: %1; "
                                               "color: %2; }")
                                    .arg(QString::fromLatin1(Theme::colours().warning),
                                         QString::fromLatin1(Theme::colours().on_fill)));
    idle_notice_->hide();
    connect(inactivity_, &InactivityMonitor::lock_coming, idle_notice_, [this](int seconds) {
        idle_notice_->setText(
            QStringLiteral("⏳ Los baúles abiertos se bloquearán en %1 s por inactividad. "
                           "Pulsa una tecla o haz clic para seguir.")
                .arg(seconds));
        idle_notice_->setAccessibleName(idle_notice_->text());
        idle_notice_->show();
        QAccessibleEvent announcement(idle_notice_, QAccessible::Alert);
        QAccessible::updateAccessibility(&announcement);
    });
    connect(inactivity_, &InactivityMonitor::lock_notice_over, idle_notice_,
            [this] { idle_notice_->hide(); });
}

void FerrolumeApp::_lock_for_inactivity() {
    for (const auto& [id, manager] : vault_managers_) {
        if (manager && manager->is_unlocked())
            locked_for_inactivity_.insert(id);
    }
    _lock_everything_now();
}

}  // namespace ferrolume
