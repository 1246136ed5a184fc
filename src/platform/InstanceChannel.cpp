#include "platform/InstanceChannel.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <optional>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kTaking = QByteArrayLiteral("taking\n");
const QByteArray kGo = QByteArrayLiteral("go\n");
// A later start that connects and then says nothing is not waited for long.
constexpr int kQuietClientMs = 5000;
// A later start answers "taking" at once; it waits at most its own limit,
// so past this one it has gone (or hangs), and nothing is done.
constexpr int kGoWaitMs = 10'000;

// The user id of the process at the other end of a connected local socket.
std::optional<uid_t> peerUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

// The name of our own folder in a temporary folder: one per user.
QString ownFolder(const QString& parent)
{
    return QDir::cleanPath(parent) + QStringLiteral("/tindelle-") + QString::number(geteuid());
}

} // namespace

InstanceChannel::InstanceChannel(const QString& dataDirectory, QObject* parent, const QString& folder)
    : QObject(parent)
    , m_path(socketPath(dataDirectory, folder))
    , m_endingPath(runtimePath(dataDirectory, folder, QStringLiteral(".ending")))
    , m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
}

InstanceChannel::~InstanceChannel() = default;

QStringList InstanceChannel::runtimeFolders()
{
    QStringList folders;
    if (const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation); !runtime.isEmpty())
        folders << QDir::cleanPath(runtime);
    for (const QString& temporary : {QDir::tempPath(), QStringLiteral("/tmp")}) {
        if (const QString own = ownFolder(temporary); !temporary.isEmpty() && !folders.contains(own))
            folders << own;
    }
    return folders;
}

bool InstanceChannel::prepareFolder(const QString& folder)
{
    // The system's runtime folder is checked by Qt, which made it if need be.
    if (folder != ownFolder(QFileInfo(folder).path()))
        return QFileInfo(folder).isDir();
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // In a folder every user may write to: someone else may have made it,
    // or put a link in its place, before us.
    struct stat status = {};
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid()
           && (status.st_mode & 077) == 0;
}

QString InstanceChannel::socketPath(const QString& dataDirectory, const QString& folder)
{
    return runtimePath(dataDirectory, folder, QStringLiteral(".socket"));
}

QString InstanceChannel::lockPath(const QString& dataDirectory, const QString& folder)
{
    return runtimePath(dataDirectory, folder, QStringLiteral(".lock"));
}

QString InstanceChannel::runtimePath(const QString& dataDirectory, const QString& place, const QString& suffix)
{
    // The same folder gives the same name before and after it exists: the
    // nearest part of the path that exists is resolved, the rest appended.
    QString folder = QDir::cleanPath(QFileInfo(dataDirectory).absoluteFilePath());
    QString rest;
    while (true) {
        if (const QString real = QFileInfo(folder).canonicalFilePath(); !real.isEmpty()) {
            folder = QDir::cleanPath(real + rest);
            break;
        }
        const qsizetype slash = folder.lastIndexOf(u'/');
        if (slash <= 0)
            break;
        rest.prepend(folder.mid(slash));
        folder.truncate(slash);
    }
    // Hashed: a folder's path may be longer than a socket's name may be.
    const QByteArray hash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    QString runtime = place;
    if (runtime.isEmpty())
        runtime = runtimeFolders().value(0, QDir::tempPath());
    return runtime + QStringLiteral("/tindelle-") + QString::fromLatin1(hash) + suffix;
}

bool InstanceChannel::listen()
{
    if (m_server->isListening())
        return true;
    if (!m_taking)
        return false;
    // Left by the run before, which ended.
    QFile::remove(m_endingPath);
    if (m_server->listen(m_path))
        return true;
    // Only the holder of the folder's lock listens, so a socket already
    // there was left by a run that ended without removing it.
    if (m_server->serverError() != QAbstractSocket::AddressInUseError)
        return false;
    QLocalServer::removeServer(m_path);
    return m_server->listen(m_path);
}

bool InstanceChannel::isListening() const
{
    return m_server->isListening();
}

void InstanceChannel::stopTaking()
{
    if (!m_taking)
        return;
    m_taking = false;
    // Said before the socket goes: a later start that finds no socket
    // already finds the marker.
    if (m_server->isListening()) {
        QFile marker(m_endingPath);
        if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
            marker.write(QByteArray::number(QCoreApplication::applicationPid()));
    }
    // Connections waiting to be accepted are reset with the socket, and the
    // accepted ones not yet answered are dropped: their starts wait for the
    // end instead.
    m_server->close();
    for (QLocalSocket* socket : m_server->findChildren<QLocalSocket*>()) {
        socket->abort();
        socket->deleteLater();
    }
}

