#include "ui/components/dialogs.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/theme.h"

namespace ferrolume {

namespace {

constexpr int MESSAGE_WIDTH = 420;
constexpr int MESSAGE_HEIGHT = 220;
constexpr int CONFIRM_WIDTH = 450;
constexpr int CONFIRM_HEIGHT = 240;
constexpr int CHOICE_WIDTH = 480;
constexpr int CHOICE_HEIGHT = 280;

constexpr int SIDE_MARGIN = 16;
constexpr int ROW_MARGIN = 12;
constexpr int GAP_BELOW_TITLE = 6;
constexpr int BUTTON_GAP = 8;
constexpr int BUTTON_HEIGHT = 32;
constexpr int CHOICE_BUTTON_MIN_WIDTH = 140;
constexpr int RADIO_INDENT = 20;

constexpr int TITLE_FONT_SIZE = 15;
constexpr int BODY_FONT_SIZE = 12;
constexpr int BUTTON_FONT_SIZE = 13;
constexpr int ICON_FONT_SIZE = 24;
constexpr int ICON_WIDTH = 32;

const QString CHOICE_KEEP = QStringLiteral("keep");
const QString CHOICE_SHRED = QStringLiteral("shred");

struct MessageKind {
    QString icon;
    const char* accent;
};

MessageKind message_kind(const QString& dialog_type) {
    if (dialog_type == QLatin1String("error")) {
        return {QStringLiteral("⚠"), Theme::DANGER};
    }
    if (dialog_type == QLatin1String("success")) {
        return {QStringLiteral("✔"), Theme::SUCCESS};
    }
    if (dialog_type == QLatin1String("warning")) {
        return {QStringLiteral("!"), Theme::WARNING};
    }
    return {QStringLiteral("ℹ"), Theme::ACCENT_CYAN};
}

bool is_return_key(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Texts may carry names chosen by the user: never interpret them as markup.
QLabel* make_label(QWidget* parent, const QString& object_name, const QString& text, int size,
                   bool bold, const char* colour) {
    QLabel* label = Theme::plain_label(parent, text, Theme::font(size, bold), colour);
    label->setObjectName(object_name);
    return label;
}

QLabel* make_title(QWidget* parent, const QString& text) {
    return make_label(parent, QStringLiteral("lbl_title"), text, TITLE_FONT_SIZE, true,
                      Theme::TEXT_LIGHT_PRIMARY);
}

QLabel* make_message(QWidget* parent, const QString& text) {
    QLabel* label = make_label(parent, QStringLiteral("lbl_message"), text, BODY_FONT_SIZE, false,
                               Theme::TEXT_LIGHT_MUTED);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return label;
}

// A message longer than its fixed window is cut at the end, not at both ends,
// so that its beginning stays readable.
void keep_start_visible(QWidget* dialog) {
    dialog->layout()->activate();
    auto* message = dialog->findChild<QLabel*>(QStringLiteral("lbl_message"));
    if (message != nullptr && message->heightForWidth(message->width()) > message->height()) {
        message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
}

// Buttons never act on Return by themselves: each dialog decides what Return does.
QPushButton* make_button(QWidget* parent, const QString& object_name, const QString& text,
                         const QString& style) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(object_name);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFont(Theme::font(BUTTON_FONT_SIZE));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(style);
    return button;
}

void add_with_margins(QVBoxLayout* layout, QWidget* widget, int top, int bottom, int stretch = 0) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(SIDE_MARGIN, top, SIDE_MARGIN, bottom);
    row->addWidget(widget);
    layout->addLayout(row, stretch);
}

QHBoxLayout* add_button_row(QVBoxLayout* layout) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(SIDE_MARGIN, ROW_MARGIN, SIDE_MARGIN, ROW_MARGIN);
    row->setSpacing(BUTTON_GAP);
    row->addStretch(1);
    layout->addLayout(row);
    return row;
}

}  // namespace

void center_on_parent(QWidget* dialog, QWidget* parent, int half_width, int half_height) {
    if (dialog == nullptr || parent == nullptr) {
        return;
    }
    // The parent's own position on the screen, also when it is a frame inside a window.
    const QPoint origin = parent->mapToGlobal(QPoint(0, 0));
    const int x = std::max(0, origin.x() + parent->width() / 2 - half_width);
    const int y = std::max(0, origin.y() + parent->height() / 2 - half_height);
    dialog->move(x, y);
}

// ---------------------------------------------------------------- MessageDialog

