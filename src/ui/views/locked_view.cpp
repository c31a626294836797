#include "ui/views/locked_view.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <optional>

#include "crypto/exceptions.h"
#include "ui/components/elided_label.h"
#include "ui/components/error_message.h"
#include "ui/components/secret_entry.h"
#include "ui/components/tick_box.h"
#include "ui/theme.h"

namespace ferrolume {

namespace {

constexpr int WRAPPER_MARGIN = 20;
constexpr int CARD_WIDTH = 460;
constexpr int CARD_RADIUS = 16;
constexpr int CARD_INSET = 32;
constexpr int ICON_SIZE = 64;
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
    QString result = path;
    result.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    result.replace(QLatin1Char('\\'), QStringLiteral("\\\u200B"));
    return result;
}

// The message for the error line for what an unlock raised.
// InvalidPasswordError is tested first: it belongs to the family too.
QString failure_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const InvalidPasswordError&) {
        return QStringLiteral("Contraseña incorrecta. Por favor, verifica e intenta de nuevo.");
    } catch (const FerrolumeCryptoError& error) {
        return QStringLiteral("Error de integridad: ") + error_message(error);
    } catch (const std::exception& error) {
        return QStringLiteral("Error al desbloquear: ") + error_message(error);
    } catch (...) {
        return QStringLiteral("Error al desbloquear: error desconocido.");
    }
}

// The message for the error line, or nothing when the callback succeeded.
std::optional<QString> run_unlock(const LockedView::UnlockCallback& on_unlock,
                                  const SecretText& password) {
    try {
        on_unlock(password);
        return std::nullopt;
    } catch (...) {
        // No failure of the callback may leave the view (it would end the event loop).
        return failure_text(std::current_exception());
    }
}

}  // namespace

LockedView::LockedView(QWidget* master, const QString& vault_name, const QString& vault_path,
                       UnlockCallback on_unlock)
    : QFrame(master),
      vault_name(vault_name),
      vault_path(vault_path),
      on_unlock(std::move(on_unlock)) {
    _build();
    connect(pwd_entry, &QLineEdit::returnPressed, this, &LockedView::_attempt_unlock);
    connect(btn_unlock, &QPushButton::clicked, this, &LockedView::_attempt_unlock);
    connect(btn_show_pwd, &QCheckBox::toggled, this, [this](bool checked) {
        show_pwd_var = checked;
        _toggle_show_pwd();
    });
    // A view replaced within the delay (unlocked, or rebuilt in other
    // colours) is hidden while it waits for deletion: it must not take the
    // focus from its successor. A window not shown yet still gets it, for
    // when it appears.
    QTimer::singleShot(FOCUS_DELAY_MS, this, [this] {
        if (!isHidden())
            pwd_entry->setFocus();
    });
}

LockedView::~LockedView() {
    wipe_entries({pwd_entry});
}

