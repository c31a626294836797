#include "ui/views/opened_copy.h"

#include <QFileSystemWatcher>
#include <QTimer>
#include <utility>

#include "storage/open_copy_folder.h"
#include "ui/path_text.h"

namespace ferrolume {

OpenedCopy::OpenedCopy(VaultManager* vault, FileEntry entry, std::unique_ptr<OpenCopyFolder> folder,
                       QObject* parent)
    : QObject(parent), vault_(vault), entry_(std::move(entry)), folder_(std::move(folder)) {
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(SETTLE_MS);
    connect(settle_, &QTimer::timeout, this, &OpenedCopy::check);
}

OpenedCopy::~OpenedCopy() {
    (void)remove();
}

const std::filesystem::path& OpenedCopy::folder() const {
    return folder_->path();
}

void OpenedCopy::start_watching(const std::filesystem::path& file) {
    file_ = file;
    stored_version_ = current_version();
    watcher_ = new QFileSystemWatcher(this);
    // Many programs save by writing a new file and renaming it over the old
    // one: the file's own watch ends with its inode, the folder's does not.
    connect(watcher_, &QFileSystemWatcher::fileChanged, settle_, qOverload<>(&QTimer::start));
    connect(watcher_, &QFileSystemWatcher::directoryChanged, settle_, qOverload<>(&QTimer::start));
    watch_paths();
}

void OpenedCopy::watch_paths() {
    if (watcher_ == nullptr)
        return;
    const QString folder_path = to_path_text(folder());
    const QString file_path = to_path_text(file_);
    if (!watcher_->directories().contains(folder_path))
        watcher_->addPath(folder_path);
    if (!watcher_->files().contains(file_path) && current_version())
        watcher_->addPath(file_path);
}

std::optional<FileIdentity> OpenedCopy::current_version() const {
    if (file_.empty())
        return std::nullopt;
    return regular_file_identity(file_);
}

void OpenedCopy::accept_saved(const FileEntry& entry, const std::optional<FileIdentity>& version) {
    entry_ = entry;
    stored_version_ = version;
    // Written again while it was being stored: that is a change of its own.
    check();
}

void OpenedCopy::check() {
    watch_paths();
    const std::optional<FileIdentity> now = current_version();
    // Gone (half-way through a save by rename) is no change yet: the
    // folder's watch sees the new file arrive.
    if (now && now != stored_version_)
        emit changed();
}

bool OpenedCopy::remove() noexcept {
    if (watcher_ != nullptr) {
        delete watcher_;
        watcher_ = nullptr;
    }
    settle_->stop();
    return folder_ ? folder_->remove() : true;
}

}  // namespace ferrolume
