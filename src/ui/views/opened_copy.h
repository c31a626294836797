#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>

#include "storage/models.h"
#include "utils/file_identity.h"

class QFileSystemWatcher;
class QTimer;

namespace ferrolume {

class OpenCopyFolder;
class VaultManager;

// One stored file decrypted into its private folder for another program,
// and watched: when the copy differs from what the vault last got from it,
// `changed` is sent. Destroying it shreds and removes the folder.
class OpenedCopy : public QObject {
    Q_OBJECT
  public:
    // How long the copy must stay still before it counts as changed:
    // programs save in several steps (write, rename, change the mode).
    static constexpr int SETTLE_MS = 250;

    OpenedCopy(VaultManager* vault, FileEntry entry, std::unique_ptr<OpenCopyFolder> folder,
               QObject* parent);
    ~OpenedCopy() override;

    VaultManager* vault() const { return vault_; }
    const FileEntry& entry() const { return entry_; }
    const std::filesystem::path& folder() const;
    // Empty until the copy has been written.
    const std::filesystem::path& file() const { return file_; }

    // The copy is written at `file`: what is there now is the stored content.
    void start_watching(const std::filesystem::path& file);
    // The copy's version now, to be handed to accept_saved once stored.
    std::optional<FileIdentity> current_version() const;
    // `version` of the copy is now stored as `entry`; later changes are
    // reported again.
    void accept_saved(const FileEntry& entry, const std::optional<FileIdentity>& version);

    // Shreds the copy and whatever else is in its folder; true when nothing is left.
    bool remove() noexcept;

  signals:
    void changed();

  private:
    void watch_paths();
    void check();

    VaultManager* vault_;
    FileEntry entry_;
    std::unique_ptr<OpenCopyFolder> folder_;
    std::filesystem::path file_;
    std::optional<FileIdentity> stored_version_;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* settle_ = nullptr;
};

}  // namespace ferrolume