void LockedView::_build() {
    setObjectName(QStringLiteral("locked_view"));
    setStyleSheet(QStringLiteral("#locked_view { background: transparent; border: none; }"));

    // The wrapper keeps the size of its content, centred whatever the window size.
    auto* centring = new QGridLayout(this);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("locked_card"));
    card->setStyleSheet(Theme::frame_style(card->objectName(), Theme::colours().card, CARD_RADIUS,
                                           1, Theme::colours().border));
    card->setFixedWidth(CARD_WIDTH);
    auto* wrapper = new QVBoxLayout();
    wrapper->setContentsMargins(WRAPPER_MARGIN, WRAPPER_MARGIN, WRAPPER_MARGIN, WRAPPER_MARGIN);
    wrapper->addWidget(card);
    centring->addLayout(wrapper, 0, 0, Qt::AlignCenter);

    auto* content = new QVBoxLayout(card);
    content->setContentsMargins(CARD_INSET, CARD_INSET, CARD_INSET, CARD_INSET);
    content->setSpacing(0);

    auto* circle = new QFrame(card);
    circle->setObjectName(QStringLiteral("lock_circle"));
    circle->setFixedSize(ICON_SIZE, ICON_SIZE);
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
        Theme::name_label(card, vault_name, Theme::font(20, true), Theme::colours().text_primary);
    name->setObjectName(QStringLiteral("lbl_vault_name"));
    name->setAlignment(Qt::AlignCenter);
    // The card's width, not the name's: a long name is elided in the middle.
    content->addWidget(name);
    content->addSpacing(4);

    QLabel* path = make_label(card, "lbl_vault_path", breakable_path(vault_path), Theme::font(11),
                              Theme::colours().text_muted);
    path->setWordWrap(true);
    path->setAlignment(Qt::AlignCenter);
    path->setFixedWidth(TEXT_WRAP);
    content->addWidget(path, 0, Qt::AlignHCenter);
    content->addSpacing(20);

    notice_label =
        make_label(card, "lbl_notice", QString(), Theme::font(11), Theme::colours().warning);
    notice_label->setWordWrap(true);
    notice_label->setAlignment(Qt::AlignCenter);
    notice_label->setFixedWidth(TEXT_WRAP);
    notice_label->hide();
    content->addWidget(notice_label, 0, Qt::AlignHCenter);

    QLabel* prompt =
        make_label(card, "lbl_prompt", QStringLiteral("Introduce la contraseña maestra:"),
                   Theme::font(12, true), Theme::colours().text_primary);
    prompt->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    content->addWidget(prompt);
    content->addSpacing(4);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    pwd_entry = Theme::text_entry(card, QStringLiteral("entry_password"),
                                  QStringLiteral("Contraseña del baúl..."), FIELD_HEIGHT,
                                  Theme::default_font(13), true,
                                  QStringLiteral("Contraseña maestra de %1").arg(vault_name));
    row->addWidget(pwd_entry, 1);
    btn_show_pwd = new TickBox(QStringLiteral("Ver"), card);
    btn_show_pwd->setObjectName(QStringLiteral("chk_show_pwd"));
    btn_show_pwd->setAccessibleName(QStringLiteral("Mostrar contraseña"));
    btn_show_pwd->setFixedWidth(SHOW_BOX_WIDTH);
    btn_show_pwd->setFont(Theme::default_font(11));
    btn_show_pwd->setStyleSheet(Theme::checkbox_style());
    btn_show_pwd->setCursor(Qt::PointingHandCursor);
    row->addWidget(btn_show_pwd);
    content->addLayout(row);
    content->addSpacing(8 + 4);

    error_label =
        make_label(card, "lbl_error", QString(), Theme::font(11), Theme::colours().danger);
    error_label->setWordWrap(true);
    error_label->setAlignment(Qt::AlignCenter);
    // An empty line keeps its height, so a message does not move the card.
    error_label->setMinimumHeight(error_label->fontMetrics().height());
    content->addWidget(error_label);
    content->addSpacing(8 + 4);

    btn_unlock = new QPushButton(UNLOCK_TEXT, card);
    btn_unlock->setObjectName(QStringLiteral("btn_unlock"));
    btn_unlock->setFont(Theme::font(13, true));
    btn_unlock->setFixedHeight(FIELD_HEIGHT);
    btn_unlock->setCursor(Qt::PointingHandCursor);
    btn_unlock->setStyleSheet(
        Theme::filled_button_style(Theme::colours().accent, Theme::colours().accent_hover));
    content->addWidget(btn_unlock);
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

void LockedView::_attempt_unlock() {
    // A callback that runs an event loop could deliver another Return meanwhile.
    if (!btn_unlock->isEnabled()) {
        return;
    }
    if (pwd_entry->text().isEmpty()) {
        show_error(QStringLiteral("Por favor, ingresa la contraseña."));
        return;
    }
    // The entry lets go of the password now: only wipeable memory holds it.
    SecretText password = take_secret_text(*pwd_entry);
    error_label->setText(QString());
    _set_busy(true);
    if (background_unlock_) {
        _unlock_in_background(std::move(password));
        return;
    }
    // Draw the busy state now: the callback blocks the event loop for a while.
    repaint();

    QPointer<LockedView> alive(this);
    const UnlockCallback callback = on_unlock;  // the view may die inside it
    const std::optional<QString> failure = run_unlock(callback, password);
    password.clear();
    if (!alive) {
        return;
    }
    if (failure) {
        show_error(*failure);
    }
    _set_busy(false);
}

void LockedView::set_background_unlock(BackgroundUnlock unlock) {
    background_unlock_ = std::move(unlock);
}

void LockedView::show_busy() {
    _set_busy(true);
}

bool LockedView::is_busy() const {
    return !btn_unlock->isEnabled();
}

void LockedView::_unlock_in_background(SecretText password) {
    QPointer<LockedView> alive(this);
    const BackgroundUnlock unlock = background_unlock_;  // the view may die before `done`
    unlock(std::move(password), [alive](std::exception_ptr failure) {
        if (!alive) {
            return;
        }
        if (failure) {
            alive->show_error(failure_text(failure));
        }
        alive->_set_busy(false);
    });
}

void LockedView::_toggle_show_pwd() {
    pwd_entry->setEchoMode(show_pwd_var ? QLineEdit::Normal : QLineEdit::Password);
}

void LockedView::show_notice(const QString& message) {
    notice_label->setText(message.isEmpty() ? QString() : QStringLiteral("⏳ ") + message);
    notice_label->setAccessibleName(notice_label->text());
    notice_label->setVisible(!message.isEmpty());
}

void LockedView::show_error(const QString& message) {
    error_label->setText(QStringLiteral("⚠ ") + message);
    wipe_entry(*pwd_entry);
    pwd_entry->setFocus();
}

void LockedView::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) {
        wipe_entry(*pwd_entry);
    }
    QFrame::hideEvent(event);
}

void LockedView::_set_busy(bool busy) {
    btn_unlock->setEnabled(!busy);
    btn_unlock->setText(busy ? BUSY_TEXT : UNLOCK_TEXT);
}

}  // namespace ferrolume
