/*
 * Asks for the application PIN and passes it on; the check is made by whoever receives
 * loginRequested. An attempt takes the PIN out of the entry, locks the form and sends the signal,
 * and the form stays locked until the owner answers through refuse_pin, hold_off or
 * show_check_failure, or enables it. A refusal can start a countdown, which uses the error label
 * and locks and unlocks the same controls. The entry is wiped on each of these answers and once
 * more on destruction.
 */
#include "ui/views/pin_screen.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "ui/components/error_message.h"
#include "ui/components/secret_entry.h"
#include "ui/components/themed_widgets.h"
#include "ui/components/wait_countdown.h"
#include "ui/theme.h"

namespace ferrolume {

namespace {

constexpr int PIN_CARD_MARGIN = 20;
constexpr int PIN_CARD_WIDTH = 420;
constexpr int PIN_CARD_RADIUS = 16;
// Taken off on both sides, this leaves the content 420 - 64 = 356 pixels wide.
constexpr int PIN_CARD_INSET = 32;
constexpr int PIN_ICON_SIZE = 54;
// Half of PIN_ICON_SIZE, which turns the square frame into a circle; the two have to change
// together.
constexpr int ICON_RADIUS = 27;
constexpr int PIN_ENTRY_HEIGHT = 40;
constexpr int PIN_BUTTON_HEIGHT = 38;
constexpr int PIN_FOCUS_DELAY_MS = 100;

const QString WRONG_PIN_MESSAGE = QStringLiteral("PIN incorrecto.");

QLabel* make_label(QWidget* parent, const QString& text, const QFont& font, const char* colour,
                   Qt::Alignment alignment = Qt::AlignHCenter) {
    QLabel* label = Theme::plain_label(parent, text, font, colour);
    label->setAlignment(alignment);
    return label;
}

QFrame* make_icon_circle(QWidget* parent) {
    auto* circle = new QFrame(parent);
    circle->setObjectName(QStringLiteral("pin_icon_circle"));
    circle->setFixedSize(PIN_ICON_SIZE, PIN_ICON_SIZE);
    circle->setStyleSheet(
        Theme::frame_style(circle->objectName(), Theme::colours().accent, ICON_RADIUS));
    auto* layout = new QVBoxLayout(circle);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* glyph = make_label(circle, QStringLiteral("🛡"), Theme::default_font(26),
                             Theme::colours().on_fill, Qt::AlignCenter);
    layout->addWidget(glyph);
    return circle;
}

}  // namespace

PinScreenView::PinScreenView(QWidget* master) : QWidget(master) {
    setObjectName(QStringLiteral("pin_screen"));

    // Stretches on every side keep the card at its own size, centred.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    auto* row = new QHBoxLayout();
    outer->addLayout(row);
    outer->addStretch(1);
    row->addStretch(1);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("pin_card"));
    card->setFixedWidth(PIN_CARD_WIDTH);
    card->setStyleSheet(
        Theme::frame_style(card->objectName(), Theme::colours().card, PIN_CARD_RADIUS));
    row->addSpacing(PIN_CARD_MARGIN);
    row->addWidget(card);
    row->addSpacing(PIN_CARD_MARGIN);
    row->addStretch(1);

    auto* content = new QVBoxLayout(card);
    content->setContentsMargins(PIN_CARD_INSET, PIN_CARD_INSET, PIN_CARD_INSET, PIN_CARD_INSET);
    content->setSpacing(0);

    content->addWidget(make_icon_circle(card), 0, Qt::AlignHCenter);
    content->addSpacing(16);
    content->addWidget(make_label(card, QStringLiteral("Ferrolume"), Theme::font(20, true),
                                  Theme::colours().text_primary));
    content->addSpacing(4);
    content->addWidget(make_label(card, QStringLiteral("Ingresa tu PIN de acceso para continuar:"),
                                  Theme::font(12), Theme::colours().text_muted));
    content->addSpacing(16);

