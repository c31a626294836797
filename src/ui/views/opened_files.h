#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "storage/models.h"

class QVBoxLayout;
class QWidget;

namespace ferrolume {

class JobRunner;
class OpenedCopy;
class OpenedFileNotice;
class VaultManager;

// The stored files opened in the desktop's programs, of every vault: each
// is decrypted (checked first, on a worker) into a private folder of the
// user's runtime folder, opened by the desktop, and watched; a change is
// offered for saving back into the vault as a notice in `notice_area`.
// Locking a vault must call close_all, which shreds its copies; whatever is
// still open goes when this object does.
class OpenedFiles : public QObject {
    Q_OBJECT
  public:
    OpenedFiles(QWidget* window, JobRunner* jobs);
    ~OpenedFiles() override;

    // Where the notices of changed copies appear; the owner puts it in its layout.
    QWidget* notice_area() const { return notice_area_; }

    // Decrypts `entry` of `vault` and opens it; over `parent` say why not
    // (then `export_instead` is offered where no private folder exists).
    void open(VaultManager* vault, const FileEntry& entry, QWidget* parent,
              const std::function<void()>& export_instead);

    int count(const VaultManager* vault) const;
    // Shreds and forgets every copy of `vault`.
    void close_all(const VaultManager* vault);
    void close_everything();

    // At start, on a thread of its own: removes the folders that a killed
    // run of the program left in the runtime folder.
    static void remove_abandoned_in_background();

  signals:
    void countChanged(const VaultManager* vault);
    // A save back changed the files of `vault`.
    void filesStored(const VaultManager* vault);

  private:
    OpenedCopy* find(const VaultManager* vault, const std::string& file_id) const;
    void decrypt_and_open(OpenedCopy* copy, QWidget* parent);
    void watch(OpenedCopy* copy);
    void save(OpenedCopy* copy, OpenedFileNotice* notice);
    void forget(OpenedCopy* copy);
    void tell(const QString& title, const QString& text, const QString& kind, QWidget* parent);

    QWidget* window_;
    JobRunner* jobs_;
    QWidget* notice_area_ = nullptr;
    QVBoxLayout* notices_ = nullptr;
    std::vector<QPointer<OpenedCopy>> copies_;
};

}  // namespace ferrolume
