/*
 * Shows the password card of a locked vault and passes on what is typed, without checking it.
 * Return or the button leads to one attempt, which takes the password out of the field, marks the
 * view busy and emits it; the receiver must answer through finish_unlock, which shows a failure
 * and ends the busy state. The unlock button's enabled flag is the only record of being busy. The
 * field is wiped on an error, on an explicit hide and on destruction.
 */
#include "ui/views/locked_view.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "crypto/exceptions.h"
#include "ui/components/elided_label.h"
#include "ui/components/error_message.h"
#include "ui/components/secret_entry.h"
#include "ui/components/themed_widgets.h"
#include "ui/components/tick_box.h"
#include "ui/theme.h"

namespace ferrolume {

namespace {

constexpr int WRAPPER_MARGIN = 20;
constexpr int CARD_WIDTH = 460;
constexpr int LOCKED_CARD_RADIUS = 16;
constexpr int CARD_INSET = 32;
constexpr int ICON_SIZE = 64;
// The card leaves 460 - 2 * 32 = 396 pixels between its insets, so text fixed at 380 fits.
constexpr int TEXT_WRAP = 380;
constexpr int FIELD_HEIGHT = 40;
constexpr int SHOW_BOX_WIDTH = 50;
constexpr int FOCUS_DELAY_MS = 100;

const QString UNLOCK_TEXT = QStringLiteral("🔓 Desbloquear Baúl");
const QString BUSY_TEXT = QStringLiteral("Verificando...");

QLabel* make_label(QWidget* parent, const char* name, const QString& text, const QFont& font,
                   const char* colour) {
    QLabel* label = Theme::plain_label(parent, text, font, colour);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Lets a long folder path wrap after its separators: label wrapping breaks
// lines only where a break is allowed, and a path has no blanks.
QString breakable_path(const QString& path) {
    // A zero-width space after each separator allows a break without showing: "/a/b" grows from 4
    // characters to 6. The result is for display only, as it no longer names the folder.
    QString result = path;
    result.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    result.replace(QLatin1Char('\\'), QStringLiteral("\\\u200B"));
    return result;
}

// The message for the error line for what an unlock raised.
// InvalidPasswordError is tested first: it belongs to the family too.
QString unlock_failure_text(const std::exception_ptr& failure) {
    // A stored exception can be told apart only by throwing it again. The pointer must not be
    // null, which finish_unlock checks before calling.
    try {
        std::rethrow_exception(failure);
    } catch (const InvalidPasswordError&) {
        return QStringLiteral("Contraseña incorrecta. Por favor, verifica e intenta de nuevo.");
    } catch (const FerrolumeCryptoError& error) {
        // Any other error of the crypto family is reported as an integrity problem, not as a wrong
        // password.
        return QStringLiteral("Error de integridad: ") + error_message(error);
    } catch (const std::exception& error) {
        return QStringLiteral("Error al desbloquear: ") + error_message(error);
    } catch (...) {
        // Something thrown that is not a std::exception carries no text to show.
        return QStringLiteral("Error al desbloquear: error desconocido.");
    }
}

// The message for the error line, or nothing when the callback succeeded.
}  // namespace

LockedView::LockedView(QWidget* master, QString vault_name, QString vault_path)
    : QFrame(master), vault_name_(std::move(vault_name)), vault_path_(std::move(vault_path)) {
    // Creates the widgets, so it has to run before the connections below use their pointers.
    _build();
    connect(pwd_entry_, &QLineEdit::returnPressed, this, &LockedView::_attempt_unlock);
    connect(btn_unlock_, &QPushButton::clicked, this, &LockedView::_attempt_unlock);
    connect(btn_show_pwd_, &QCheckBox::toggled, this, [this](bool checked) {
        pwd_entry_->setEchoMode(checked ? QLineEdit::Normal : QLineEdit::Password);
    });
    // A view replaced within the delay (unlocked, or rebuilt in other
    // colours) is hidden while it waits for deletion: it must not take the
    // focus from its successor. A window not shown yet still gets it, for
    // when it appears.
    QTimer::singleShot(FOCUS_DELAY_MS, this, [this] {
        // With `this` as context the timer is dropped if the view is destroyed first. isHidden
        // reports an explicit hide, whereas a test for visibility would also fail in a window not
        // shown yet.
        if (!isHidden())
            pwd_entry_->setFocus();
    });
}

// Covers a view destroyed without being hidden first. The field still exists here, because child
// widgets are deleted later, by the base class destructor.
LockedView::~LockedView() {
    wipe_entries({pwd_entry_});
}

// Lays the card out from top to bottom and fills the member pointers the other methods rely on.
// Theme colours are read once, here, so a change of colours needs a new view.
void LockedView::_build() {
    setObjectName(QStringLiteral("locked_view"));
    setStyleSheet(QStringLiteral("#locked_view { background: transparent; border: none; }"));

    // The wrapper keeps the size of its content, centred whatever the window size.
    auto* centring = new QGridLayout(this);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("locked_card"));
    // The style is built with the frame's object name, so the name has to be set first.
    card->setStyleSheet(Theme::frame_style(card->objectName(), Theme::colours().card,
                                           LOCKED_CARD_RADIUS, 1, Theme::colours().border));
    card->setFixedWidth(CARD_WIDTH);
    auto* wrapper = new QVBoxLayout();
    wrapper->setContentsMargins(WRAPPER_MARGIN, WRAPPER_MARGIN, WRAPPER_MARGIN, WRAPPER_MARGIN);
    wrapper->addWidget(card);
    centring->addLayout(wrapper, 0, 0, Qt::AlignCenter);

