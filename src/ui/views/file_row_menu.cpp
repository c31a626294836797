/*
 * Builds the menu of a file row, where each entry's trigger is wired straight to one of the menu's
 * signals, and no file is stored.
 */
#include "ui/views/file_row_menu.h"

#include <QAction>
#include <QKeySequence>

namespace ferrolume {

FileRowMenu::FileRowMenu(QWidget* parent) : QMenu(parent) {
    setObjectName(QStringLiteral("file_row_menu"));
    setAccessibleName(QStringLiteral("Acciones del archivo"));
    // Closing deletes the menu, so it must be created with new and not used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    add_entry(QStringLiteral("action_preview"), QStringLiteral("Vista previa"),
              QKeySequence(Qt::Key_Return), &FileRowMenu::previewChosen);
    // An empty key sequence leaves the entry without a shortcut.
    add_entry(QStringLiteral("action_open_with"), QStringLiteral("Abrir con…"), {},
              &FileRowMenu::openWithChosen);
    add_entry(QStringLiteral("action_extract"), QStringLiteral("Extraer…"),
              QKeySequence(Qt::CTRL | Qt::Key_E), &FileRowMenu::extractChosen);
    add_entry(QStringLiteral("action_rename"), QStringLiteral("Renombrar"),
              QKeySequence(Qt::Key_F2), &FileRowMenu::renameChosen);
    add_entry(QStringLiteral("action_replace"), QStringLiteral("Reemplazar contenido…"), {},
              &FileRowMenu::replaceChosen);
    add_entry(QStringLiteral("action_copy_sha256"), QStringLiteral("Copiar SHA-256"), {},
              &FileRowMenu::copySha256Chosen);
    // Sets the destructive entry apart from the others.
    addSeparator();
    add_entry(QStringLiteral("action_delete"), QStringLiteral("Borrar"),
              QKeySequence(Qt::Key_Delete), &FileRowMenu::deleteChosen);
}

void FileRowMenu::add_entry(const QString& object_name, const QString& text,
                            const QKeySequence& shortcut, void (FileRowMenu::*chosen)()) {
    auto* action = addAction(text);
    action->setObjectName(object_name);
    // A screen reader announces a menu entry by its text; the shortcut is
    // only shown, since the list binds the keys itself.
    action->setShortcut(shortcut);
    // Limits the key to the menu itself, so it does not compete with the list's own binding.
    action->setShortcutContext(Qt::WidgetShortcut);
    // Some platforms hide shortcuts in context menus unless asked to show them.
    action->setShortcutVisibleInContextMenu(true);
    connect(action, &QAction::triggered, this, chosen);
}

}  // namespace ferrolume
