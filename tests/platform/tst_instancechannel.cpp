// The hand-over between a second start and the running instance, both ends
// in this process: the later start runs on a thread of its own, as it would
// block a real second process.
#include "platform/InstanceChannel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <future>

Q_DECLARE_METATYPE(InstanceChannel::Refusal)

namespace {

// Runs `handOver` on another thread while this one serves the channel.
bool handOverAsync(const QString& folder, const QJsonObject& message, int timeoutMs)
{
    auto result = std::async(std::launch::async, [=] { return InstanceChannel::handOver(folder, message, timeoutMs); });
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return result.get();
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
        QVERIFY(handOverAsync(data.path(), message, 3000));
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
        QVERIFY(!handOverAsync(data.path(), {{"open", true}}, 400));
        QVERIFY(timer.elapsed() < 3000);
    }

    // A start that waits for the lock holder to begin listening still gets through.
    void aLateListenerStillTakesTheMessage()
    {
        QTemporaryDir data;
        InstanceChannel channel(data.path());
        QSignalSpy received(&channel, &InstanceChannel::received);
        QTimer::singleShot(300, &channel, [&] { channel.listen(); });
        QVERIFY(handOverAsync(data.path(), {{"open", false}}, 3000));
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
        QVERIFY(handOverAsync(data.path(), {}, 3000));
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
