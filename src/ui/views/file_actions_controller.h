#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <string>

#include "storage/models.h"
#include "ui/components/preview_dialog.h"

class QWidget;

namespace ferrolume {

class VaultFileList;
class VaultManager;
class VaultOperationsController;

// What is done with one stored file of an unlocked vault without taking it
// out: the preview, decrypted into memory only; a new name; new content from
// another file; its SHA-256 copied. Questions are asked on the window's
// thread over `view`; the work runs as a job of the vault through
// `operations`, so it waits for (and holds off) the vault's other work.
class FileActionsController : public QObject {
    Q_OBJECT
  public:
    FileActionsController(QWidget* view, VaultManager* vault_manager,
                          VaultOperationsController* operations, const VaultFileList* files);

    // Opens the preview on the file, or shows the file in the open one.
    void preview(const std::string& file_id);
    void rename(const std::string& file_id);
    void replace_content(const std::string& file_id);
    void copy_sha256(const std::string& file_id);

    // The open preview, or null.
    PreviewDialog* preview_dialog() const { return preview_; }

  signals:
    // Files changed under the same ids (renamed) or in their place
    // (replaced): the list is to be read again, keeping the user's place.
    void filesChangedInPlace();
    // The preview's "Abrir con…".
    void openWithRequested(const std::string& file_id);

  private:
    std::optional<FileEntry> listed_entry(const std::string& file_id) const;
    void load_into_preview(const FileEntry& entry);
    void step_preview(int step);
    void store_name(const FileEntry& entry, const std::string& name);
    void store_content(const FileEntry& entry, const QString& source);
    void show(const QString& title, const QString& text, const QString& kind);

    QWidget* view_;
    VaultManager* vault_manager_;
    VaultOperationsController* operations_;
    const VaultFileList* files_;
    QPointer<PreviewDialog> preview_;
};

}  // namespace ferrolume