    auto* content = new QVBoxLayout(card);
    content->setContentsMargins(CARD_INSET, CARD_INSET, CARD_INSET, CARD_INSET);
    // Gaps come from explicit spacers instead. A hidden label takes no room, but the spacers
    // around it stay.
    content->setSpacing(0);

    auto* circle = new QFrame(card);
    circle->setObjectName(QStringLiteral("lock_circle"));
    circle->setFixedSize(ICON_SIZE, ICON_SIZE);
    // A radius of half the side, 32 of 64, turns the square into a circle.
    circle->setStyleSheet(
        Theme::frame_style(circle->objectName(), Theme::colours().card_hover, ICON_SIZE / 2));
    auto* circle_layout = new QVBoxLayout(circle);
    circle_layout->setContentsMargins(0, 0, 0, 0);
    QLabel* lock = make_label(circle, "lbl_lock_icon", QStringLiteral("🔒"), Theme::default_font(30),
                              Theme::colours().text_primary);
    lock->setAlignment(Qt::AlignCenter);
    circle_layout->addWidget(lock);
    content->addWidget(circle, 0, Qt::AlignHCenter);
    content->addSpacing(16);

    QLabel* name =
        Theme::name_label(card, vault_name_, Theme::font(20, true), Theme::colours().text_primary);
    name->setObjectName(QStringLiteral("lbl_vault_name"));
    name->setAlignment(Qt::AlignCenter);
    // The card's width, not the name's: a long name is elided in the middle.
    content->addWidget(name);
    content->addSpacing(4);

    QLabel* path = make_label(card, "lbl_vault_path", breakable_path(vault_path_), Theme::font(11),
                              Theme::colours().text_muted);
    path->setWordWrap(true);
    path->setAlignment(Qt::AlignCenter);
    // Added with an alignment, the label would not stretch to the card, so its width is fixed.
    path->setFixedWidth(TEXT_WRAP);
    content->addWidget(path, 0, Qt::AlignHCenter);
    reason_label_ = make_label(card, "lbl_lock_reason", QString(), Theme::font(11, true),
                               Theme::colours().text_muted);
    reason_label_->setAlignment(Qt::AlignCenter);
    // The gap above belongs to the label, so it disappears with it when there is no reason to
    // show.
    reason_label_->setContentsMargins(0, 8, 0, 0);
    reason_label_->hide();
    content->addWidget(reason_label_, 0, Qt::AlignHCenter);
    content->addSpacing(20);

    notice_label_ =
        make_label(card, "lbl_notice", QString(), Theme::font(11), Theme::colours().warning);
    notice_label_->setWordWrap(true);
    notice_label_->setAlignment(Qt::AlignCenter);
    notice_label_->setFixedWidth(TEXT_WRAP);
    // Hidden until show_notice gets a text, so an unused notice takes no height.
    notice_label_->hide();
    content->addWidget(notice_label_, 0, Qt::AlignHCenter);

    QLabel* prompt =
        make_label(card, "lbl_prompt", QStringLiteral("Introduce la contraseña maestra:"),
                   Theme::font(12, true), Theme::colours().text_primary);
    prompt->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    content->addWidget(prompt);
    content->addSpacing(4);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    pwd_entry_ = Theme::text_entry(card, QStringLiteral("entry_password"),
                                   QStringLiteral("Contraseña del baúl..."), FIELD_HEIGHT,
                                   Theme::default_font(13), true,
                                   QStringLiteral("Contraseña maestra de %1").arg(vault_name_));
    row->addWidget(pwd_entry_, 1);
    btn_show_pwd_ = new TickBox(QStringLiteral("Ver"), card);
    btn_show_pwd_->setObjectName(QStringLiteral("chk_show_pwd"));
    btn_show_pwd_->setAccessibleName(QStringLiteral("Mostrar contraseña"));
    btn_show_pwd_->setFixedWidth(SHOW_BOX_WIDTH);
    btn_show_pwd_->setFont(Theme::default_font(11));
    btn_show_pwd_->setStyleSheet(Theme::checkbox_style());
    btn_show_pwd_->setCursor(Qt::PointingHandCursor);
    row->addWidget(btn_show_pwd_);
    content->addLayout(row);
    content->addSpacing(8 + 4);

