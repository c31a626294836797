#pragma once

#include <QString>
#include <QWidget>

namespace ferrolume {

// The workspace of a registered vault whose folder is not on disk: the
// warning with the name and the last known folder, "Buscar carpeta…" to point
// the entry at the folder's new place, and "Quitar de la lista". It decides
// nothing: the chosen folder and the removal are reported through its signals.
class MissingFolderView : public QWidget {
    Q_OBJECT
  public:
    MissingFolderView(QWidget* master, const QString& vault_name, const QString& vault_path);

  signals:
    // "Buscar carpeta…" answered with a folder.
    void folderChosen(const QString& folder);
    void removeRequested();

  private:
    void _on_browse();
};

}  // namespace ferrolume