MessageDialog::MessageDialog(QWidget* parent, const QString& title, const QString& message,
                             const QString& dialog_type)
    : FerrolumeDialog(parent) {
    prepare_window(title, MESSAGE_WIDTH, MESSAGE_HEIGHT);
    const MessageKind kind = message_kind(dialog_type);
    QVBoxLayout* card = build_card();
    QWidget* surface = card->parentWidget();

    auto* header = new QHBoxLayout();
    header->setContentsMargins(SIDE_MARGIN, ROW_MARGIN, SIDE_MARGIN, GAP_BELOW_TITLE);
    header->setSpacing(BUTTON_GAP);
    QLabel* icon = make_label(surface, QStringLiteral("lbl_icon"), kind.icon, ICON_FONT_SIZE, true,
                              kind.accent);
    icon->setFixedWidth(ICON_WIDTH);
    icon->setAlignment(Qt::AlignCenter);
    header->addWidget(icon);
    header->addWidget(make_title(surface, title), 1);
    card->addLayout(header);

    add_with_margins(card, make_message(surface, message), GAP_BELOW_TITLE, GAP_BELOW_TITLE, 1);

    QHBoxLayout* buttons = add_button_row(card);
    QPushButton* accept =
        make_button(surface, QStringLiteral("btn_accept"), QStringLiteral("Aceptar"),
                    Theme::filled_button_style(kind.accent, Theme::ACCENT_CYAN_HOVER));
    accept->setFixedSize(100, BUTTON_HEIGHT);
    buttons->addWidget(accept);
    connect(accept, &QPushButton::clicked, this, &QWidget::close);

    keep_start_visible(this);
    present();
}

