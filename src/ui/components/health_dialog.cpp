/*
 * Turns the result of a vault check into text and offers the follow-up actions that fit it. The
 * dialog shows a summary, one line for each finding, and a button for each kind of repair the
 * report calls for. It repairs nothing itself: a button closes the dialog and emits a signal, and
 * the work is left to whoever is connected. recovery_summary() words the outcome of a recovery as
 * plain text and does not need the dialog.
 */
#include "ui/components/health_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>
#include <utility>

#include "storage/health_words.h"
#include "ui/theme.h"
#include "ui/utf8_text.h"
#include "utils/formatting.h"

namespace ferrolume {

namespace {

constexpr int WIDTH = 560;
constexpr int HEIGHT = 420;
constexpr int MARGIN = 16;
constexpr std::size_t SHORT_ID_LENGTH = 8;

// The cases run from best to worst, and the first that holds decides the wording. Unreadable files
// are counted as damaged: with 12 checked, 1 damaged, 2 unreadable and 1 missing, the line says 3
// "dañado(s)" and 1 "sin archivo cifrado". Files still syncing are added only to this last
// wording, because the middle one already speaks of an unfinished sync.
QString summary_line(const HealthReport& report) {
    if (report.healthy()) {
        return QStringLiteral(
                   "Se verificaron %1 archivo(s): todos están íntegros y no hay "
                   "archivos huérfanos.")
            .arg(report.checked);
    }
    if (report.damage_free()) {
        return QStringLiteral(
                   "Se verificaron %1 archivo(s): ninguno está dañado, pero la "
                   "sincronización con otros equipos no ha terminado.")
            .arg(report.checked);
    }
    QString line = QStringLiteral(
                       "Se verificaron %1 archivo(s): %2 dañado(s), %3 sin archivo "
                       "cifrado, %4 huérfano(s).")
                       .arg(report.checked)
                       .arg(report.damaged.size() + report.unreadable.size())
                       .arg(report.missing.size())
                       .arg(report.orphans.size());
    if (!report.syncing.empty()) {
        line += QStringLiteral(" %1 todavía se está(n) sincronizando.").arg(report.syncing.size());
    }
    return line;
}

// One line of the list: the state's word, as the terminal prints it, then
// what it means here.
QString finding(HealthState state, const QString& details) {
    // `details` still has its %1 markers at this point. The callers fill them in on the joined
    // line, so the state's word must not contain a marker of its own.
    return QString::fromUtf8(health_word(state)) + QStringLiteral("  ") + details;
}

QString file_name_of(const std::filesystem::path& path) {
    return QString::fromStdString(path.filename().string());
}

}  // namespace

// Lines are grouped by kind of finding, in the order of the loops below, and keep the report's
// order within each group. Where a line takes several values, one arg() call places them together,
// so a file name that happens to contain "%2" is shown as it is.
QStringList health_lines(const HealthReport& report) {
    QStringList lines;
    for (const auto& [name, reason] : report.damaged) {
        lines.append(finding(HealthState::damaged, QStringLiteral("%1 — %2"))
                         .arg(q(name), QString::fromUtf8(reason)));
    }
    for (const auto& [name, reason] : report.unreadable) {
        lines.append(finding(HealthState::unreadable, QStringLiteral("%1 — %2"))
                         .arg(q(name), QString::fromUtf8(reason)));
    }
    for (const std::string& name : report.missing) {
        lines.append(finding(HealthState::missing,
                             QStringLiteral("%1 — su archivo cifrado ya no está en el baúl; se "
                                            "puede quitar de la lista"))
                         .arg(q(name)));
    }
    for (const std::string& name : report.syncing) {
        lines.append(finding(HealthState::syncing,
                             QStringLiteral("%1 — su archivo cifrado todavía llega de otro equipo"))
                         .arg(q(name)));
    }
    for (const std::filesystem::path& copy : report.unmerged_copies) {
        lines.append(finding(HealthState::unmerged_copy,
                             QStringLiteral("%1 — se incorpora sola cuando lleguen los archivos "
                                            "que nombra"))
                         .arg(file_name_of(copy)));
    }
    for (const std::filesystem::path& copy : report.header_copies) {
        lines.append(finding(HealthState::header_copy,
                             QStringLiteral("%1 — la contraseña se cambió en otro equipo; la de "
                                            "esta copia también abre el baúl"))
                         .arg(file_name_of(copy)));
    }
    // Reasons are indexed by id so that each orphan can be looked up below. The lines come from
    // report.orphans alone: with orphans A and B, and B also in damaged_orphans, A is listed as
    // recoverable and B with its reason as fit only for discarding. If an id is repeated, emplace
    // keeps the first reason.
    std::map<std::string, std::string> damage;
    for (const DamagedOrphan& orphan : report.damaged_orphans)
        damage.emplace(orphan.id, orphan.reason);
    for (const OrphanPayload& orphan : report.orphans) {
        const QString size = q(format_bytes(static_cast<double>(orphan.payload_size)));
        const auto damaged = damage.find(orphan.id);
        if (damaged == damage.end()) {
            lines.append(finding(HealthState::orphan,
                                 QStringLiteral("%1 (%2) — sin entrada en el manifiesto; se puede "
                                                "recuperar"))
                             .arg(q(orphan.id), size));
        } else {
            lines.append(finding(HealthState::damaged_orphan,
                                 QStringLiteral("%1 (%2) — %3; no se puede recuperar, solo "
                                                "descartar"))
                             .arg(q(orphan.id), size, QString::fromUtf8(damaged->second)));
        }
    }
    return lines;
}

// The counts come first even when both are 0, followed by a line for each recovered file and then
// one for each refusal.
QString recovery_summary(const RecoveryReport& report) {
    QStringList lines;
    lines.append(QStringLiteral("Se recuperaron %1 archivo(s) huérfanos y se unieron %2 entradas "
                                "de copias del manifiesto.")
                     .arg(report.recovered.size())
                     .arg(report.merged.size()));
    for (const FileEntry& entry : report.recovered) {
        lines.append(QStringLiteral("• ") + q(entry.original_name));
    }
    // Just the first 8 characters of the id are shown, so "3f9a1c7e55d0" becomes "3f9a1c7e"; a
    // shorter id is shown whole.
    for (const auto& [id, reason] : report.refused) {
        lines.append(QStringLiteral("No se pudo recuperar %1: %2")
                         .arg(q(id.substr(0, SHORT_ID_LENGTH)), QString::fromUtf8(reason)));
    }
    return lines.join(u'\n');
}

// `requested` is a pointer to one of the dialog's signals, which lets the three repair buttons
// share this code and differ only in text, colours and signal.
QPushButton* HealthReportDialog::action_button(QWidget* surface, const QString& text,
                                               const char* name, const QString& tip,
                                               const char* colour, const char* hover,
                                               void (HealthReportDialog::*requested)()) {
    auto* button = new QPushButton(text, surface);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tip);
    button->setFont(Theme::font(13, true));
    button->setMinimumSize(110, 32);
    button->setStyleSheet(Theme::filled_button_style(colour, hover));
    // Closing comes first, so a slot that opens another window does not find this one in front.
    // The signal is emitted from the dialog after close(), so the object has to outlive its
    // closing until this lambda ends.
    connect(button, &QPushButton::clicked, this, [this, requested] {
        close();
        emit(this->*requested)();
    });
    return button;
}

