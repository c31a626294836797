#include "ui/views/vault_change_watcher.h"

#include <QFileInfo>
#include <utility>

namespace ferrolume {

VaultChangeWatcher::VaultChangeWatcher(const QString& folder, QStringList files, QObject* parent)
    : QObject(parent), files_(std::move(files)) {
    watcher_.addPath(folder);
    _watch_files_again();
    settle_.setSingleShot(true);
    settle_.setInterval(SETTLE_INTERVAL_MS);
    connect(&settle_, &QTimer::timeout, this, [this] { _settled(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { _on_event(); });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { _on_event(); });
}

void VaultChangeWatcher::_on_event() {
    // Not restarted by later events: a writer that never pauses (a long
    // batch of additions) is still followed, once per interval.
    if (!settle_.isActive()) {
        settle_.start();
    }
}

void VaultChangeWatcher::_settled() {
    _watch_files_again();
    emit changed();
}

// A watch follows the file it was set on, not its name; after a rename into
// place the name holds another file, so every watch is set afresh.
void VaultChangeWatcher::_watch_files_again() {
    if (!watcher_.files().isEmpty()) {
        watcher_.removePaths(watcher_.files());
    }
    for (const QString& file : files_) {
        if (QFileInfo::exists(file)) {
            watcher_.addPath(file);
        }
    }
}

}  // namespace ferrolume
