/*
 * Builds a card with two columns, the vault's details on the left and its action buttons on the
 * right, and connects each button straight to a signal of the card. Helper methods build the rows
 * and hand back layouts that belong to no widget until the constructor adds them. The
 * constructor's order matters: the title label must exist before title_row places it. Afterwards
 * the show methods only change the labels made here, so the card keeps no other copy of what it
 * displays.
 */
#include "ui/views/vault_header_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/components/elided_label.h"
#include "ui/components/themed_widgets.h"
#include "ui/components/vault_dialog_parts.h"
#include "ui/theme.h"

namespace ferrolume {

VaultHeaderCard::VaultHeaderCard(QWidget* parent, const QString& vault_name) : QFrame(parent) {
    // Set before the style sheet, because frame_style is given this name; the other way round it
    // would get an empty one.
    setObjectName(QStringLiteral("header_card"));
    setStyleSheet(Theme::frame_style(objectName(), Theme::colours().card, 12));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(0);

    auto* info = new QVBoxLayout();
    info->setSpacing(4);
    lbl_title_ =
        Theme::name_label(this, vault_name, Theme::font(18, true), Theme::colours().text_primary);
    lbl_title_->setObjectName(QStringLiteral("lbl_title"));
    info->addLayout(title_row());

    // This label and the next have no parent yet; the card adopts them when the info column is
    // added to its row.
    lbl_stats_ = Theme::plain_label(nullptr, QStringLiteral("Cargando estadísticas..."),
                                    Theme::font(11), Theme::colours().text_muted);
    lbl_stats_->setObjectName(QStringLiteral("lbl_stats"));
    lbl_stats_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    info->addWidget(lbl_stats_);
    // Plaintext is out while files are open elsewhere: the user sees how much.
    lbl_opened_ =
        Theme::plain_label(nullptr, QString(), Theme::font(11, true), Theme::colours().warning);
    lbl_opened_->setObjectName(QStringLiteral("lbl_opened_files"));
    lbl_opened_->hide();
    info->addWidget(lbl_opened_);
    info->addLayout(folder_row());
    // The stretch of 1 gives all spare width to the details, while the buttons keep the width they
    // need.
    row->addLayout(info, 1);
    row->addLayout(actions_column());
}

void VaultHeaderCard::show_name(const QString& vault_name) {
    lbl_title_->set_full_text(vault_name);
}

void VaultHeaderCard::show_stats(const QString& stats) {
    lbl_stats_->setText(stats);
}

// The text is set for zero too, giving "0 archivos abiertos", but the label is then hidden, so it
// is not seen. A count of 1 takes the singular and 3 gives "3 archivos abiertos".
void VaultHeaderCard::show_opened_count(int count) {
    lbl_opened_->setText(count == 1 ? QStringLiteral("1 archivo abierto")
                                    : QStringLiteral("%1 archivos abiertos").arg(count));
    lbl_opened_->setVisible(count > 0);
}

void VaultHeaderCard::show_folder(const QString& folder) {
    lbl_folder_->set_full_text(folder);
}

// Also creates lbl_folder_, so it has to run before show_folder is called; the label stays empty
// until then.
QLayout* VaultHeaderCard::folder_row() {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    lbl_folder_ = Theme::name_label(this, QString(), Theme::font(10), Theme::colours().text_muted);
    lbl_folder_->setObjectName(QStringLiteral("lbl_vault_folder"));
    // The path gives way before the button does.
    row->addWidget(lbl_folder_, 1);
    auto* open =
        action_button(QStringLiteral("📂 Abrir carpeta"), QStringLiteral("btn_open_vault_folder"),
                      QStringLiteral("Abrir la carpeta del baúl en el gestor de archivos"));
    open->setFont(Theme::font(10));
    open->setFixedHeight(24);
    // A signal is connected to a signal: the checked flag that clicked carries is dropped, as
    // openFolderRequested takes no argument.
    connect(open, &QPushButton::clicked, this, &VaultHeaderCard::openFolderRequested);
    row->addWidget(open, 0, Qt::AlignVCenter);
    return row;
}

// Needs lbl_title_ to be set already, as it only places that label and does not create it.
QLayout* VaultHeaderCard::title_row() {
    auto* title_row = new QHBoxLayout();
    title_row->setSpacing(10);
    // The name gives way before the badge does: the badge keeps its whole text.
    title_row->addWidget(lbl_title_, 0);
    auto* rename = action_button(QStringLiteral("✏"), QStringLiteral("btn_rename_vault"),
                                 QStringLiteral("Renombrar el baúl"));
    rename->setFixedSize(30, 30);
    // The outline buttons' side padding would leave the pencil a few pixels
    // of this square and cut it.
    rename->setStyleSheet(rename->styleSheet() +
                          QStringLiteral(" QPushButton, QPushButton:focus { padding: 0px; }"));
    connect(rename, &QPushButton::clicked, this, &VaultHeaderCard::renameRequested);
    title_row->addWidget(rename, 0, Qt::AlignVCenter);

    auto* badge = new QLabel(QStringLiteral("🔓 DESBLOQUEADO"));
    badge->setObjectName(QStringLiteral("unlocked_badge"));
    badge->setFont(Theme::font(10, true));
    badge->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; "
                                        "border-radius: 6px; padding: 2px 8px; }")
                             .arg(QString::fromLatin1(Theme::colours().badge_fill),
                                  QString::fromLatin1(Theme::colours().badge_text)));
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    title_row->addWidget(badge, 0, Qt::AlignVCenter);
    // Takes up the spare width at the end, so the pencil and the badge stay next to a short name
    // instead of drifting to the right.
    title_row->addStretch(1);
    return title_row;
}

