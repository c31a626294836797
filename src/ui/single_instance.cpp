#include "ui/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <system_error>

namespace ferrolume {

namespace {

constexpr const char* LOCK_FILE_NAME = "ferrolume.lock";
constexpr const char* SOCKET_FILE_NAME = "ferrolume.sock";
constexpr const char* RAISE_MESSAGE = "raise\n";

QString to_qstring(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Unix: a socket file inside the user's own configuration folder, out of
// reach of other users (a name in /tmp could be taken first by anyone).
// Windows: a pipe name derived from the folder.
QString socket_name_for(const std::filesystem::path& config_dir) {
#if defined(_WIN32)
    const QByteArray digest =
        QCryptographicHash::hash(to_qstring(config_dir).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("ferrolume-") + QString::fromLatin1(digest.toHex().left(32));
#else
    return to_qstring(config_dir / SOCKET_FILE_NAME);
#endif
}

void ensure_private_folder(const std::filesystem::path& dir) {
    std::error_code ec;
    if (std::filesystem::create_directories(dir, ec) && !ec) {
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
    }
}

}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& config_dir, QObject* parent)
    : QObject(parent), server_name_(socket_name_for(config_dir)) {
    ensure_private_folder(config_dir);
    lock_ = std::make_unique<QLockFile>(to_qstring(config_dir / LOCK_FILE_NAME));
    // A crashed instance leaves its lock behind; QLockFile notices the dead
    // process, and this period only matters when that check is impossible.
    lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    if (server_ != nullptr)
        server_->close();
}

bool SingleInstance::try_become_primary() {
    if (!lock_->tryLock(0)) {
        // Only a lock held by a live instance means "already running"; a
        // folder where no lock can be made must not keep the program from starting.
        return lock_->error() != QLockFile::LockFailedError;
    }
    // Holding the lock, any socket left under our name is stale.
    QLocalServer::removeServer(server_name_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::_on_new_connection);
    // Without the socket this instance still runs alone; it just cannot be raised.
    (void)server_->listen(server_name_);
    return true;
}

bool SingleInstance::ask_primary_to_raise(int timeout_ms) {
    // The primary may still be starting: retry until the deadline.
    QDeadlineTimer deadline(timeout_ms);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(server_name_);
        if (socket.waitForConnected(static_cast<int>(qMax<qint64>(deadline.remainingTime(), 1)))) {
            socket.write(RAISE_MESSAGE);
            const bool written = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return written;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
}

void SingleInstance::_on_new_connection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QByteArray message = socket->readAll();
            if (message.startsWith("raise"))
                emit raise_requested();
        });
    }
}

}  // namespace ferrolume
