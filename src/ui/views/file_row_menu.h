#pragma once

#include <QMenu>

namespace ferrolume {

// The menu of a row of the file list (right-click, the Menu key or
// Shift+F10): what can be done with that file. It only reports the choice;
// which file it was opened for is the opener's to remember, and a receiver
// that reloads the list or opens a dialog connects queued, so that the menu
// has closed first. It deletes itself when closed. The shortcuts
// shown beside the entries are those the list itself answers to.
class FileRowMenu : public QMenu {
    Q_OBJECT
  public:
    explicit FileRowMenu(QWidget* parent);

  signals:
    void previewChosen();
    void openWithChosen();
    void extractChosen();
    void renameChosen();
    void replaceChosen();
    void copySha256Chosen();
    void deleteChosen();

  private:
    void add_entry(const QString& object_name, const QString& text, const QKeySequence& shortcut,
                   void (FileRowMenu::*chosen)());
};

}  // namespace ferrolume