// Set up by hand because action_button uses one string for both tooltip and accessible name; here
// the tooltip explains the check and the accessible name stays short.
QPushButton* VaultHeaderCard::check_button() {
    auto* check = new QPushButton(QStringLiteral("🩺 Verificar baúl"), this);
    check->setObjectName(QStringLiteral("btn_check_health"));
    check->setToolTip(
        QStringLiteral("Comprobar la integridad de todos los archivos y buscar huérfanos"));
    check->setAccessibleName(QStringLiteral("Verificar baúl"));
    check->setFont(Theme::font(11));
    check->setFixedHeight(28);
    check->setCursor(Qt::PointingHandCursor);
    check->setStyleSheet(
        Theme::outline_button_style(Theme::colours().border, Theme::colours().card_hover));
    connect(check, &QPushButton::clicked, this, &VaultHeaderCard::checkRequested);
    return check;
}

QPushButton* VaultHeaderCard::lock_button() {
    auto* lock = new QPushButton(QStringLiteral("🔒 Bloquear Baúl"), this);
    lock->setObjectName(QStringLiteral("btn_lock"));
    // The Ctrl+L is only text: this method sets no shortcut, so if the key changes, this line must
    // change with it.
    lock->setToolTip(QStringLiteral("Bloquear este baúl (Ctrl+L)"));
    lock->setAccessibleName(QStringLiteral("Bloquear este baúl"));
    lock->setFont(Theme::font(12, true));
    lock->setFixedSize(130, 36);
    lock->setCursor(Qt::PointingHandCursor);
    lock->setStyleSheet(
        Theme::filled_button_style(Theme::colours().danger, Theme::colours().danger_hover));
    connect(lock, &QPushButton::clicked, this, &VaultHeaderCard::lockRequested);
    return lock;
}

// Beside the vault's name, not in its row: the name keeps its room at the
// smallest window. The password action sits under the lock.
QLayout* VaultHeaderCard::actions_column() {
    // Created in this order so that Tab reaches them as before: check, lock,
    // password, whatever order they are laid out in.
    QPushButton* check = check_button();
    QPushButton* lock = lock_button();
    auto* actions = new QVBoxLayout();
    actions->setSpacing(6);
    actions->addWidget(lock, 0, Qt::AlignRight);
    auto* change_password =
        action_button(QStringLiteral("🔑 Cambiar contraseña"), QStringLiteral("btn_change_password"),
                      QStringLiteral("Cambiar la contraseña maestra"));
    change_password->setFont(Theme::font(11));
    change_password->setFixedHeight(28);
    connect(change_password, &QPushButton::clicked, this,
            &VaultHeaderCard::changePasswordRequested);
    actions->addWidget(change_password, 0, Qt::AlignRight);
    // Added last although it was created first, which puts it at the bottom of the column, under
    // the password button.
    actions->addWidget(check, 0, Qt::AlignRight);
    return actions;
}

// Parents the button at once, so the card owns it even before a layout takes it in. The accessible
// name matters most for the rename button, whose text is a lone pencil sign that tells a screen
// reader's user little.
QPushButton* VaultHeaderCard::action_button(const QString& text, const QString& object_name,
                                            const QString& accessible_name) {
    auto* button = make_outline_button(text, object_name);
    button->setParent(this);
    button->setToolTip(accessible_name);
    button->setAccessibleName(accessible_name);
    return button;
}

}  // namespace ferrolume
