#include "ui/components/health_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/theme.h"
#include "utils/formatting.h"

namespace ferrolume {

namespace {

constexpr int WIDTH = 560;
constexpr int HEIGHT = 420;
constexpr int MARGIN = 16;
constexpr std::size_t SHORT_ID_LENGTH = 8;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

QString summary_line(const HealthReport& report) {
    if (report.healthy()) {
        return QStringLiteral(
                   "Se verificaron %1 archivo(s): todos están íntegros y no hay "
                   "archivos huérfanos.")
            .arg(report.checked);
    }
    return QStringLiteral(
               "Se verificaron %1 archivo(s): %2 dañado(s), %3 ausente(s), "
               "%4 huérfano(s).")
        .arg(report.checked)
        .arg(report.damaged.size())
        .arg(report.missing.size())
        .arg(report.orphans.size());
}

}  // namespace

QStringList health_lines(const HealthReport& report) {
    QStringList lines;
    for (const auto& [name, reason] : report.damaged) {
        lines.append(QStringLiteral("DAÑADO  %1 — %2").arg(q(name), QString::fromUtf8(reason)));
    }
    for (const std::string& name : report.missing) {
        lines.append(QStringLiteral("AUSENTE  %1 — falta su archivo cifrado").arg(q(name)));
    }
    for (const OrphanPayload& orphan : report.orphans) {
        lines.append(
            QStringLiteral("HUÉRFANO  %1 (%2) — sin entrada en el manifiesto")
                .arg(q(orphan.id), q(format_bytes(static_cast<double>(orphan.payload_size)))));
    }
    return lines;
}

QString recovery_summary(const RecoveryReport& report) {
    QStringList lines;
    lines.append(QStringLiteral("Se recuperaron %1 archivo(s) huérfanos y se unieron %2 entradas "
                                "de copias del manifiesto.")
                     .arg(report.recovered.size())
                     .arg(report.merged.size()));
    for (const FileEntry& entry : report.recovered) {
        lines.append(QStringLiteral("• ") + q(entry.original_name));
    }
    for (const auto& [id, reason] : report.refused) {
        lines.append(QStringLiteral("No se pudo recuperar %1: %2")
                         .arg(q(id.substr(0, SHORT_ID_LENGTH)), QString::fromUtf8(reason)));
    }
    return lines.join(u'\n');
}

HealthReportDialog::HealthReportDialog(QWidget* parent, const HealthReport& report,
                                       std::function<void()> on_recover)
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
    list_->setVisible(!report.healthy());
    content->addWidget(list_, 1);
    if (report.healthy()) {
        content->addStretch(1);
    }

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    if (!report.orphans.empty()) {
        btn_recover_ = new QPushButton(QStringLiteral("Recuperar"), surface);
        btn_recover_->setObjectName(QStringLiteral("btn_recover"));
        btn_recover_->setToolTip(
            QStringLiteral("Volver a listar los archivos huérfanos que se puedan autenticar"));
        btn_recover_->setFont(Theme::font(13, true));
        btn_recover_->setMinimumSize(110, 32);
        btn_recover_->setStyleSheet(
            Theme::filled_button_style(Theme::colours().accent, Theme::colours().accent_hover));
        connect(btn_recover_, &QPushButton::clicked, this, [this, on_recover] {
            close();
            if (on_recover) {
                on_recover();
            }
        });
        buttons->addWidget(btn_recover_);
        buttons->addSpacing(8);
    }
    auto* accept = new QPushButton(QStringLiteral("Cerrar"), surface);
    accept->setObjectName(QStringLiteral("btn_accept"));
    accept->setFont(Theme::font(13, true));
    accept->setMinimumSize(100, 32);
    accept->setStyleSheet(
        Theme::outline_button_style(Theme::colours().border, Theme::colours().card_hover));
    connect(accept, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(accept);
    content->addLayout(buttons);
    present();
    (btn_recover_ != nullptr ? btn_recover_ : accept)->setFocus();
}

}  // namespace ferrolume
