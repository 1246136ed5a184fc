// The quitting signals arrive in the event loop as a Qt signal, not as the
// end of the process, and a file grown past the size limit is a failed
// write.
#include "platform/QuitSignals.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

class TestQuitSignals : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(QuitSignals::install()); }

    void eachSignalReachesTheLoop_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void eachSignalReachesTheLoop()
    {
        QFETCH(int, number);
        QuitSignals quitting;
        QSignalSpy received(&quitting, &QuitSignals::received);
        // Twice before the loop runs: both are told, in order.
        QCOMPARE(::raise(number), 0);
        QCOMPARE(::raise(SIGTERM), 0);
        QVERIFY(received.isEmpty());
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(received.at(0).at(0).toInt(), number);
        QCOMPARE(received.at(1).at(0).toInt(), int(SIGTERM));
    }

    void aFileOverTheSizeLimitIsAFailedWrite()
    {
        QTemporaryDir dir;
        rlimit old {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit limit = old;
        limit.rlim_cur = 10;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        const int fd = ::open(QFile::encodeName(dir.filePath(QStringLiteral("f"))).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        const char bytes[20] = {};
        QCOMPARE(::write(fd, bytes, 10), ssize_t(10));
        errno = 0;
        const ssize_t past = ::write(fd, bytes, 10);
        const int error = errno;
        ::close(fd);
        ::setrlimit(RLIMIT_FSIZE, &old);
        // Still here, and told why.
        QCOMPARE(past, ssize_t(-1));
        QCOMPARE(error, EFBIG);
    }

    // The display's connection closed from the far end, as at logout: a
    // write to it fails instead of ending the process.
    void aWriteToAClosedConnectionIsAFailedWrite()
    {
        int ends[2] = {-1, -1};
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        ::close(ends[1]);
        errno = 0;
        const ssize_t sent = ::write(ends[0], "x", 1);
        const int error = errno;
        ::close(ends[0]);
        QCOMPARE(sent, ssize_t(-1));
        QCOMPARE(error, EPIPE);
    }
};

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "tst_quitsignals.moc"