bool InstanceChannel::isEnding(const QString& dataDirectory, const QString& folder)
{
    QFile marker(runtimePath(dataDirectory, folder, QStringLiteral(".ending")));
    if (!marker.open(QIODevice::ReadOnly))
        return false;
    bool number = false;
    const qint64 pid = marker.read(32).trimmed().toLongLong(&number);
    if (!number || pid <= 0)
        return false;
    // The instance that said so still holds the lock: a marker left by a
    // run that crashed says nothing of the one holding it now.
    QLockFile lock(lockPath(dataDirectory, folder));
    qint64 holder = 0;
    QString host, application;
    return lock.getLockInfo(&holder, &host, &application) && holder == pid
           && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

void InstanceChannel::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!m_taking) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (peerUser(socket->socketDescriptor()) != getuid()) {
            Q_EMIT refused(Refusal::otherUser);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        QTimer::singleShot(kQuietClientMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        readFrom(socket);
    }
}

void InstanceChannel::readFrom(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxMessageBytes) {
            Q_EMIT refused(Refusal::tooLarge);
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    const QByteArray line = socket->readLine(kMaxMessageBytes + 1);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed(), &error);
    if (line.size() > kMaxMessageBytes || error.error != QJsonParseError::NoError || !document.isObject()) {
        Q_EMIT refused(line.size() > kMaxMessageBytes ? Refusal::tooLarge : Refusal::notAnObject);
        socket->abort();
        socket->deleteLater();
        return;
    }
    // One message per connection: nothing more is read from it.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    // A run about to quit takes nothing: the start that asked runs itself
    // once this one has ended.
    if (m_endingSoon && m_endingSoon()) {
        stopTaking();
        return;
    }
    // Whether the start that sent it still waits: it answers "taking" with
    // "go" at once, or has closed the connection because it gave up (it
    // then reports failure, so nothing may be done). Waited for here, as it
    // comes within moments, so nothing else happens in between.
    socket->write(kTaking);
    socket->flush();
    QByteArray go;
    QDeadlineTimer deadline(kGoWaitMs);
    while (!go.contains('\n') && socket->state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
        if (!socket->bytesAvailable() && !socket->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        go += socket->read(kGo.size() - go.size());
    }
    if (go.size() < kGo.size() && socket->bytesAvailable())
        go += socket->read(kGo.size() - go.size());
    if (go != kGo) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    Q_EMIT received(document.object());
    socket->disconnectFromServer();
}

InstanceChannel::HandOver InstanceChannel::handOver(const QString& dataDirectory, const QJsonObject& message,
                                                    int timeoutMs, const QString& folder,
                                                    const std::function<bool()>& giveUp)
{
    const QString path = socketPath(dataDirectory, folder);
    const QByteArray payload = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
    if (payload.size() > kMaxMessageBytes)
        return HandOver::nobody;
    QDeadlineTimer deadline(timeoutMs);
    const auto remaining = [&deadline] { return int(std::max<qint64>(1, deadline.remainingTime())); };
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(remaining())) {
            // Still starting (it holds the lock but does not listen yet),
            // or gone.
            if (giveUp && giveUp())
                return HandOver::nobody;
            QThread::msleep(100);
            continue;
        }
        socket.write(payload);
        if (!socket.waitForBytesWritten(remaining()))
            return socket.state() == QLocalSocket::ConnectedState ? HandOver::unanswered : HandOver::refused;
        QByteArray answer;
        while (!answer.contains('\n') && !deadline.hasExpired() && socket.state() == QLocalSocket::ConnectedState) {
            if (!socket.bytesAvailable() && !socket.waitForReadyRead(remaining()))
                break;
            answer += socket.read(kTaking.size() - answer.size());
        }
        if (answer.size() < kTaking.size() && socket.bytesAvailable())
            answer += socket.read(kTaking.size() - answer.size());
        if (answer != kTaking) {
            // Closed without an answer: the running instance is ending (or
            // refused the message). Still connected: it is busy, and this
            // start gives up; the running one then does nothing.
            const bool open = socket.state() == QLocalSocket::ConnectedState;
            socket.abort();
            return open ? HandOver::unanswered : HandOver::refused;
        }
        // From here the request is the running instance's.
        socket.write(kGo);
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
        return HandOver::taken;
    }
    return HandOver::nobody;
}

InstanceLock::InstanceLock(const QString& dataDirectory, const QStringList& folders)
{
    for (const QString& folder : folders) {
        // A folder not there yet holds no one's lock; it is made only to
        // take ours.
        if ((m_state == State::ours && !QFileInfo(folder).isDir()) || !InstanceChannel::prepareFolder(folder))
            continue;
        auto lock = std::make_unique<QLockFile>(InstanceChannel::lockPath(dataDirectory, folder));
        if (lock->tryLock(0)) {
            // Ours already: this one only had to be free.
            if (m_state != State::ours) {
                m_state = State::ours;
                m_folder = folder;
                m_lock = std::move(lock);
            }
            continue;
        }
        if (lock->error() == QLockFile::LockFailedError) {
            m_state = State::held;
            m_folder = folder;
            m_lock.reset();
            return;
        }
    }
}

InstanceLock::~InstanceLock() = default;
