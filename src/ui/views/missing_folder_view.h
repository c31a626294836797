#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace ferrolume {

// The workspace of a registered vault whose folder is not on disk: the
// warning with the name and the last known folder, "Buscar carpeta…" to point
// the entry at the folder's new place, and "Quitar de la lista". It decides
// nothing: the chosen folder and the removal go to the callbacks.
class MissingFolderView : public QWidget {
    Q_OBJECT
  public:
    MissingFolderView(QWidget* master, const QString& vault_name, const QString& vault_path,
                      std::function<void(const QString& folder)> on_folder_chosen,
                      std::function<void()> on_remove);

    void _on_browse();

  private:
    std::function<void(const QString&)> on_folder_chosen_;
    std::function<void()> on_remove_;
};

}  // namespace ferrolume
