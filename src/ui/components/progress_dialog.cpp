/*
 * Builds a window that follows one running job and lets the user ask it to stop. A timer calls
 * refresh(), which takes a snapshot from the shared JobControl and rewrites the labels and the
 * bar; a stop request travels the other way through the same object. Asking to stop does not close
 * the window by itself: closeEvent() turns closes away until finish() has set finished_. The one
 * path that does not wait for the job is close_with_negative_answer().
 */
#include "ui/components/progress_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/components/elided_label.h"
#include "ui/components/themed_widgets.h"
#include "ui/jobs/job_control.h"
#include "ui/theme.h"
#include "utils/formatting.h"

namespace ferrolume {

namespace {

constexpr int PROGRESS_WIDTH = 460;
constexpr int PROGRESS_HEIGHT = 270;
constexpr int PROGRESS_MARGIN = 16;
constexpr int SECONDS_PER_MINUTE = 60;
constexpr int SECONDS_PER_HOUR = 3600;
constexpr int PERCENT = 100;

QString bytes_text(std::uint64_t bytes) {
    return QString::fromStdString(format_bytes(static_cast<double>(bytes)));
}

QLabel* line(QWidget* parent, const char* name, int size, bool bold, const char* colour) {
    QLabel* label = Theme::plain_label(parent, QString(), Theme::font(size, bold), colour);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

}  // namespace

// Rounds down and drops the smaller unit once hours appear: 3725 seconds gives 3725 / 3600 = 1 and
// 125 / 60 = 2, shown as "1 h 02 min". The second number is padded to two digits.
QString remaining_time_text(qint64 seconds) {
    // An estimate below one second arrives here as 0 after truncation; it reads "1 s" rather than
    // "0 s" while work is left.
    seconds = std::max<qint64>(seconds, 1);
    if (seconds >= SECONDS_PER_HOUR) {
        return QStringLiteral("%1 h %2 min")
            .arg(seconds / SECONDS_PER_HOUR)
            .arg((seconds % SECONDS_PER_HOUR) / SECONDS_PER_MINUTE, 2, 10, QLatin1Char('0'));
    }
    if (seconds >= SECONDS_PER_MINUTE) {
        return QStringLiteral("%1 min %2 s")
            .arg(seconds / SECONDS_PER_MINUTE)
            .arg(seconds % SECONDS_PER_MINUTE, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1 s").arg(seconds);
}

// `control` must not be null: the refresh() at the end of this constructor already reads from it.
JobProgressDialog::JobProgressDialog(QWidget* parent, const QString& operation,
                                     std::shared_ptr<JobControl> control)
    : FerrolumeDialog(parent), control_(std::move(control)) {
    prepare_window(operation, PROGRESS_WIDTH, PROGRESS_HEIGHT);
    setObjectName(QStringLiteral("progress_dialog"));
    setStyleSheet(QStringLiteral("QDialog#progress_dialog { background-color: %1; }")
                      .arg(QString::fromLatin1(Theme::colours().background)));
    QVBoxLayout* card = build_card();
    // The layout's parent widget is the card itself, so the widgets created below get it as their
    // parent from the start.
    QWidget* surface = card->parentWidget();
    auto* content = new QVBoxLayout();
    content->setContentsMargins(PROGRESS_MARGIN, PROGRESS_MARGIN, PROGRESS_MARGIN, PROGRESS_MARGIN);
    content->setSpacing(6);
    card->addLayout(content);

    QLabel* title = line(surface, "lbl_title", 15, true, Theme::colours().text_primary);
    title->setText(operation);
    content->addWidget(title);
    lbl_file_ =
        Theme::name_label(surface, QString(), Theme::font(12), Theme::colours().text_primary);
    lbl_file_->setObjectName(QStringLiteral("lbl_file"));
    content->addWidget(lbl_file_);

    bar_ = new QProgressBar(surface);
    bar_->setObjectName(QStringLiteral("progress_bar"));
    // The scale is whole percent, which is what refresh() computes. The bar stays at 0 for as long
    // as the job reports no total.
    bar_->setRange(0, PERCENT);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(10);
    bar_->setAccessibleName(QStringLiteral("Progreso"));
    bar_->setStyleSheet(
        QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: 5px; }"
                       "QProgressBar::chunk { background-color: %2; border-radius: 5px; }")
            .arg(QString::fromLatin1(Theme::colours().border),
                 QString::fromLatin1(Theme::colours().accent)));
    content->addWidget(bar_);

    lbl_files_ = line(surface, "lbl_files", 11, false, Theme::colours().text_muted);
    lbl_bytes_ = line(surface, "lbl_bytes", 11, false, Theme::colours().text_muted);
    lbl_remaining_ = line(surface, "lbl_remaining", 11, false, Theme::colours().text_muted);
    content->addWidget(lbl_files_);
    content->addWidget(lbl_bytes_);
    content->addWidget(lbl_remaining_);
    content->addStretch(1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    btn_cancel_ = new QPushButton(QStringLiteral("Cancelar"), surface);
    btn_cancel_->setObjectName(QStringLiteral("btn_cancel"));
    btn_cancel_->setFont(Theme::font(13, true));
    btn_cancel_->setMinimumSize(110, 32);
    btn_cancel_->setCursor(Qt::PointingHandCursor);
    btn_cancel_->setToolTip(QStringLiteral("Detener la operación (Escape)"));
    btn_cancel_->setStyleSheet(
        Theme::outline_button_style(Theme::colours().border, Theme::colours().card_hover));
    connect(btn_cancel_, &QPushButton::clicked, this, &JobProgressDialog::request_cancel);
    buttons->addWidget(btn_cancel_);
    content->addLayout(buttons);

    // The order matters from here on: the clock has to run before refresh() reads its elapsed
    // time, and the labels and bar must exist by then. Calling refresh() before present() means
    // the window appears with its first values instead of empty lines.
    clock_.start();
    timer_ = new QTimer(this);
    timer_->setInterval(REFRESH_MS);
    connect(timer_, &QTimer::timeout, this, &JobProgressDialog::refresh);
    timer_->start();
    refresh();
    present();
    btn_cancel_->setFocus();
}

// Can run more than once for the same job: disabling the button stops further clicks, but Escape
// and closing the window still lead here and pass the request on again.
void JobProgressDialog::request_cancel() {
    control_->request_cancel();
    btn_cancel_->setEnabled(false);
    btn_cancel_->setText(QStringLiteral("Cancelando…"));
}

void JobProgressDialog::finish() {
    // Set before close(), which delivers the close event at once; with the flag still false,
    // closeEvent() would take it for the user's wish to cancel and keep the window open.
    finished_ = true;
    timer_->stop();
    close();
}

// Asks for the stop and closes straight away, so the job may still be running when the window
// goes. The shared pointer keeps the control object alive for whoever else holds it.
void JobProgressDialog::close_with_negative_answer() {
    request_cancel();
    finish();
}

// Receives both the user's attempts to close and the close() made by finish(); finished_ tells the
// two apart.
void JobProgressDialog::closeEvent(QCloseEvent* event) {
    // The job goes on until it has stopped: the dialog stays until then.
    if (!finished_) {
        request_cancel();
        event->ignore();
        return;
    }
    FerrolumeDialog::closeEvent(event);
}

void JobProgressDialog::keyPressEvent(QKeyEvent* event) {
    // Escape is taken here and not handed on, because QDialog's own handling would reject the
    // dialog while the job is still working.
    if (event->key() == Qt::Key_Escape) {
        request_cancel();
        return;
    }
    FerrolumeDialog::keyPressEvent(event);
}

void JobProgressDialog::refresh() {
    // One snapshot serves the whole update, so the file, the byte counts and the estimate describe
    // the same moment.
    const JobSnapshot now = control_->snapshot();
    lbl_file_->set_full_text(QString::fromStdString(now.file_name));
    if (now.file_count > 0) {
        // The index counts from zero, hence the + 1. The minimum keeps the text in range when the
        // index has reached the count: index 5 of 5 files shows "Archivo 5 de 5", not 6.
        lbl_files_->setText(QStringLiteral("Archivo %1 de %2")
                                .arg(std::min(now.file_index + 1, now.file_count))
                                .arg(now.file_count));
    }
    // At least 1 ms, because the call from the constructor can come within the clock's first
    // millisecond and the next line divides by this value.
    const qint64 elapsed_ms = std::max<qint64>(clock_.elapsed(), 1);
    // An average since the dialog was built, not the speed of the moment: 50,000,000 bytes after
    // 2,000 ms gives 25,000,000 per second. A stall therefore lowers it only gradually.
    const double per_second =
        static_cast<double>(now.bytes_done) * 1000.0 / static_cast<double>(elapsed_ms);
    lbl_bytes_->setText(QStringLiteral("%1 de %2 · %3/s")
                            .arg(bytes_text(now.bytes_done), bytes_text(now.bytes_total),
                                 bytes_text(static_cast<std::uint64_t>(per_second))));
    if (now.bytes_total > 0) {
        // The cast cuts off the fraction, so 1,999 of 2,000 bytes shows 99 and the bar is full
        // only when everything is done.
        bar_->setValue(static_cast<int>(now.bytes_done * PERCENT / now.bytes_total));
    }
    // Besides the waiting time, this guards the sum below: a speed of zero would be a division by
    // zero, and the remaining bytes must be more than none.
    const bool meaningful =
        elapsed_ms >= ESTIMATE_AFTER_MS && per_second > 0.0 && now.bytes_done < now.bytes_total;
    // With 100,000,000 bytes left at 25,000,000 per second the text ends in "4 s". When no
    // estimate holds, the empty string also clears one shown earlier, as at the end of the job.
    lbl_remaining_->setText(
        meaningful ? QStringLiteral("Tiempo restante: %1")
                         .arg(remaining_time_text(static_cast<qint64>(
                             static_cast<double>(now.bytes_total - now.bytes_done) / per_second)))
                   : QString());
}

}  // namespace ferrolume
