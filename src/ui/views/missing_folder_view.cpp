/*
 * Builds the warning shown when a vault's folder is gone and turns its two buttons into signals.
 * The constructor stacks message, hint and button row between two stretches, so the block stays
 * vertically centred. Searching opens the folder chooser and reports only a real answer, while
 * removing is reported from the event loop once the click is over. The view keeps neither the name
 * nor the path: both go into the message text and are not needed again.
 */
#include "ui/views/missing_folder_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "ui/components/choosers.h"
#include "ui/theme.h"

namespace ferrolume {

MissingFolderView::MissingFolderView(QWidget* master, const QString& vault_name,
                                     const QString& vault_path)
    : QWidget(master) {
    setObjectName(QStringLiteral("missing_folder_view"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 0, 24, 0);
    outer->addStretch(1);

    // The two-argument arg() fills both places in one pass, so a vault named "50%2" is shown as it
    // is and the path lands only in the second place.
    auto* message = Theme::plain_label(
        this,
        QStringLiteral("⚠ La carpeta del baúl '%1' no fue encontrada en disco:\n%2")
            .arg(vault_name, vault_path),
        Theme::font(12), Theme::colours().danger);
    message->setObjectName(QStringLiteral("lbl_workspace_missing"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setContentsMargins(0, 8, 0, 8);
    // Full width: a wrapped label placed by alignment gets its one-line
    // height and its lines are cut off.
    outer->addWidget(message);

    auto* hint = Theme::plain_label(
        this,
        QStringLiteral("Si moviste la carpeta, búscala en su nuevo lugar; si ya no la usas, "
                       "quítala de la lista (no se borra nada del disco)."),
        Theme::font(11), Theme::colours().text_muted);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    outer->addWidget(hint);
    outer->addSpacing(16);

    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    row->addStretch(1);
    auto* browse = new QPushButton(QStringLiteral("Buscar carpeta…"), this);
    browse->setObjectName(QStringLiteral("btn_find_folder"));
    browse->setFont(Theme::font(12, true));
    browse->setFixedHeight(36);
    browse->setCursor(Qt::PointingHandCursor);
    browse->setStyleSheet(
        Theme::filled_button_style(Theme::colours().accent, Theme::colours().accent_hover));
    connect(browse, &QPushButton::clicked, this, [this] { _on_browse(); });
    row->addWidget(browse);
    auto* remove = new QPushButton(QStringLiteral("Quitar de la lista"), this);
    remove->setObjectName(QStringLiteral("btn_remove_entry"));
    remove->setFont(Theme::font(12));
    remove->setFixedHeight(36);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setStyleSheet(
        Theme::outline_button_style(Theme::colours().border, Theme::colours().card));
    // Removing replaces this view; the click finishes first.
    connect(remove, &QPushButton::clicked, this,
            [this] { QTimer::singleShot(0, this, [this] { emit removeRequested(); }); });
    row->addWidget(remove);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
}

// A cancelled chooser gives no value, and an empty string counts the same: nothing is emitted and
// the view stays as it was. Whether the chosen folder really holds the vault is not checked here;
// folderChosen passes it on as picked.
void MissingFolderView::_on_browse() {
    const std::optional<QString> folder = choose_folder(
        ChooserPurpose::vault_folder, this, QStringLiteral("Buscar la Carpeta del Baúl"));
    if (folder.has_value() && !folder->isEmpty())
        emit folderChosen(*folder);
}

}  // namespace ferrolume
