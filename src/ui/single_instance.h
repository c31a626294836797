#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>

class QLocalServer;

namespace ferrolume {

// One running Ferrolume per configuration folder (per user, since the folder
// lives in the user's home): two instances would write the same config.json
// concurrently. A lock file in the configuration folder decides which process
// is the primary one; a local socket beside it lets a later start ask the
// primary to bring its window to the front.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    explicit SingleInstance(const std::filesystem::path& config_dir, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock and starts listening; false only when another instance
    // holds the lock (true, unguarded, when no lock can be made at all).
    bool try_become_primary();

    // From a secondary start: asks the primary to raise its window. False when
    // the primary could not be reached.
    bool ask_primary_to_raise(int timeout_ms = 2000);

    const QString& server_name() const noexcept { return server_name_; }

  signals:
    // Another start asked for the window.
    void raise_requested();

  private:
    void _on_new_connection();

    QString server_name_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

}  // namespace ferrolume
