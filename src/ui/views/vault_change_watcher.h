#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace ferrolume {

// Tells when files of a vault folder may have been changed by another
// program (the command-line tool, a second window, a sync client).
//
// The folder itself is watched, which catches a file renamed into place (how
// every writer saves); each of `files` is watched too, which catches a writer
// that rewrites a file in place. A file replaced by a rename is a new file
// that an old watch does not follow, so the files are watched afresh once
// things settle. Bursts of events (a temporary file written, then renamed) end in a
// single `changed` signal at most every SETTLE_INTERVAL_MS. The signal only says
// "look again": it also comes for this program's own saves.
class VaultChangeWatcher : public QObject {
    Q_OBJECT
  public:
    static constexpr int SETTLE_INTERVAL_MS = 250;

    VaultChangeWatcher(const QString& folder, QStringList files, QObject* parent = nullptr);

  signals:
    void changed();

  private:
    void _on_event();
    void _settled();
    void _watch_files_again();

    QStringList files_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
};

}  // namespace ferrolume
