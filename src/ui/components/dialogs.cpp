/*
 * Builds three dialogs, for a message, a yes-or-no question and the import options, from one set
 * of shared helpers. Each constructor prepares the window, fills its card, sizes it with
 * fit_to_content and only then shows it and places the focus. The sizing code finds the message
 * and its scroll area again by object name, so those names must not change on one side alone. Both
 * `ask` methods wait until their dialog closes and copy the answer out on its `finished` signal,
 * while a message dialog returns to its caller at once. Answers start out negative, so closing
 * without the affirmative button never counts as consent.
 */
#include "ui/components/dialogs.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/components/message_text.h"
#include "ui/theme.h"

namespace ferrolume {

namespace {

// Base sizes in pixels: fit_to_content treats them as the least a dialog may have and only ever
// grows from them.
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
constexpr int MESSAGE_ICON_WIDTH = 32;

// The two values of choice_var. Whether to shred is decided by comparing with CHOICE_SHRED, so
// anything else keeps the originals.
const QString CHOICE_KEEP = QStringLiteral("keep");
const QString CHOICE_SHRED = QStringLiteral("shred");

struct MessageKind {
    QString icon;
    const char* accent;
};

// The accent colours both the icon and the accept button. A type that matches none of the three
// names gets the information look instead of failing.
MessageKind message_kind(const QString& dialog_type) {
    if (dialog_type == QLatin1String("error")) {
        return {QStringLiteral("⚠"), Theme::colours().danger};
    }
    if (dialog_type == QLatin1String("success")) {
        return {QStringLiteral("✔"), Theme::colours().success};
    }
    if (dialog_type == QLatin1String("warning")) {
        return {QStringLiteral("!"), Theme::colours().warning};
    }
    return {QStringLiteral("ℹ"), Theme::colours().accent};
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
                      Theme::colours().text_primary);
}

QLabel* make_message(QWidget* parent, const QString& text) {
    auto* label = new MessageText(text, parent);
    // fit_to_content looks the label up by this name to measure it.
    label->setObjectName(QStringLiteral("lbl_message"));
    label->setFont(Theme::font(BODY_FONT_SIZE));
    label->setStyleSheet(Theme::text_style(Theme::colours().text_muted));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// The message inside a frameless scroll area: a message taller than the
// screen allows scrolls instead of being cut.
QScrollArea* scrolling(QWidget* parent, QLabel* message) {
    auto* scroll = new QScrollArea(parent);
    // This name serves twice: the style sheet below selects by it, and fit_to_content uses it to
    // tell whether the dialog has a message that can scroll.
    scroll->setObjectName(QStringLiteral("message_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea#message_scroll { background: transparent; border: none; }"
                       " QScrollBar:vertical { background: transparent; width: 10px; }"
                       " QScrollBar::handle:vertical { background: %1; border-radius: 4px;"
                       " min-height: 24px; }"
                       " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
                       " { height: 0px; }")
            .arg(QString::fromLatin1(Theme::colours().border)));
    scroll->viewport()->setAutoFillBackground(false);
    message->setAutoFillBackground(false);
    scroll->setWidget(message);
    return scroll;
}

// The tallest a dialog may grow: most of the screen it opens on.
int height_limit(const QWidget* dialog) {
    const QScreen* screen = dialog->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    // Nine tenths of the usable height, so a screen with 1000 free pixels allows 900. It
    // multiplies before dividing, as 9 / 10 alone would be 0 in integers. Without any screen the
    // limit is 0, which the caller's outer max turns into "do not grow".
    return screen == nullptr ? 0 : screen->availableGeometry().height() * 9 / 10;
}

// A hidden widget's layout places its children only once it is shown, so
// each layout is run here, outermost first, to learn the sizes the dialog
// will have.
void lay_out_before_showing(QWidget* dialog) {
    dialog->layout()->activate();
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
        if (child->layout() != nullptr) {
            child->layout()->activate();
        }
    }
}

// The window grows from its base size until its buttons fit their texts and
// its message shows whole, within the screen; past that the message scrolls
// (from its beginning).
void fit_to_content(FerrolumeDialog* dialog, int base_width, int base_height) {
    // The layout has to be active before its minimum size can be trusted to include the widgets
    // just added.
    dialog->layout()->activate();
    const int width = std::max(base_width, dialog->layout()->minimumSize().width());
    // The width is fixed before the height is worked out, because the number of lines in a wrapped
    // message depends on it.
    dialog->setFixedSize(width, base_height);
    lay_out_before_showing(dialog);
    int height = base_height;
    auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("message_scroll"));
    auto* message = dialog->findChild<QLabel*>(QStringLiteral("lbl_message"));
    // A dialog whose message sits outside a scroll area, as in ChoiceDialog, skips this step and
    // keeps its base height.
    if (scroll != nullptr && message != nullptr) {
        // The scroll area's own geometry: its viewport follows only once shown.
        // Measured as if its scroll bar took room, as it may have before the
        // window grew: the scroll area keeps a bar that it needed once for
        // as long as the text does not fit beside it.
        const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
        const int shortfall = message->heightForWidth(scroll->width() - bar) - scroll->height();
        if (shortfall > 0) {
            // The shortfall is added to the base and capped by the screen. With base 220 and limit
            // 900, a message lacking 180 pixels gives 400; one lacking 800 gives min(1020, 900) =
            // 900, and the rest scrolls. The outer max keeps the base height when the limit is
            // smaller than it.
            height = std::max(base_height, std::min(base_height + shortfall, height_limit(dialog)));
            // A message that needed more room starts at the top, so the scrolled text begins with
            // its first line.
            message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
    }
    dialog->setFixedSize(width, height);
    // Centred again here, since the size may have changed since the window was prepared.
    center_on_parent(dialog, dialog->parentWidget(), width / 2, height / 2);
}

// Buttons never act on Return by themselves: the dialog presses the focused
// one, or its default.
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

// At least `width` wide, wider when its text needs it: a button never shows
// part of its words.
void size_button(QPushButton* button, int width) {
    button->setFixedHeight(BUTTON_HEIGHT);
    button->setMinimumWidth(width);
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

// A box layout has no margins for single items, so each widget gets a row of its own to carry
// them. A stretch above 0 lets that row take the spare height, as the scrolling messages do.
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
    // The stretch comes first and pushes the buttons added later to the right edge. It also
    // occupies index 0 of the row.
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
    // Half the parent's size leads to its centre and half the dialog's size back to the corner: a
    // parent at x 100, 1000 wide, and a dialog with half width 210 give 100 + 500 - 210 = 390. A
    // result below 0 is raised to 0, for instance when the dialog is wider than a parent near the
    // left edge.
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
    // The card's own widget is the parent of everything inside, so all of it goes when the dialog
    // is destroyed.
    QWidget* surface = card->parentWidget();

    auto* header = new QHBoxLayout();
    header->setContentsMargins(SIDE_MARGIN, ROW_MARGIN, SIDE_MARGIN, GAP_BELOW_TITLE);
    header->setSpacing(BUTTON_GAP);
    QLabel* icon = make_label(surface, QStringLiteral("lbl_icon"), kind.icon, ICON_FONT_SIZE, true,
                              kind.accent);
    icon->setFixedWidth(MESSAGE_ICON_WIDTH);
    icon->setAlignment(Qt::AlignCenter);
    header->addWidget(icon);
    header->addWidget(make_title(surface, title), 1);
    card->addLayout(header);

    add_with_margins(card, scrolling(surface, make_message(surface, message)), GAP_BELOW_TITLE,
                     GAP_BELOW_TITLE, 1);

    QHBoxLayout* buttons = add_button_row(card);
    // Kept for add_action, which puts further buttons into this row after the dialog is built.
    buttons_ = buttons;
    QPushButton* accept =
        make_button(surface, QStringLiteral("btn_accept"), QStringLiteral("Aceptar"),
                    Theme::filled_button_style(kind.accent, Theme::colours().accent_hover));
    size_button(accept, 100);
    buttons->addWidget(accept);
    connect(accept, &QPushButton::clicked, this, &QWidget::close);
    set_default_button(accept);

    // Sized while still hidden, so the window appears at its final size instead of jumping.
    fit_to_content(this, MESSAGE_WIDTH, MESSAGE_HEIGHT);
    present();
    accept->setFocus(Qt::OtherFocusReason);
}

// Adds a button to a dialog already on display. It only creates and places the button: what a
// click does is for the caller to connect on the returned pointer, which the dialog owns.
QPushButton* MessageDialog::add_action(const QString& text, const QString& object_name) {
    auto* accept = findChild<QPushButton*>(QStringLiteral("btn_accept"));
    QPushButton* action = make_button(
        accept->parentWidget(), object_name, text,
        Theme::outline_button_style(Theme::colours().border, Theme::colours().card_hover));
    size_button(action, 120);
    // Inserted at the place of the accept button, which moves right. The row [stretch, accept]
    // becomes [stretch, action, accept], and a second action lands between the first one and
    // accept.
    buttons_->insertWidget(buttons_->indexOf(accept), action);
    // The present size serves as the new base, so the dialog can grow for the added button but
    // never shrinks under the user's eyes.
    const QSize before = size();
    fit_to_content(this, before.width(), before.height());
    return action;
}

// ---------------------------------------------------------------- ConfirmDialog

ConfirmDialog::ConfirmDialog(QWidget* parent, const QString& title, const QString& message,
                             const QString& confirm_text, const QString& cancel_text,
                             bool is_destructive)
    : FerrolumeDialog(parent) {
    prepare_window(title, CONFIRM_WIDTH, CONFIRM_HEIGHT);
    // Set before any button exists: closing the window in some other way reads as a refusal.
    result = false;
    QVBoxLayout* card = build_card();
    QWidget* surface = card->parentWidget();

    add_with_margins(card, make_title(surface, title), ROW_MARGIN, GAP_BELOW_TITLE);
    add_with_margins(card, scrolling(surface, make_message(surface, message)), 0, 0, 1);

    QHBoxLayout* buttons = add_button_row(card);
    QPushButton* cancel = make_button(
        surface, QStringLiteral("btn_cancel"), cancel_text,
        Theme::outline_button_style(Theme::colours().border, Theme::colours().card_hover));
    size_button(cancel, 90);
    // The colour alone marks a destructive question; focus and answers work the same in both
    // cases.
    const QString confirm_style =
        is_destructive
            ? Theme::filled_button_style(Theme::colours().danger, Theme::colours().danger_hover)
            : Theme::filled_button_style(Theme::colours().accent, Theme::colours().accent_hover);
    QPushButton* confirm =
        make_button(surface, QStringLiteral("btn_confirm"), confirm_text, confirm_style);
    size_button(confirm, 110);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    connect(cancel, &QPushButton::clicked, this, &ConfirmDialog::_on_cancel);
    connect(confirm, &QPushButton::clicked, this, &ConfirmDialog::_on_confirm);

    fit_to_content(this, CONFIRM_WIDTH, CONFIRM_HEIGHT);
    present();
    // The safe answer has the focus, so Return alone never confirms; the
    // other answer takes a deliberate Tab or click.
    cancel->setFocus(Qt::OtherFocusReason);
}

bool ConfirmDialog::ask(QWidget* parent, const QString& title, const QString& message,
                        const QString& confirm_text, const QString& cancel_text,
                        bool is_destructive) {
    auto* dialog =
        new ConfirmDialog(parent, title, message, confirm_text, cancel_text, is_destructive);
    // The answer is taken when the window closes: the object deletes itself
    // soon after, or at once if its parent goes away during the wait.
    bool answer = false;
    // The lambda writes to a local of this function through a reference. With the dialog as
    // context the connection ends when the dialog does, and the answer then keeps its initial
    // false.
    const QMetaObject::Connection taken =
        connect(dialog, &QDialog::finished, dialog, [&answer, dialog] { answer = dialog->result; });
    wait_until_closed(dialog);
    // Cut before returning, so that a later `finished` cannot write to a local that no longer
    // exists. Nothing happens if the dialog has already taken the connection with it.
    disconnect(taken);
    return answer;
}

void ConfirmDialog::_on_confirm() {
    // The result must be in place before close(), because the handler in ask() reads it as the
    // dialog finishes.
    result = true;
    close();
}

void ConfirmDialog::_on_cancel() {
    result = false;
    close();
}

void ConfirmDialog::close_with_negative_answer() {
    // Takes the same way as the cancel button, so both leave the same result behind.
    _on_cancel();
}

// ---------------------------------------------------------------- ChoiceDialog

ChoiceDialog::ChoiceDialog(QWidget* parent, int file_count) : FerrolumeDialog(parent) {
    prepare_window(QStringLiteral("Opciones de Importación Segura"), CHOICE_WIDTH, CHOICE_HEIGHT);
    shred_original = false;
    // Stays true until _on_proceed clears it, so every other way out is a cancellation.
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
    // This explanation has no scroll area around it. Its policy tells the layout that the height
    // depends on the width, so the wrapped lines get the room they need.
    QSizePolicy explanation_policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    explanation_policy.setHeightForWidth(true);
    explanation->setSizePolicy(explanation_policy);
    add_with_margins(card, explanation, 0, GAP_BELOW_TITLE);

    auto* keep = new QRadioButton(
        QStringLiteral("Conservar los archivos originales en su ubicación actual"), surface);
    keep->setObjectName(QStringLiteral("radio_keep"));
    keep->setStyleSheet(Theme::radio_style(Theme::colours().accent));
    auto* shred = new QRadioButton(
        QStringLiteral("Triturar y eliminar de forma segura los archivos originales (Shred)"),
        surface);
    shred->setObjectName(QStringLiteral("radio_shred"));
    shred->setStyleSheet(Theme::radio_style(Theme::colours().danger));
    // A button group is exclusive by default: checking one radio button unchecks the other. The
    // dialog owns the group, and the card owns the buttons.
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
    // Checked before the handlers are connected, so nothing reacts; choice_var already holds the
    // matching value.
    keep->setChecked(true);
    // Switching makes both buttons emit toggled, one with true and one with false. Only the one
    // now checked writes choice_var, so the order of the two signals does not matter.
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
    QPushButton* cancel = make_button(
        surface, QStringLiteral("btn_cancel"), QStringLiteral("Cancelar"),
        Theme::outline_button_style(Theme::colours().border, Theme::colours().card_hover));
    QPushButton* proceed = make_button(
        surface, QStringLiteral("btn_proceed"), QStringLiteral("Continuar Importación"),
        Theme::filled_button_style(Theme::colours().accent, Theme::colours().accent_hover));
    for (QPushButton* button : {cancel, proceed}) {
        size_button(button, CHOICE_BUTTON_MIN_WIDTH);
        buttons->addWidget(button);
    }
    connect(cancel, &QPushButton::clicked, this, &ChoiceDialog::_on_cancel);
    connect(proceed, &QPushButton::clicked, this, &ChoiceDialog::_on_proceed);
    // The focus goes to a radio button, which does not act on Return, so the dialog needs a
    // default button to press.
    set_default_button(proceed);

    fit_to_content(this, CHOICE_WIDTH, CHOICE_HEIGHT);
    present();
    // Keeping the originals is the safe choice: Return from here imports
    // and keeps them.
    keep->setFocus(Qt::OtherFocusReason);
}

// Gives three outcomes: no value for a cancelled import, false to keep the originals and true to
// shred them. Callers must test for a value first, since "cancelled" and "keep" are different
// answers.
std::optional<bool> ChoiceDialog::ask(QWidget* parent, int file_count) {
    auto* dialog = new ChoiceDialog(parent, file_count);
    // Starts without a value, so a dialog destroyed with its parent during the wait counts as
    // cancelled.
    std::optional<bool> answer;
    const QMetaObject::Connection taken =
        connect(dialog, &QDialog::finished, dialog, [&answer, dialog] {
            answer = dialog->cancelled ? std::nullopt : std::optional<bool>(dialog->shred_original);
        });
    wait_until_closed(dialog);
    // As in ConfirmDialog::ask, the handler refers to a local and must not outlast this call.
    disconnect(taken);
    return answer;
}

void ChoiceDialog::_on_proceed() {
    cancelled = false;
    // The radio choice becomes an answer only here. Selecting the shredding option and then
    // cancelling leaves shred_original false.
    shred_original = (choice_var == CHOICE_SHRED);
    close();
}

void ChoiceDialog::_on_cancel() {
    cancelled = true;
    close();
}

void ChoiceDialog::close_with_negative_answer() {
    // Shares the cancel button's path, so closing this way gives ask() no value, whichever radio
    // button is checked.
    _on_cancel();
}

}  // namespace ferrolume
