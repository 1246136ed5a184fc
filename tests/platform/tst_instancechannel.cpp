// The hand-over between a second start and the running instance, both ends
// in this process: the later start runs on a thread of its own, as it would
// block a real second process.
#include "platform/InstanceChannel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <future>

#include <unistd.h>

Q_DECLARE_METATYPE(InstanceChannel::Refusal)

namespace {

using HandOver = InstanceChannel::HandOver;

// Runs `handOver` on another thread while this one serves the channel.
HandOver handOverAsync(const QString& folder, const QJsonObject& message, int timeoutMs, const QString& runtime = {})
{
    auto result = std::async(std::launch::async,
                             [=] { return InstanceChannel::handOver(folder, message, timeoutMs, runtime); });
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return result.get();
}

// Our own folder in a temporary folder `parent`.
QString ownFolder(const QString& parent)
{
    return parent + QStringLiteral("/tindelle-") + QString::number(geteuid());
}

} // namespace

class TestInstanceChannel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<InstanceChannel::Refusal>(); }

    void socketPathNamesTheFolder()
    {
        QTemporaryDir a;
        QTemporaryDir b;
        const QString path = InstanceChannel::socketPath(a.path());
        QCOMPARE(InstanceChannel::socketPath(a.path() + QStringLiteral("/./")), path);
        QVERIFY(InstanceChannel::socketPath(b.path()) != path);
        // Inside the user's own runtime folder, whatever the data folder's length.
        QVERIFY(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u'/'));
        QVERIFY(InstanceChannel::socketPath(a.path() + QString(300, u'x')).size() < 108);
    }

    // A folder that does not exist yet (its place blocked, or not made) is
    // named as it will be once it does, also when reached through a link:
    // a start before and a start after agree on the lock and the socket.
    void theSameFolderBeforeAndAfterItExists()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("real"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("link"))));
        const QString data = dir.filePath(QStringLiteral("link/Tindelle/data"));
        const QString lock = InstanceChannel::lockPath(data);
        const QString socket = InstanceChannel::socketPath(data);
        QVERIFY(lock.endsWith(QStringLiteral(".lock")));
        QCOMPARE(lock.chopped(5), socket.chopped(7));
        QVERIFY(QDir().mkpath(data));
        QCOMPARE(InstanceChannel::lockPath(data), lock);
        QCOMPARE(InstanceChannel::lockPath(dir.filePath(QStringLiteral("real/Tindelle/data"))), lock);
        QCOMPARE(InstanceChannel::socketPath(data), socket);
    }

    void messageArrivesAndIsAnswered()
    {
        QTemporaryDir data;
        InstanceChannel channel(data.path());
        QVERIFY(channel.listen());
        QSignalSpy received(&channel, &InstanceChannel::received);
        const QJsonObject message {{"open", true}, {"import", "/tmp/a.csv"}};
        QCOMPARE(handOverAsync(data.path(), message, 3000), HandOver::taken);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toJsonObject(), message);
        // Only the owner may reach the socket.
        QCOMPARE(QFile::permissions(InstanceChannel::socketPath(data.path())) & 0077, QFileDevice::Permissions());
    }

    void nobodyListeningFailsInTime()
    {
        QTemporaryDir data;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(handOverAsync(data.path(), {{"open", true}}, 400), HandOver::nobody);
        QVERIFY(timer.elapsed() < 3000);
    }

    // A start that waits for the lock holder to begin listening still gets through.
    void aLateListenerStillTakesTheMessage()
    {
        QTemporaryDir data;
        InstanceChannel channel(data.path());
        QSignalSpy received(&channel, &InstanceChannel::received);
        QTimer::singleShot(300, &channel, [&] { channel.listen(); });
        QCOMPARE(handOverAsync(data.path(), {{"open", false}}, 3000), HandOver::taken);
        QCOMPARE(received.size(), 1);
    }

    void aSocketLeftBehindIsReplaced()
    {
        QTemporaryDir data;
        const QString path = InstanceChannel::socketPath(data.path());
        {
            // A crashed run leaves its socket file.
            QLocalServer stale;
            stale.setSocketOptions(QLocalServer::UserAccessOption);
            QVERIFY(stale.listen(path));
            stale.close();
            QFile file(path);
            if (!file.exists()) {
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.close();
            }
        }
        InstanceChannel channel(data.path());
        QVERIFY(channel.listen());
        QCOMPARE(handOverAsync(data.path(), {}, 3000), HandOver::taken);
    }

    // Where the runtime folder can't take the lock (full, read-only, not
    // there), it goes to the next folder that can, a private one of the
    // user's in a temporary folder; a second start finds it held there and
    // hands over through the socket beside it. Where none can, nobody holds
    // the folder, and the start must know it.
    void theLockGoesWhereItCanBeWritten_data()
    {
        QTest::addColumn<QStringList>("folders"); // "blocked", "runtime", "own", "open", "link"
        QTest::addColumn<int>("taken"); // the folder of the lock; -1 for none
        QTest::newRow("runtime folder") << QStringList {"runtime", "own"} << 0;
        QTest::newRow("runtime folder unusable") << QStringList {"blocked", "own"} << 1;
        QTest::newRow("own folder open to others") << QStringList {"blocked", "open", "own"} << 2;
        QTest::newRow("a link in the own folder's place") << QStringList {"blocked", "link", "own"} << 2;
        QTest::newRow("nowhere") << QStringList {"blocked", "blocked"} << -1;
    }
    void theLockGoesWhereItCanBeWritten()
    {
        QFETCH(QStringList, folders);
        QFETCH(int, taken);
        QTemporaryDir dir, data;
        QVERIFY(QFile(dir.filePath("file")).open(QIODevice::WriteOnly));
        QStringList paths;
        for (qsizetype i = 0; i < folders.size(); ++i) {
            const QString parent = dir.filePath(QString::number(i));
            QVERIFY(QDir().mkpath(parent));
            const QString& kind = folders[i];
            if (kind == "blocked") {
                paths << dir.filePath("file/runtime");
            } else if (kind == "runtime") {
                QVERIFY(QDir().mkpath(parent + "/runtime"));
                QVERIFY(QFile::setPermissions(parent + "/runtime", QFileDevice::Permissions(0x7700)));
                paths << parent + "/runtime";
            } else {
                paths << ownFolder(parent);
                if (kind == "open") {
                    QVERIFY(QDir().mkpath(paths.last()));
                    QVERIFY(QFile::setPermissions(paths.last(), QFileDevice::Permissions(0x7777)));
                } else if (kind == "link") {
                    QVERIFY(QDir().mkpath(parent + "/elsewhere"));
                    QVERIFY(QFile::link(parent + "/elsewhere", paths.last()));
                }
            }
        }
        InstanceLock first(data.path(), paths);
        InstanceLock second(data.path(), paths);
        if (taken < 0) {
            QCOMPARE(first.state(), InstanceLock::State::unknown);
            QCOMPARE(second.state(), InstanceLock::State::unknown);
            return;
        }
        QCOMPARE(first.state(), InstanceLock::State::ours);
        QCOMPARE(first.folder(), paths[taken]);
        QCOMPARE(second.state(), InstanceLock::State::held);
        QCOMPARE(second.folder(), paths[taken]);
        // Only the user reaches the folder of the lock and the socket.
        QCOMPARE(QFileInfo(first.folder()).permissions() & 0x0077, QFileDevice::Permissions());
        InstanceChannel channel(data.path(), nullptr, first.folder());
        QVERIFY(channel.listen());
        QSignalSpy received(&channel, &InstanceChannel::received);
        QCOMPARE(handOverAsync(data.path(), {{"open", true}}, 3000, second.folder()), HandOver::taken);
        QCOMPARE(received.size(), 1);
    }

    // A run that took its lock elsewhere while the runtime folder was full
    // still holds the data folder once the runtime folder has room again.
    void aLockTakenElsewhereStillHolds()
    {
        QTemporaryDir dir, data;
        const QString runtime = dir.filePath("runtime");
        const QStringList folders {runtime, ownFolder(dir.path())};
        InstanceLock first(data.path(), folders);
        QCOMPARE(first.state(), InstanceLock::State::ours);
        QCOMPARE(first.folder(), folders[1]);
        QVERIFY(QDir().mkpath(runtime));
        InstanceLock second(data.path(), folders);
        QCOMPARE(second.state(), InstanceLock::State::held);
        QCOMPARE(second.folder(), folders[1]);
    }

    // The temporary folders come after the runtime folder.
    void theRuntimeFolderComesFirst()
    {
        const QStringList folders = InstanceChannel::runtimeFolders();
        QVERIFY(folders.size() >= 2);
        QCOMPARE(folders.first(), QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
        QVERIFY(folders.contains(ownFolder(QDir::tempPath())));
    }

    // A running instance too busy to answer in time: the start gives up and
    // reports failure, and the running one, once free, does nothing of it.
    // Either the request is carried out and reported, or neither.
    void aRequestGivenUpOnIsNotCarriedOut()
    {
        QTemporaryDir data;
        InstanceChannel channel(data.path());
        QVERIFY(channel.listen());
        QSignalSpy received(&channel, &InstanceChannel::received);
        auto result = std::async(std::launch::async, [&] {
            return InstanceChannel::handOver(data.path(), {{"open", true}}, 300);
        });
        // Busy: this thread takes no event until the start has given up.
        QCOMPARE(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        QCOMPARE(result.get(), HandOver::unanswered);
        QTest::qWait(500);
        QCOMPARE(received.size(), 0);
        // The next start is served as ever.
        QCOMPARE(handOverAsync(data.path(), {{"open", true}}, 3000), HandOver::taken);
        QCOMPARE(received.size(), 1);
    }

    // A run that is ending takes nothing, and says so to the starts that
    // find it holding the lock, so they wait for it instead of failing;
    // once the next run listens, the word is gone.
    void anEndingRunTakesNothing_data()
    {
        QTest::addColumn<bool>("signalFirst");
        QTest::newRow("quitting") << false;
        QTest::newRow("a quit waiting when the request comes") << true;
    }
    void anEndingRunTakesNothing()
    {
        QFETCH(bool, signalFirst);
        QTemporaryDir data;
        QLockFile lock(InstanceChannel::lockPath(data.path()));
        QVERIFY(lock.tryLock(0));
        InstanceChannel channel(data.path());
        QVERIFY(channel.listen());
        QSignalSpy received(&channel, &InstanceChannel::received);
        QVERIFY(!InstanceChannel::isEnding(data.path()));
        if (signalFirst)
            channel.setEndingSoon([] { return true; });
        else
            channel.stopTaking();
        const HandOver result = handOverAsync(data.path(), {{"open", true}}, 1000);
        QVERIFY(result == HandOver::refused || result == HandOver::nobody);
        QCOMPARE(received.size(), 0);
        QVERIFY(InstanceChannel::isEnding(data.path()));
        // Waiting for the end is cut short by whoever knows it is ending.
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(InstanceChannel::handOver(data.path(), {}, 20'000, {}, [] { return true; }), HandOver::nobody);
        QVERIFY(timer.elapsed() < 5000);

        // The lock passes on: the word was the ended run's only.
        lock.unlock();
        QVERIFY(!InstanceChannel::isEnding(data.path()));
        QVERIFY(lock.tryLock(0));
        InstanceChannel next(data.path());
        QVERIFY(next.listen());
        QVERIFY(!InstanceChannel::isEnding(data.path()));
    }

    void badMessagesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<InstanceChannel::Refusal>("why");
        QTest::newRow("not JSON") << QByteArray("open please\n") << InstanceChannel::Refusal::notAnObject;
        QTest::newRow("a list, not an object") << QByteArray("[1,2]\n") << InstanceChannel::Refusal::notAnObject;
        QTest::newRow("endless line") << QByteArray(InstanceChannel::kMaxMessageBytes + 10, 'x')
                                      << InstanceChannel::Refusal::tooLarge;
    }
    void badMessagesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(InstanceChannel::Refusal, why);
        QTemporaryDir data;
        InstanceChannel channel(data.path());
        QVERIFY(channel.listen());
        QSignalSpy received(&channel, &InstanceChannel::received);
        QSignalSpy refused(&channel, &InstanceChannel::refused);
        QLocalSocket socket;
        socket.connectToServer(InstanceChannel::socketPath(data.path()));
        QVERIFY(socket.waitForConnected(2000));
        socket.write(bytes);
        QTRY_COMPARE(refused.size(), 1);
        QCOMPARE(refused.first().first().value<InstanceChannel::Refusal>(), why);
        QCOMPARE(received.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "tst_instancechannel.moc"
