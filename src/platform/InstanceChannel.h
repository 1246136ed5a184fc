#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// How a second start of Tindelle reaches the one already running on the same
// data folder: the running one listens on a local socket named after that
// folder, and a later start hands it a small JSON message instead of running
// a second copy over the same files.
//
// The socket lives in the user's runtime folder (private to the user), is
// created readable by its owner only, and a connection from any other user is
// dropped unread. A message is one JSON object on one line, at most
// kMaxMessageBytes. A request is carried out once or not at all: the running
// side answers "taking", the later start answers "go" only while it still
// waits (and then reports success), and the running side acts only on that
// "go"; a later start that gave up meanwhile has closed the connection, and
// nothing happens. A run that is ending takes no more requests: it closes
// its socket and says so beside its lock, and a later start waits for it to
// end and then runs itself.
class InstanceChannel : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxMessageBytes = 64 * 1024;

    // Listens in `folder`, one of runtimeFolders() (empty: the first).
    explicit InstanceChannel(const QString& dataDirectory, QObject* parent = nullptr, const QString& folder = {});
    ~InstanceChannel() override;

    // Where the lock and the socket may live, in the order tried: the
    // user's runtime folder, then a folder of the user's own, private to
    // them, in the temporary folder (and in /tmp when that is another), for
    // when the runtime folder can't be written (full, read-only).
    static QStringList runtimeFolders();
    // `folder` made ready for the lock: a runtime folder as the system gave
    // it; one of our own made (mode 700) when missing. False when it is not
    // a folder of this user's that only they can reach (another user's, a
    // link, open to others): nothing of ours goes there.
    static bool prepareFolder(const QString& folder);

    // The socket's path for a data folder: the same folder, however it is
    // written, gives the same path. In `folder` (empty: the first of
    // runtimeFolders()).
    static QString socketPath(const QString& dataDirectory, const QString& folder = {});
    // Beside it, the lock that says which instance holds the folder: it
    // never needs the data folder itself to be writable.
    static QString lockPath(const QString& dataDirectory, const QString& folder = {});

    // Starts listening. Only the instance that holds the folder's lock
    // calls it, so a socket left behind by one that crashed is replaced.
    // A marker left by a run that ended is removed.
    bool listen();
    bool isListening() const;
    // The run is ending: no request is taken from here on. The socket is
    // closed, connections not yet answered are dropped, and a marker beside
    // the lock tells later starts to wait for the end.
    void stopTaking();
    // Asked before each request is taken: true when the run is about to
    // end (a quit is on its way), and the channel stops taking first.
    void setEndingSoon(std::function<bool()> check) { m_endingSoon = std::move(check); }

    enum class HandOver {
        taken,      // the running instance took the request and carries it out
        unanswered, // it did not answer in time: nothing is done
        refused,    // it is ending and took nothing
        nobody,     // nobody listened
    };
    // The later start: sends `message` to the running instance and waits, at
    // most `timeoutMs` in all, for it to answer. A running instance that is
    // still starting gets until then to begin listening, unless `giveUp`
    // says to stop waiting for it.
    static HandOver handOver(const QString& dataDirectory, const QJsonObject& message, int timeoutMs,
                             const QString& folder = {}, const std::function<bool()>& giveUp = {});
    // The instance holding the lock in `folder` is ending (it said so, and
    // it still runs).
    static bool isEnding(const QString& dataDirectory, const QString& folder = {});

    // Why a connection was dropped without a message, for tests.
    enum class Refusal { otherUser, tooLarge, notAnObject };

Q_SIGNALS:
    // A message from a later start; answered "ok" once the handlers return.
    void received(const QJsonObject& message);
    void refused(InstanceChannel::Refusal why);

private:
    // `place` (empty: the first runtime folder), a name made from the data
    // folder, `suffix`.
    static QString runtimePath(const QString& dataDirectory, const QString& place, const QString& suffix);
    void accept();
    void readFrom(QLocalSocket* socket);

    QString m_path;
    QString m_endingPath;
    QLocalServer* m_server;
    std::function<bool()> m_endingSoon;
    bool m_taking = true;
};

// The lock that says which instance holds a data folder, taken in the first
// of the runtime folders where a lock can be written. A lock found held in
// any of them means another instance holds the folder: one that started
// while the runtime folder was full keeps its lock elsewhere.
class InstanceLock
{
public:
    enum class State {
        ours,
        held, // by another instance, listening in folder()
        unknown, // no folder takes a lock
    };

    explicit InstanceLock(const QString& dataDirectory,
                          const QStringList& folders = InstanceChannel::runtimeFolders());
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return m_state; }
    // Where the lock was taken or found held, and where the socket is;
    // empty when unknown.
    const QString& folder() const { return m_folder; }

private:
    State m_state = State::unknown;
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
};
