/*
 * Shows one job at a time by polling: watch() takes a share of the job's control, resets the
 * labels and starts a timer, and each tick has refresh() copy a snapshot into the file label, bar
 * and percentage. Cancelling goes the other way, from the button or Escape through
 * request_cancel() to the same control. The panel goes on showing the job until stop_watching()
 * stops the timer and drops the control; a null control_ means that nothing is watched.
 */
#include "ui/components/job_panel.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>
#include <utility>

#include "ui/components/elided_label.h"
#include "ui/components/themed_widgets.h"
#include "ui/jobs/job_control.h"
#include "ui/jobs/job_percent.h"
#include "ui/theme.h"
#include "ui/utf8_text.h"

namespace ferrolume {

namespace {

constexpr const char* PROGRESS_HOST = "ferrolume_progress_host";
constexpr int PANEL_MARGIN = 12;
constexpr int RADIUS = 10;
constexpr int PANEL_BAR_MAXIMUM = 100;

// The new name or description must be set before this call, since a screen reader may ask for it
// as soon as it gets the event.
void announce(QObject* object, QAccessible::Event kind) {
    QAccessibleEvent event(object, kind);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

QString percent_text_of(int percent) {
    return QStringLiteral("%1\u00A0%").arg(percent);
}

// The mark is a dynamic property, so a widget of any class can carry it without sharing a base
// class.
void mark_as_progress_host(QWidget* widget) {
    widget->setProperty(PROGRESS_HOST, true);
}

// A widget that was never marked has no such property; the lookup then gives an invalid QVariant,
// which reads as false.
bool is_progress_host(const QWidget* widget) {
    return widget != nullptr && widget->property(PROGRESS_HOST).toBool();
}

JobPanel::JobPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("job_panel"));
    // The object name has to be set first, since the style is built from it.
    setStyleSheet(Theme::frame_style(objectName(), Theme::colours().card, RADIUS, 1,
                                     Theme::colours().accent));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(PANEL_MARGIN, PANEL_MARGIN, PANEL_MARGIN, PANEL_MARGIN);
    layout->setSpacing(PANEL_MARGIN);

    auto* text = new QVBoxLayout();
    text->setSpacing(4);
    lbl_operation_ =
        Theme::plain_label(this, QString(), Theme::font(13, true), Theme::colours().text_primary);
    lbl_operation_->setObjectName(QStringLiteral("lbl_job_operation"));
    text->addWidget(lbl_operation_);
    lbl_file_ = Theme::name_label(this, QString(), Theme::font(11), Theme::colours().text_muted);
    lbl_file_->setObjectName(QStringLiteral("lbl_job_file"));
    text->addWidget(lbl_file_);

    auto* bar_row = new QHBoxLayout();
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("job_progress_bar"));
    bar_->setRange(0, PANEL_BAR_MAXIMUM);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(8);
    bar_->setStyleSheet(
        QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: 4px; }"
                       "QProgressBar::chunk { background-color: %2; border-radius: 4px; }")
            .arg(QString::fromLatin1(Theme::colours().border),
                 QString::fromLatin1(Theme::colours().accent)));
    bar_row->addWidget(bar_, 1);
    lbl_percent_ =
        Theme::plain_label(this, QString(), Theme::font(11, true), Theme::colours().text_primary);
    lbl_percent_->setObjectName(QStringLiteral("lbl_job_percent"));
    // Reserves room for a three-digit percentage, so the bar beside it does not shrink as the
    // number gains digits.
    lbl_percent_->setMinimumWidth(
        lbl_percent_->fontMetrics().horizontalAdvance(QStringLiteral("100 %")) + 4);
    bar_row->addWidget(lbl_percent_);
    text->addLayout(bar_row);
    layout->addLayout(text, 1);

    btn_cancel_ = new QPushButton(QStringLiteral("Cancelar"), this);
    btn_cancel_->setObjectName(QStringLiteral("btn_cancel_job"));
    btn_cancel_->setFont(Theme::font(12, true));
    btn_cancel_->setMinimumSize(110, 32);
    btn_cancel_->setCursor(Qt::PointingHandCursor);
    btn_cancel_->setToolTip(QStringLiteral("Detener la operación (Escape)"));
    btn_cancel_->setStyleSheet(
        Theme::outline_button_style(Theme::colours().border, Theme::colours().card_hover));
    connect(btn_cancel_, &QPushButton::clicked, this, &JobPanel::request_cancel);
    layout->addWidget(btn_cancel_, 0, Qt::AlignVCenter);

    timer_ = new QTimer(this);
    timer_->setInterval(REFRESH_MS);
    connect(timer_, &QTimer::timeout, this, &JobPanel::refresh);
    hide();
}

// The control must not be null: it is read here before any check.
void JobPanel::watch(const QString& operation, std::shared_ptr<JobControl> control) {
    operation_ = operation;
    control_ = std::move(control);
    lbl_operation_->setText(operation);
    setAccessibleName(QStringLiteral("Operación en curso: %1").arg(operation));
    bar_->setAccessibleName(QStringLiteral("Progreso: %1").arg(operation));
    bar_->setValue(0);
    // Clearing the label makes the refresh() below take full effect, since refresh() stops early
    // when the label already shows the new percentage. Without it, a job found at 40 after one
    // that ended at 40 would leave the bar at the 0 set above.
    lbl_percent_->clear();
    // The job may have been asked to stop before the panel began to show it, so the button's text
    // comes from the control.
    show_cancel_state(control_->cancel_requested());
    refresh();
    timer_->start();
    show();
    announce(this, QAccessible::NameChanged);
}

// Gives up only the panel's share of the control. The label texts stay as they were until the next
// watch() replaces them.
void JobPanel::stop_watching() {
    timer_->stop();
    control_.reset();
    hide();
}

void JobPanel::request_cancel() {
    if (!control_)
        return;
    control_->request_cancel();
    show_cancel_state(true);
}

void JobPanel::show_cancel_state(bool cancelling) {
    // The button stays enabled while the job winds down: the focus is often
    // on it, and a disabled button would drop the keyboard user nowhere.
    // Pressing it again asks nothing more of the job.
    btn_cancel_->setText(cancelling ? QStringLiteral("Cancelando…") : QStringLiteral("Cancelar"));
    btn_cancel_->setAccessibleName(btn_cancel_->text());
}

// The file name is renewed on every tick, but the bar, the percentage and the description only
// when the percentage text changes. A screen reader is thus told of each new value once, not ten
// times a second.
void JobPanel::refresh() {
    if (!control_)
        return;
    const JobSnapshot now = control_->snapshot();
    lbl_file_->set_full_text(q(now.file_name));
    const int percent = percent_done(now);
    const QString percent_text = percent_text_of(percent);
    if (lbl_percent_->text() == percent_text)
        return;
    bar_->setValue(percent);
    lbl_percent_->setText(percent_text);
    setAccessibleDescription(percent_text);
    announce(this, QAccessible::DescriptionChanged);
}

// Escape arrives here when the focused child, such as the cancel button, leaves it unhandled.
// Accepting it keeps it from travelling on to the parent widgets.
void JobPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        request_cancel();
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace ferrolume
