#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// How a second start of Tindelle reaches the one already running on the same
// data folder: the running one listens on a local socket named after that
// folder, and a later start hands it a small JSON message instead of running
// a second copy over the same files.
//
// The socket lives in the user's runtime folder (private to the user), is
// created readable by its owner only, and a connection from any other user is
// dropped unread. A message is one JSON object on one line, at most
// kMaxMessageBytes; the running side answers "ok" once it has acted on it.
class InstanceChannel : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxMessageBytes = 64 * 1024;

    explicit InstanceChannel(const QString& dataDirectory, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // The socket's path for a data folder: the same folder, however it is
    // written, gives the same path.
    static QString socketPath(const QString& dataDirectory);
    // Beside it, the lock that says which instance holds the folder: it
    // never needs the data folder itself to be writable.
    static QString lockPath(const QString& dataDirectory);

    // Starts listening. Only the instance that holds the folder's lock
    // calls it, so a socket left behind by one that crashed is replaced.
    bool listen();
    bool isListening() const;

    // The later start: sends `message` to the running instance and waits, at
    // most `timeoutMs` in all, for it to answer. A running instance that is
    // still starting gets until then to begin listening. False when nobody
    // answered.
    static bool handOver(const QString& dataDirectory, const QJsonObject& message, int timeoutMs);

    // Why a connection was dropped without a message, for tests.
    enum class Refusal { otherUser, tooLarge, notAnObject };

Q_SIGNALS:
    // A message from a later start; answered "ok" once the handlers return.
    void received(const QJsonObject& message);
    void refused(InstanceChannel::Refusal why);

private:
    // The user's runtime folder, a name made from the data folder, `suffix`.
    static QString runtimePath(const QString& dataDirectory, const QString& suffix);
    void accept();
    void readFrom(QLocalSocket* socket);

    QString m_path;
    QLocalServer* m_server;
};