HealthReportDialog::HealthReportDialog(QWidget* parent, const HealthReport& report)
    : FerrolumeDialog(parent) {
    prepare_window(QStringLiteral("Verificación del Baúl"), WIDTH, HEIGHT);
    QVBoxLayout* card = build_card();
    QWidget* surface = card->parentWidget();
    auto* content = new QVBoxLayout();
    content->setContentsMargins(MARGIN, MARGIN, MARGIN, MARGIN);
    content->setSpacing(8);
    card->addLayout(content);

    QLabel* title = Theme::plain_label(surface, QStringLiteral("Verificación del Baúl"),
                                       Theme::font(15, true), Theme::colours().text_primary);
    title->setObjectName(QStringLiteral("lbl_title"));
    content->addWidget(title);
    // The success colour is kept for a fully healthy report; one that is free of damage but still
    // syncing gets the warning colour.
    QLabel* summary =
        Theme::plain_label(surface, summary_line(report), Theme::font(12),
                           report.healthy() ? Theme::colours().success : Theme::colours().warning);
    summary->setObjectName(QStringLiteral("lbl_summary"));
    summary->setWordWrap(true);
    content->addWidget(summary);

    // List items are plain text: names from the vault are never markup.
    list_ = new QListWidget(surface);
    list_->setObjectName(QStringLiteral("health_findings"));
    list_->setAccessibleName(QStringLiteral("Problemas encontrados"));
    list_->setFont(Theme::font(11));
    list_->setStyleSheet(QStringLiteral("QListWidget { background-color: %1; color: %2; "
                                        "border: 1px solid %3; border-radius: 6px; }")
                             .arg(QString::fromLatin1(Theme::colours().background),
                                  QString::fromLatin1(Theme::colours().text_primary),
                                  QString::fromLatin1(Theme::colours().border)));
    list_->addItems(health_lines(report));
    // A hidden list takes no room in the layout, so the stretch added below for a healthy report
    // fills its place and keeps the buttons at the bottom.
    list_->setVisible(!report.healthy());
    content->addWidget(list_, 1);
    if (report.healthy()) {
        content->addStretch(1);
    }

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    // Discarding is offered only for orphans with a recorded reason for being beyond recovery; the
    // others are left to "Recuperar".
    if (!report.damaged_orphans.empty()) {
        btn_discard_ = action_button(
            surface, QStringLiteral("Descartar"), "btn_discard",
            QStringLiteral("Eliminar los archivos huérfanos dañados, que no se pueden recuperar"),
            Theme::colours().danger, Theme::colours().danger_hover,
            &HealthReportDialog::discardRequested);
        buttons->addWidget(btn_discard_);
        buttons->addSpacing(8);
    }
    if (!report.missing.empty()) {
        btn_remove_missing_ = action_button(
            surface, QStringLiteral("Quitar de la lista"), "btn_remove_missing",
            QStringLiteral("Quitar del baúl las entradas cuyo archivo cifrado ya no está"),
            Theme::colours().danger, Theme::colours().danger_hover,
            &HealthReportDialog::removeMissingRequested);
        buttons->addWidget(btn_remove_missing_);
        buttons->addSpacing(8);
    }
    // Damaged orphans are counted among the orphans too, so a larger total means at least one can
    // be recovered: 3 orphans with 1 damaged show the button, 2 with 2 damaged do not. When this
    // block is skipped, btn_recover_ has to be null for the focus choice at the end.
    if (report.orphans.size() > report.damaged_orphans.size()) {
        btn_recover_ = action_button(
            surface, QStringLiteral("Recuperar"), "btn_recover",
            QStringLiteral("Volver a listar los archivos huérfanos que se puedan autenticar"),
            Theme::colours().accent, Theme::colours().accent_hover,
            &HealthReportDialog::recoverRequested);
        buttons->addWidget(btn_recover_);
        buttons->addSpacing(8);
    }
    auto* accept = new QPushButton(QStringLiteral("Cerrar"), surface);
    accept->setObjectName(QStringLiteral("btn_accept"));
    accept->setFont(Theme::font(13, true));
    accept->setMinimumSize(100, 32);
    accept->setStyleSheet(
        Theme::outline_button_style(Theme::colours().border, Theme::colours().card_hover));
    // This button only closes the window, without emitting any of the repair signals.
    connect(accept, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(accept);
    content->addLayout(buttons);
    // Once the window is presented, the focus goes to "Recuperar" if it exists and otherwise to
    // "Cerrar", so the keyboard does not start on either button that removes something.
    present();
    (btn_recover_ != nullptr ? btn_recover_ : accept)->setFocus();
}

}  // namespace ferrolume