    error_label_ =
        make_label(card, "lbl_error", QString(), Theme::font(11), Theme::colours().danger);
    error_label_->setWordWrap(true);
    error_label_->setAlignment(Qt::AlignCenter);
    // An empty line keeps its height, so a message does not move the card.
    error_label_->setMinimumHeight(error_label_->fontMetrics().height());
    // Unlike the notice and the reason, this label is never hidden, only emptied.
    content->addWidget(error_label_);
    content->addSpacing(8 + 4);

    btn_unlock_ = new QPushButton(UNLOCK_TEXT, card);
    btn_unlock_->setObjectName(QStringLiteral("btn_unlock"));
    btn_unlock_->setFont(Theme::font(13, true));
    btn_unlock_->setFixedHeight(FIELD_HEIGHT);
    btn_unlock_->setCursor(Qt::PointingHandCursor);
    btn_unlock_->setStyleSheet(
        Theme::filled_button_style(Theme::colours().accent, Theme::colours().accent_hover));
    content->addWidget(btn_unlock_);
    content->addSpacing(16);

    QLabel* note =
        make_label(card, "lbl_security_note",
                   QStringLiteral("🛡 Cifrado AES-256-GCM + Argon2id.\nTus archivos están "
                                  "protegidos contra accesos no autorizados."),
                   Theme::font(10), Theme::colours().text_muted);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    content->addWidget(note);
}

// Starts one attempt from the button or the Return key; the outcome arrives later through
// finish_unlock.
void LockedView::_attempt_unlock() {
    // Return in the field gets here even while the button is disabled, so this test stops a second
    // attempt during a running one.
    if (!btn_unlock_->isEnabled()) {
        return;
    }
    // An empty field is turned down here, before the view goes busy, and no request is sent.
    if (pwd_entry_->text().isEmpty()) {
        show_error(QStringLiteral("Por favor, ingresa la contraseña."));
        return;
    }
    // Passing the signal on copies only the shared pointer, so receivers share one secret instead
    // of each holding its own.
    auto password = std::make_shared<SecretText>(take_secret_text(*pwd_entry_));
    error_label_->setText(QString());
    // Busy must be set before the signal: a directly connected receiver may call finish_unlock
    // before emit returns, and setting it afterwards would leave the view busy for good.
    _set_busy(true);
    emit unlockRequested(std::move(password));
}

// A null `failure` means success: no message is shown and only the busy state ends. Moving on to
// another view is left to the caller.
void LockedView::finish_unlock(const std::exception_ptr& failure) {
    if (failure) {
        show_error(unlock_failure_text(failure));
    }
    _set_busy(false);
}

// Puts the view in the busy state without an attempt of its own; finish_unlock ends it, with a
// null pointer if there is nothing to report.
void LockedView::show_busy() {
    _set_busy(true);
}

bool LockedView::is_busy() const {
    return !btn_unlock_->isEnabled();
}

// An empty message clears and hides the label, so the hourglass never stands alone. The accessible
// name is set again each time to follow the text.
void LockedView::show_notice(const QString& message) {
    notice_label_->setText(message.isEmpty() ? QString() : QStringLiteral("⏳ ") + message);
    notice_label_->setAccessibleName(notice_label_->text());
    notice_label_->setVisible(!message.isEmpty());
}

void LockedView::show_lock_reason(const QString& reason) {
    reason_label_->setText(reason);
    reason_label_->setVisible(!reason.isEmpty());
}

// The warning sign is added even to an empty message, so clearing the line is done on error_label_
// itself. Wiping the field means the password must be typed again, and the focus is put there for
// it. The busy state is left as it is.
void LockedView::show_error(const QString& message) {
    error_label_->setText(QStringLiteral("⚠ ") + message);
    wipe_entry(*pwd_entry_);
    pwd_entry_->setFocus();
}

void LockedView::hideEvent(QHideEvent* event) {
    // A spontaneous event comes from the window system, as when the window is minimised, and keeps
    // a half-typed password. A hide made by the program wipes it.
    if (!event->spontaneous()) {
        wipe_entry(*pwd_entry_);
    }
    QFrame::hideEvent(event);
}

// Only the button changes; the password field stays editable while an attempt runs.
void LockedView::_set_busy(bool busy) {
    btn_unlock_->setEnabled(!busy);
    btn_unlock_->setText(busy ? BUSY_TEXT : UNLOCK_TEXT);
}

}  // namespace ferrolume