void MessageDialog::keyPressEvent(QKeyEvent* event) {
    if (is_return_key(event) || event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    FerrolumeDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------- ConfirmDialog

ConfirmDialog::ConfirmDialog(QWidget* parent, const QString& title, const QString& message,
                             const QString& confirm_text, const QString& cancel_text,
                             bool is_destructive)
    : FerrolumeDialog(parent) {
    prepare_window(title, CONFIRM_WIDTH, CONFIRM_HEIGHT);
    result = false;
    QVBoxLayout* card = build_card();
    QWidget* surface = card->parentWidget();

    add_with_margins(card, make_title(surface, title), ROW_MARGIN, GAP_BELOW_TITLE);
    add_with_margins(card, make_message(surface, message), 0, 0, 1);

    QHBoxLayout* buttons = add_button_row(card);
    QPushButton* cancel =
        make_button(surface, QStringLiteral("btn_cancel"), cancel_text,
                    Theme::outline_button_style(Theme::BORDER_DARK, Theme::CARD_HOVER_DARK));
    cancel->setFixedSize(90, BUTTON_HEIGHT);
    const QString confirm_style =
        is_destructive ? Theme::filled_button_style(Theme::DANGER, Theme::DANGER_HOVER)
                       : Theme::filled_button_style(Theme::ACCENT_CYAN, Theme::ACCENT_CYAN_HOVER);
    QPushButton* confirm =
        make_button(surface, QStringLiteral("btn_confirm"), confirm_text, confirm_style);
    confirm->setFixedSize(110, BUTTON_HEIGHT);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    connect(cancel, &QPushButton::clicked, this, &ConfirmDialog::_on_cancel);
    connect(confirm, &QPushButton::clicked, this, &ConfirmDialog::_on_confirm);

    keep_start_visible(this);
    present();
}

bool ConfirmDialog::ask(QWidget* parent, const QString& title, const QString& message,
                        const QString& confirm_text, const QString& cancel_text,
                        bool is_destructive) {
    auto* dialog =
        new ConfirmDialog(parent, title, message, confirm_text, cancel_text, is_destructive);
    // The answer is taken when the window closes: the object deletes itself
    // soon after, or at once if its parent goes away during the wait.
    bool answer = false;
    const QMetaObject::Connection taken =
        connect(dialog, &QDialog::finished, dialog, [&answer, dialog] { answer = dialog->result; });
    wait_until_closed(dialog);
    disconnect(taken);
    return answer;
}

void ConfirmDialog::_on_confirm() {
    result = true;
    close();
}

void ConfirmDialog::_on_cancel() {
    result = false;
    close();
}

void ConfirmDialog::close_with_negative_answer() {
    _on_cancel();
}

void ConfirmDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        _on_cancel();
        return;
    }
    if (is_return_key(event)) {
        // Return never confirms: a destructive question needs a deliberate click.
        return;
    }
    FerrolumeDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------- ChoiceDialog

ChoiceDialog::ChoiceDialog(QWidget* parent, int file_count) : FerrolumeDialog(parent) {
    prepare_window(QStringLiteral("Opciones de Importación Segura"), CHOICE_WIDTH, CHOICE_HEIGHT);
    shred_original = false;
    cancelled = true;
    choice_var = CHOICE_KEEP;
    QVBoxLayout* card = build_card();
    QWidget* surface = card->parentWidget();

    add_with_margins(
        card, make_title(surface, QStringLiteral("Importar %1 archivo(s) al baúl").arg(file_count)),
        ROW_MARGIN, GAP_BELOW_TITLE);
    QLabel* explanation = make_message(
        surface, QStringLiteral("Los archivos seleccionados serán cifrados con AES-256-GCM dentro "
                                "de este baúl.\n¿Qué deseas hacer con las copias originales en tu "
                                "disco?"));
    explanation->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    add_with_margins(card, explanation, 0, GAP_BELOW_TITLE);

    auto* keep = new QRadioButton(
        QStringLiteral("Conservar los archivos originales en su ubicación actual"), surface);
    keep->setObjectName(QStringLiteral("radio_keep"));
    keep->setStyleSheet(Theme::radio_style(Theme::ACCENT_CYAN));
    auto* shred = new QRadioButton(
        QStringLiteral("Triturar y eliminar de forma segura los archivos originales (Shred)"),
        surface);
    shred->setObjectName(QStringLiteral("radio_shred"));
    shred->setStyleSheet(Theme::radio_style(Theme::DANGER));
    auto* group = new QButtonGroup(this);
    for (QRadioButton* radio : {keep, shred}) {
        radio->setFont(Theme::font(BODY_FONT_SIZE));
        radio->setCursor(Qt::PointingHandCursor);
        group->addButton(radio);
        auto* row = new QHBoxLayout();
        row->setContentsMargins(RADIO_INDENT, GAP_BELOW_TITLE, SIDE_MARGIN, 0);
        row->addWidget(radio);
        card->addLayout(row);
    }
    keep->setChecked(true);
    connect(keep, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) {
            choice_var = CHOICE_KEEP;
        }
    });
    connect(shred, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) {
            choice_var = CHOICE_SHRED;
        }
    });
    card->addStretch(1);

    QHBoxLayout* buttons = add_button_row(card);
    QPushButton* cancel =
        make_button(surface, QStringLiteral("btn_cancel"), QStringLiteral("Cancelar"),
                    Theme::outline_button_style(Theme::BORDER_DARK, Theme::CARD_HOVER_DARK));
    QPushButton* proceed =
        make_button(surface, QStringLiteral("btn_proceed"), QStringLiteral("Continuar Importación"),
                    Theme::filled_button_style(Theme::ACCENT_CYAN, Theme::ACCENT_CYAN_HOVER));
    for (QPushButton* button : {cancel, proceed}) {
        button->setFixedHeight(BUTTON_HEIGHT);
        button->setMinimumWidth(CHOICE_BUTTON_MIN_WIDTH);
        buttons->addWidget(button);
    }
    connect(cancel, &QPushButton::clicked, this, &ChoiceDialog::_on_cancel);
    connect(proceed, &QPushButton::clicked, this, &ChoiceDialog::_on_proceed);

    present();
}

std::optional<bool> ChoiceDialog::ask(QWidget* parent, int file_count) {
    auto* dialog = new ChoiceDialog(parent, file_count);
    std::optional<bool> answer;
    const QMetaObject::Connection taken =
        connect(dialog, &QDialog::finished, dialog, [&answer, dialog] {
            answer = dialog->cancelled ? std::nullopt : std::optional<bool>(dialog->shred_original);
        });
    wait_until_closed(dialog);
    disconnect(taken);
    return answer;
}

void ChoiceDialog::_on_proceed() {
    cancelled = false;
    shred_original = (choice_var == CHOICE_SHRED);
    close();
}

void ChoiceDialog::_on_cancel() {
    cancelled = true;
    close();
}

void ChoiceDialog::close_with_negative_answer() {
    _on_cancel();
}

void ChoiceDialog::keyPressEvent(QKeyEvent* event) {
    // The import question has no key bindings: neither Return nor Escape answers it.
    if (is_return_key(event) || event->key() == Qt::Key_Escape) {
        return;
    }
    FerrolumeDialog::keyPressEvent(event);
}

}  // namespace ferrolume
