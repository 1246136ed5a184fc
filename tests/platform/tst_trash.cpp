/*
 * Moves real files into Trash folders made under a temporary folder, then reads back files/ and
 * info/ to see what landed there. moveInto is given its Trash and a callback that runs between
 * writing the info and moving the file, which lets a test look at, or break, that moment.
 * moveToTrash picks the Trash itself from XDG_DATA_HOME and the disk of the file, so the tests
 * that use it set that variable first and, for a second disk, replace the disk lookup.
 */
#include "platform/Trash.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <optional>
#include <unistd.h>

Q_DECLARE_METATYPE(Trash::Result)

namespace {

// Gives empty bytes for a file that can't be opened, so a missing file and an empty one look
// alike; comparing with non-empty bytes also proves that the file is there.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestTrash : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The home Trash: the info is on disk, whole and synced, while the file
    // is still where it was; then the file moves in under the info's name.
    void infoIsWrittenBeforeTheFileMoves()
    {
        QTemporaryDir dir;
        // moveToTrash further down finds its Trash through this variable. It stays set for the
        // whole process, so a test that relies on it sets its own value.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        const QString path = dir.filePath(QStringLiteral("a b%c.json"));
        QVERIFY(writeFile(path, "{}"));
        const QString trash = dir.filePath(QStringLiteral("data/Trash"));

        QByteArray infoSeen;
        bool fileStillThere = false;
        // The callback copies the info while the document is still in place. What it records is
        // checked after the move, since a failed check inside it would leave only the callback.
        const Trash::Result result =
            Trash::moveInto(path, trash, QFile::encodeName(path), [&](const QString& infoPath) {
                infoSeen = contents(infoPath);
                fileStillThere =
                    QFileInfo::exists(path) && !QFileInfo::exists(trash + QStringLiteral("/files/a b%c.json"));
            });
        QVERIFY(result);
        QVERIFY(fileStillThere);
        // The Path is percent-encoded with its slashes kept: the space becomes %20 and the percent
        // sign %25, so "a b%c.json" reads "a%20b%25c.json".
        const QByteArray encoded = QFile::encodeName(dir.path()).toPercentEncoding("/") + "/a%20b%25c.json";
        const QByteArray head = "[Trash Info]\nPath=" + encoded + "\nDeletionDate=";
        QVERIFY2(infoSeen.startsWith(head), infoSeen.constData());
        QVERIFY(infoSeen.endsWith('\n'));
        // An = in the path would be encoded, so what follows the last = is the date, less the
        // newline that trimmed() takes off.
        const QDateTime deleted = QDateTime::fromString(QString::fromLatin1(infoSeen.split('=').last().trimmed()),
                                                        QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
        QVERIFY(deleted.isValid());
        QVERIFY(qAbs(deleted.secsTo(QDateTime::currentDateTime())) < 60);

        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(contents(trash + QStringLiteral("/files/a b%c.json")), QByteArray("{}"));
        QCOMPARE(contents(trash + QStringLiteral("/info/a b%c.json.trashinfo")), infoSeen);

        // The same through the everyday call, into $XDG_DATA_HOME/Trash,
        // under the next free name: nothing in the Trash is ever replaced.
        QVERIFY(writeFile(path, "second"));
        QVERIFY(Trash::moveToTrash(path));
        QCOMPARE(contents(trash + QStringLiteral("/files/a b%c.json")), QByteArray("{}"));
        QCOMPARE(contents(trash + QStringLiteral("/files/a b%c.2.json")), QByteArray("second"));
        QVERIFY(QFileInfo::exists(trash + QStringLiteral("/info/a b%c.2.json.trashinfo")));
    }

    // Whatever stops a move, it stops at once and leaves the file where it
    // was and no info behind.
    void failureKeepsTheFileAndLeavesNoInfo_data()
    {
        // The obstacle is a key that the test body compares to decide what to break; osError is
        // the errno the result has to carry, 0 where no system call failed.
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("osError");
        QTest::newRow("a file where the info folder should be")
            << "info is a file" << int(Trash::Failure::noTrash) << ENOTDIR;
        QTest::newRow("the info cut short, as on a full disk")
            << "info cut short" << int(Trash::Failure::infoNotWritten) << EFBIG;
        QTest::newRow("the move itself fails after the info is written")
            << "move fails" << int(Trash::Failure::notMoved) << ENOTDIR;
        QTest::newRow("every name taken") << "names taken" << int(Trash::Failure::noFreeName) << 0;
        QTest::newRow("no file") << "missing" << int(Trash::Failure::missing) << ENOENT;
    }

    void failureKeepsTheFileAndLeavesNoInfo()
    {
        QFETCH(QString, obstacle);
        QFETCH(int, failure);
        QFETCH(int, osError);
        QTemporaryDir dir;
        const QString trash = dir.filePath(QStringLiteral("Trash"));
        const QString path = dir.filePath(QStringLiteral("doc.json"));
        const QByteArray document(1000, 'x');
        if (obstacle != QLatin1String("missing"))
            QVERIFY(writeFile(path, document));
        QVERIFY(QDir().mkpath(trash + QStringLiteral("/files")));
        QStringList infosBefore;
        if (obstacle == QLatin1String("info is a file")) {
            QVERIFY(writeFile(trash + QStringLiteral("/info"), "not a folder"));
        } else {
            QVERIFY(QDir().mkpath(trash + QStringLiteral("/info")));
        }
        if (obstacle == QLatin1String("names taken")) {
            // Taken by infos alone (a Trash another program left that way).
            for (int n = 1; n <= Trash::kMaxNames; ++n) {
                // The first name has no number and the next ones count from 2: doc.json,
                // doc.2.json, doc.3.json, up to kMaxNames of them, which leaves moveInto none to
                // take.
                const QString name = n == 1 ? QStringLiteral("doc.json") : QStringLiteral("doc.%1.json").arg(n);
                QVERIFY(writeFile(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"), "x"));
            }
            infosBefore = namesIn(trash + QStringLiteral("/info"));
        }
        std::optional<FileSizeLimit> limit;
        if (obstacle == QLatin1String("info cut short")) {
            // Set after the document and folders are made, as the 1000-byte document would not fit
            // under it. The info's first line, "[Trash Info]", is already 12 bytes, so 10 cuts it
            // short.
            limit.emplace(10);
            QVERIFY(limit->isSet());
        }
        // Runs once the info is written. With files/ swapped for a plain file, the move has no
        // folder to go into and fails with ENOTDIR, and the info just written must be taken away
        // again.
        const auto breakTheMove = [&](const QString&) {
            if (obstacle != QLatin1String("move fails"))
                return;
            QVERIFY(QDir(trash + QStringLiteral("/files")).removeRecursively());
            QVERIFY(writeFile(trash + QStringLiteral("/files"), "not a folder"));
        };

        QElapsedTimer timer;
        timer.start();
        const Trash::Result result = Trash::moveInto(path, trash, QFile::encodeName(path), breakTheMove);
        // Lifted before the first check, so nothing the test writes afterwards falls under it.
        limit.reset();
        QVERIFY2(timer.elapsed() < 5000, "a refusing Trash is not tried for ever");

        QCOMPARE(int(result.failure), failure);
        QCOMPARE(result.osError, osError);
        QVERIFY(!Trash::reason(result).isEmpty());
        if (obstacle != QLatin1String("missing"))
            QCOMPARE(contents(path), document);
        // Where info is a plain file there is no folder to list. infosBefore is empty but for the
        // row with the names taken, whose infos must all still be there.
        if (QFileInfo(trash + QStringLiteral("/info")).isDir())
            QCOMPARE(namesIn(trash + QStringLiteral("/info")), infosBefore);
        if (QFileInfo(trash + QStringLiteral("/files")).isDir())
            QCOMPARE(namesIn(trash + QStringLiteral("/files")), QStringList());
    }

    // The disk is the one the document's folder really is on: a data folder
    // linked to another disk puts its documents in that disk's Trash with
    // the Path from that disk's top; a linked home Trash is used as the
    // folder it leads to; a disk without a usable Trash sends a copy home.
    // "other" stands for a second disk.
    void linkedFoldersFindTheRightTrash_data()
    {
        QTest::addColumn<bool>("otherDisk");
        QTest::addColumn<bool>("homeTrashLinked");
        QTest::addColumn<bool>("otherTrashBlocked");
        QTest::addColumn<QString>("trashFolder");
        QTest::addColumn<bool>("relativePath");
        QTest::newRow("data folder linked to another disk") << true << false << false << "other/.Trash-%1" << true;
        QTest::newRow("data folder linked on the home disk") << false << false << false << "home/Trash" << false;
        QTest::newRow("home Trash a link to a folder") << false << true << false << "kept/Trash" << false;
        QTest::newRow("other disk's Trash unusable") << true << false << true << "home/Trash" << false;
    }

    void linkedFoldersFindTheRightTrash()
    {
        QFETCH(bool, otherDisk);
        QFETCH(bool, homeTrashLinked);
        QFETCH(bool, otherTrashBlocked);
        QFETCH(QString, trashFolder);
        QFETCH(bool, relativePath);
        QTemporaryDir dir;
        // The temporary folder may itself lie behind a link; the disk lookup below compares
        // resolved paths, so root has to be one.
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        const QString other = root + QStringLiteral("/other");
        QVERIFY(QDir().mkpath(other + QStringLiteral("/Tin/Notes")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/home")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/home")));
        // Notes is reached as home/Tindelle/Notes but lies in other/Tin/Notes.
        QVERIFY(QFile::link(other + QStringLiteral("/Tin"), root + QStringLiteral("/home/Tindelle")));
        if (homeTrashLinked) {
            QVERIFY(QDir().mkpath(root + QStringLiteral("/kept/Trash")));
            QVERIFY(QFile::link(root + QStringLiteral("/kept/Trash"), root + QStringLiteral("/home/Trash")));
        }
        const QString uid = QString::number(::getuid());
        if (otherTrashBlocked)
            QVERIFY(writeFile(other + QStringLiteral("/.Trash-") + uid, "not a folder"));
        // Answers 2 for other and what lies in it when the row has a second disk, 1 for the rest,
        // and nothing for a path that doesn't exist. The slash in the prefix keeps a neighbour
        // whose name merely begins with "other" off the second disk.
        Trash::Testing::setDiskOf([&](const QByteArray& path) -> std::optional<quint64> {
            const QString real = QFileInfo(QFile::decodeName(path)).canonicalFilePath();
            if (real.isEmpty())
                return std::nullopt;
            return otherDisk && (real == other || real.startsWith(other + u'/')) ? 2 : 1;
        });
        const QString path = root + QStringLiteral("/home/Tindelle/Notes/a note.md");
        QVERIFY(writeFile(path, "# Plans\n"));

        const Trash::Result result = Trash::moveToTrash(path);
        // Cleared before any check can leave the test: the lookup refers to locals of this
        // function.
        Trash::Testing::setDiskOf({});
        QVERIFY2(result, qPrintable(Trash::reason(result)));

        QVERIFY(!QFileInfo::exists(path));
        const QString trash = root + u'/' + (trashFolder.contains(u'%') ? trashFolder.arg(uid) : trashFolder);
        QCOMPARE(contents(trash + QStringLiteral("/files/a note.md")), QByteArray("# Plans\n"));
        const QByteArray info = contents(trash + QStringLiteral("/info/a note.md.trashinfo"));
        // In the second disk's own Trash the link is resolved and the path starts below other; in
        // the home Trash it stays absolute, as the caller gave it, link included.
        const QByteArray expected = relativePath ? QByteArray("Tin/Notes/a note.md") : QFile::encodeName(path);
        QVERIFY2(info.contains(QByteArray("\nPath=" + expected.toPercentEncoding("/") + '\n')), info.constData());
        if (homeTrashLinked)
            QVERIFY(QFileInfo(root + QStringLiteral("/home/Trash")).isSymLink());
        // Tin is where the link leads, not the top of a disk, so no Trash may appear in it.
        if (!relativePath)
            QVERIFY(!QFileInfo::exists(other + QStringLiteral("/Tin/.Trash-") + uid));
    }

    void reasonsAreSentences_data()
    {
        QTest::addColumn<Trash::Result>("result");
        QTest::addColumn<QString>("words");
        // An infoNotWritten adds the system's reason in brackets; the noTrash and noFreeName rows
        // do without, even where an error number such as EXDEV is there.
        QTest::newRow("info refused") << Trash::Result(Trash::Failure::infoNotWritten, EACCES)
                                      << "The Trash can't be written to (permission denied).";
        QTest::newRow("disk full") << Trash::Result(Trash::Failure::infoNotWritten, ENOSPC)
                                   << "The Trash can't be written to (the disk is full).";
        QTest::newRow("names") << Trash::Result(Trash::Failure::noFreeName)
                               << "The Trash has no free name left for it.";
        QTest::newRow("other disk") << Trash::Result(Trash::Failure::noTrash, EXDEV)
                                    << "Its disk has no Trash that can be used.";
    }

    void reasonsAreSentences()
    {
        QFETCH(Trash::Result, result);
        QFETCH(QString, words);
        QCOMPARE(Trash::reason(result), words);
    }
};

QTEST_GUILESS_MAIN(TestTrash)
#include "tst_trash.moc"
