#include "ui/components/vault_dialog_parts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <system_error>

#include "ui/theme.h"

namespace ferrolume {

QLabel* make_dialog_label(const QString& text, const QFont& font, const char* colour) {
    return Theme::plain_label(nullptr, text, font, colour);
}

QPushButton* make_outline_button(const QString& text, const QString& object_name) {
    auto* button = new QPushButton(text);
    button->setObjectName(object_name);
    button->setFont(Theme::font(12));
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    button->setStyleSheet(Theme::outline_button_style(Theme::BORDER_DARK, Theme::CARD_HOVER_DARK));
    return button;
}

QHBoxLayout* make_dialog_actions(QDialog* dialog, const QString& primary_text,
                                 const QString& primary_name, int height,
                                 const std::function<void()>& on_primary) {
    auto* actions = new QHBoxLayout();
    actions->setSpacing(0);
    actions->addStretch(1);
    auto* cancel = make_outline_button(QStringLiteral("Cancelar"), QStringLiteral("btn_cancel"));
    cancel->setFixedHeight(height);
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->close(); });
    actions->addWidget(cancel);
    actions->addSpacing(8);
    auto* primary = new QPushButton(primary_text);
    primary->setObjectName(primary_name);
    primary->setFont(Theme::font(12, true));
    primary->setFixedHeight(height);
    primary->setCursor(Qt::PointingHandCursor);
    primary->setAutoDefault(false);
    primary->setStyleSheet(
        Theme::filled_button_style(Theme::ACCENT_CYAN, Theme::ACCENT_CYAN_HOVER));
    QObject::connect(primary, &QPushButton::clicked, dialog, [on_primary] { on_primary(); });
    actions->addWidget(primary);
    return actions;
}

bool handle_return_and_escape(QDialog* dialog, QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            event->accept();
            dialog->close();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            return true;
        default:
            return false;
    }
}

bool name_taken(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    return !error && status.type() != std::filesystem::file_type::not_found;
}

}  // namespace ferrolume
