#include "platform/FileDates.h"
#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

bool isFifo(const QString& path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSafeFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The rename at the end of a write would put a plain file where a FIFO
    // (or a device, or a folder) was; a link leads to what it names.
    void writeReplacesOnlyRegularFiles_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to a FIFO") << "link to fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("link to a folder") << "link to folder";
    }

    void writeReplacesOnlyRegularFiles()
    {
        QFETCH(QString, setup);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target"));
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        const bool fifo = setup.endsWith(QLatin1String("fifo"));
        QVERIFY(fifo ? makeFifo(target) : QDir().mkdir(target));
        if (setup.startsWith(QLatin1String("link")))
            QVERIFY(QFile::link(target, path));
        const QString written = setup.startsWith(QLatin1String("link")) ? path : target;

        const SafeFile::WriteResult result = SafeFile::write(written, "{}");
        QVERIFY(!result);
        QCOMPARE(result.error, SafeFile::WriteError::notRegular);
        if (fifo)
            QVERIFY(isFifo(target));
        else
            QVERIFY(QFileInfo(target).isDir());
        if (setup.startsWith(QLatin1String("link")))
            QVERIFY(QFileInfo(path).isSymLink());
    }

    void writeThroughALinkToAFileWritesTheFile()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("real.json"));
        const QString link = dir.filePath(QStringLiteral("link.json"));
        QVERIFY(SafeFile::write(target, "old"));
        QVERIFY(QFile::link(target, link));
        QVERIFY(SafeFile::write(link, "new"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(contents(target), QByteArray("new"));
    }

    void writeOutcomes()
    {
        QTemporaryDir dir;
        const QString nested = dir.filePath(QStringLiteral("a/b/file.txt"));
        QCOMPARE(SafeFile::write(nested, "x", SafeFile::Folders::mustExist).error, SafeFile::WriteError::noFolder);
        QVERIFY(!QFileInfo::exists(nested));
        QCOMPARE(SafeFile::write(nested, "x").error, SafeFile::WriteError::none);
        QCOMPARE(contents(nested), QByteArray("x"));
        // A file standing where the folder should be.
        QCOMPARE(SafeFile::write(nested + QStringLiteral("/below"), "y").error, SafeFile::WriteError::noFolder);
    }

    void readRefusesWhatIsNotARegularFileAtOnce_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<SafeFile::ReadError>("error");
        QTest::newRow("FIFO without a writer") << "fifo" << SafeFile::ReadError::notRegular;
        QTest::newRow("link to a FIFO") << "link to fifo" << SafeFile::ReadError::notRegular;
        QTest::newRow("folder") << "folder" << SafeFile::ReadError::notRegular;
        QTest::newRow("missing") << "missing" << SafeFile::ReadError::missing;
        QTest::newRow("under a file") << "under a file" << SafeFile::ReadError::missing;
        QTest::newRow("link loop") << "loop" << SafeFile::ReadError::missing;
        QTest::newRow("larger than the cap") << "large" << SafeFile::ReadError::tooLarge;
    }

    void readRefusesWhatIsNotARegularFileAtOnce()
    {
        QFETCH(QString, setup);
        QFETCH(SafeFile::ReadError, error);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("file"));
        if (setup == QLatin1String("fifo")) {
            QVERIFY(makeFifo(path));
        } else if (setup == QLatin1String("link to fifo")) {
            QVERIFY(makeFifo(dir.filePath(QStringLiteral("fifo"))));
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("fifo")), path));
        } else if (setup == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
        } else if (setup == QLatin1String("under a file")) {
            QVERIFY(SafeFile::write(path, "x"));
            path += QStringLiteral("/below");
        } else if (setup == QLatin1String("loop")) {
            QVERIFY(QFile::link(path, path));
        } else if (setup == QLatin1String("large")) {
            QVERIFY(SafeFile::write(path, QByteArray(11, 'x')));
        }
        // A FIFO opened for reading the ordinary way would wait here for ever.
        const SafeFile::ReadResult result = SafeFile::read(path, 10);
        QVERIFY(!result);
        QCOMPARE(result.error, error);
    }

    void readsUpToTheCap()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("file"));
        QVERIFY(SafeFile::write(path, QByteArray(10, 'x')));
        const SafeFile::ReadResult result = SafeFile::read(path, 10);
        QVERIFY(result);
        QCOMPARE(*result, QByteArray(10, 'x'));
        QVERIFY(SafeFile::write(path, {}));
        QVERIFY(SafeFile::read(path, 10));
        QCOMPARE(SafeFile::read(path, 10, true).error, SafeFile::ReadError::empty);
    }

    // Every save replaces the file; its creation date must stay the first one.
    void creationDateSurvivesRewrites()
    {
        // On the checkout's file system, which keeps user attributes (a
        // temporary folder on an older tmpfs would not).
        QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/safefile-XXXXXX"));
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("doc.json"));
        QVERIFY(SafeFile::write(path, "1"));
        const QDateTime first = creationDate(path);
        QVERIFY(first.isValid() && first != distantPast());
        QThread::msleep(30);
        QVERIFY(SafeFile::write(path, "2"));
        QThread::msleep(30);
        QVERIFY(SafeFile::write(path, "3"));
        QCOMPARE(creationDate(path), first);
        QVERIFY(modificationDate(path) > first.addMSecs(50));
        QCOMPARE(contents(path), QByteArray("3"));

        // A file made by someone else has no date of ours: its birth time
        // counts, and the first rewrite keeps that.
        const QString foreign = dir.filePath(QStringLiteral("foreign.json"));
        {
            QFile file(foreign);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("a");
        }
        QVERIFY(::getxattr(QFile::encodeName(foreign).constData(), "user.tindelle.created", nullptr, 0) < 0);
        const QDateTime birth = QFileInfo(foreign).birthTime();
        QCOMPARE(creationDate(foreign), birth.isValid() ? birth : distantPast());
        QThread::msleep(30);
        QVERIFY(SafeFile::write(foreign, "b"));
        if (birth.isValid())
            QCOMPARE(creationDate(foreign), birth);
    }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