    pin_entry_ = Theme::text_entry(card, QStringLiteral("pin_entry"),
                                   QStringLiteral("PIN de aplicación..."), PIN_ENTRY_HEIGHT,
                                   Theme::default_font(14), true, QStringLiteral("PIN de acceso"));
    content->addWidget(pin_entry_);
    content->addSpacing(8);

    error_label_ = make_label(card, QString(), Theme::font(11), Theme::colours().danger);
    error_label_->setObjectName(QStringLiteral("pin_error_label"));
    error_label_->setWordWrap(true);
    content->addWidget(error_label_);
    content->addSpacing(8);

    btn_login_ = new QPushButton(QStringLiteral("Acceder"), card);
    btn_login_->setObjectName(QStringLiteral("btn_pin_login"));
    btn_login_->setFixedHeight(PIN_BUTTON_HEIGHT);
    btn_login_->setCursor(Qt::PointingHandCursor);
    btn_login_->setStyleSheet(
        Theme::filled_button_style(Theme::colours().accent, Theme::colours().accent_hover));
    content->addWidget(btn_login_);

    // Button and Return key share one path, so the test for a running wait holds for both.
    connect(btn_login_, &QPushButton::clicked, this, [this] { _attempt_login(); });
    connect(pin_entry_, &QLineEdit::returnPressed, this, [this] { _attempt_login(); });
    // The entry is the timer's context object: if the view is destroyed within the 100 ms, the
    // call is dropped.
    QTimer::singleShot(PIN_FOCUS_DELAY_MS, pin_entry_, [entry = pin_entry_] { entry->setFocus(); });

    // Created after the label, the entry and the button, since it works on them through the
    // pointer and the callback given here.
    countdown_ =
        new WaitCountdown(error_label_, [this](bool enabled) { set_input_enabled(enabled); });
    connect(countdown_, &WaitCountdown::finished, pin_entry_, [this] { pin_entry_->setFocus(); });
}

PinScreenView::~PinScreenView() {
    // Done before the base class deletes the child widgets, while pin_entry_ is still valid.
    wipe_entries({pin_entry_});
}

void PinScreenView::_attempt_login() {
    if (holding_off())
        return;
    // Whatever the answer, the entry is emptied: only wipeable memory holds the PIN.
    const SecretText pin = take_secret_text(*pin_entry_);
    // Locked before the signal: a receiver may answer during the emit and unlock the form, and
    // locking it afterwards would leave it shut. It also keeps a second Return or click from
    // sending another request. `pin` ends with this method, so a receiver must not keep the
    // reference.
    set_input_enabled(false);
    emit loginRequested(pin);
}

void PinScreenView::refuse_pin(std::function<int()> seconds_left) {
    hold_off(WRONG_PIN_MESSAGE, std::move(seconds_left));
}

void PinScreenView::show_check_failure(const std::exception_ptr& failure) {
    // The check itself failed (for instance the key derivation is not
    // available): the PIN was neither accepted nor refused.
    _show_error(QStringLiteral("No se pudo verificar el PIN: %1").arg(error_message(failure)));
}

// When start() returns false there is no countdown to unlock the form later, so _show_error does
// it at once; _attempt_login may have left it locked.
void PinScreenView::hold_off(const QString& reason, std::function<int()> seconds_left) {
    wipe_entry(*pin_entry_);
    if (!countdown_->start(reason, std::move(seconds_left)))
        _show_error(reason);
}

bool PinScreenView::holding_off() const {
    return countdown_->running();
}

void PinScreenView::set_input_enabled(bool enabled) {
    pin_entry_->setEnabled(enabled);
    btn_login_->setEnabled(enabled);
}

// The controls are enabled first, because Qt gives no keyboard focus to a disabled widget.
void PinScreenView::_show_error(const QString& message) {
    set_input_enabled(true);
    error_label_->setText(message);
    wipe_entry(*pin_entry_);
    pin_entry_->setFocus();
}

}  // namespace ferrolume
