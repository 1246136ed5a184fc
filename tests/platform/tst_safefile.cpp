/*
 * Drives SafeFile's writing, reading, replacing and comparing, and the file dates, against real
 * files in temporary folders, then checks the returned result, the bytes on disk and what else
 * lies in the folder. Most tests are tables: a _data function fills the rows and the function of
 * the same name runs once for each. Failed writes are brought about by a lowered file size limit,
 * and competing programs by a hook that acts while replace() is under way. Both are objects whose
 * lifetime ends before the outcome is checked, so the checks themselves run undisturbed.
 */
#include "platform/FileDates.h"
#include "platform/SafeFile.h"
#include "support/FileSizeLimit.h"
#include "support/OutsideWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <utility>

namespace {

// lstat() looks at the entry itself and does not follow links, so a link to a FIFO answers false,
// as does a missing path. That lets a test prove that the FIFO is still the very thing at this
// path.
bool isFifo(const QString& path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A file that can't be opened and an empty file both come back as an empty array. A test that must
// tell them apart also checks that the file exists.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden entries are listed too, so a leftover with a leading dot would show up. QDir sorts by
// name unless told otherwise, which is why callers can compare with a list in fixed order.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// Each test that touches files makes its own QTemporaryDir, which is removed when the test
// function returns, also after a failed check. No test relies on files left by an earlier one.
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
        // Matches both "fifo" and "link to fifo"; the other two rows make a folder.
        const bool fifo = setup.endsWith(QLatin1String("fifo"));
        QVERIFY(fifo ? makeFifo(target) : QDir().mkdir(target));
        if (setup.startsWith(QLatin1String("link")))
            QVERIFY(QFile::link(target, path));
        // The target is the real FIFO or folder, and prefs.json exists only in the link rows. For
        // "link to folder" the write goes to prefs.json, which leads to a folder; for "folder" it
        // goes to the target directly.
        const QString written = setup.startsWith(QLatin1String("link")) ? path : target;

        const SafeFile::WriteResult result = SafeFile::write(written, "{}");
        QVERIFY(!result);
        QCOMPARE(result.error, SafeFile::WriteError::notRegular);
        // A refusal must also leave things as they were: the target keeps its kind, and in the
        // link rows the link is still a link and not a new plain file.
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
        // The target must exist before the link is written through, and the new text must then be
        // found under the target's name. Had the rename hit the link's own name, the link would be
        // gone and the target would still say "old".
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
        // The order counts: mustExist is tried while a/b is missing and has to fail without making
        // anything. The next call leaves the argument out, and by default the missing folders a
        // and b are made.
        QCOMPARE(SafeFile::write(nested, "x", SafeFile::Folders::mustExist).error, SafeFile::WriteError::noFolder);
        QVERIFY(!QFileInfo::exists(nested));
        QCOMPARE(SafeFile::write(nested, "x").error, SafeFile::WriteError::none);
        QCOMPARE(contents(nested), QByteArray("x"));
        // A file standing where the folder should be.
        const SafeFile::WriteResult underAFile = SafeFile::write(nested + QStringLiteral("/below"), "y");
        QCOMPARE(underAFile.error, SafeFile::WriteError::noFolder);
        QCOMPARE(underAFile.osError, ENOTDIR);
    }

    // A write the file system cuts short (a full disk, a quota, a size
    // limit) is a failed write: the file it was to replace stays byte for
    // byte as it was, and the result says why.
    void aWriteCutShortKeepsTheOldFile_data()
    {
        QTest::addColumn<QByteArray>("old");
        // The limit is given relative to the old size. The first row allows 1000 + 1 = 1001 bytes
        // of 200,000; the second 1000 - 1000 = 0, so not even one byte of 10 fits; the third 0 +
        // 4096 of 5000.
        QTest::addColumn<qint64>("limitAboveOld");
        QTest::addColumn<qint64>("newSize");
        QTest::newRow("cut part-way") << QByteArray(1000, 'o') << qint64(1) << qint64(200'000);
        QTest::newRow("cut at the first byte") << QByteArray(1000, 'o') << qint64(-1000) << qint64(10);
        QTest::newRow("a new file cut part-way") << QByteArray() << qint64(4096) << qint64(5000);
    }

    void aWriteCutShortKeepsTheOldFile()
    {
        QFETCH(QByteArray, old);
        QFETCH(qint64, limitAboveOld);
        QFETCH(qint64, newSize);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.json"));
        // An empty old value stands for no file at all, not for an empty file, so nothing is
        // written beforehand.
        if (!old.isEmpty())
            QVERIFY(SafeFile::write(path, old));
        SafeFile::WriteResult result;
        {
            // The limit lives only in this block. The old file is written before it and the last
            // write comes after it, so just the write under test is cut short. Checking isSet()
            // tells a limit that could not be set from a write that wrongly went through.
            const FileSizeLimit limit(rlim_t(old.size() + limitAboveOld));
            QVERIFY(limit.isSet());
            result = SafeFile::write(path, QByteArray(newSize, 'n'));
        }
        QCOMPARE(result.error, SafeFile::WriteError::failed);
        QCOMPARE(result.osError, EFBIG);
        QCOMPARE(SafeFile::reason(result), QStringLiteral("The file is larger than this system allows."));
        // contents() gives an empty array for a missing file as well, so the third row needs this
        // check to show that no empty or partial file was put there.
        QCOMPARE(QFileInfo::exists(path), !old.isEmpty());
        QCOMPARE(contents(path), old);
        // Nothing is left behind beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 old.isEmpty() ? QStringList() : QStringList {QStringLiteral("doc.json")});
        // Once there is room again, the same write goes through.
        QVERIFY(SafeFile::write(path, QByteArray(newSize, 'n')));
        QCOMPARE(contents(path), QByteArray(newSize, 'n'));
    }

    // The reasons a user reads in the alert.
    void reasons_data()
    {
        // The enum travels through the table as a plain int and is cast back in reasons(), which
        // builds the result by hand. No file is touched, so conditions such as a full disk need
        // not be brought about.
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("osError");
        QTest::addColumn<QString>("reason");
        QTest::newRow("full disk") << int(SafeFile::WriteError::failed) << ENOSPC << "The disk is full.";
        QTest::newRow("quota") << int(SafeFile::WriteError::failed) << EDQUOT << "The disk is full.";
        QTest::newRow("permission") << int(SafeFile::WriteError::failed) << EACCES << "Permission denied.";
        QTest::newRow("read-only") << int(SafeFile::WriteError::failed) << EROFS << "The disk is read-only.";
        QTest::newRow("a file in a folder's place")
            << int(SafeFile::WriteError::noFolder) << ENOTDIR << "A file stands where a folder should be.";
        // EIO has no wording of its own here: the expected text is the system's message with a
        // full stop added. With an osError of 0 there is no system message to use, so the next row
        // expects the general sentence.
        QTest::newRow("other system errors in the system's words")
            << int(SafeFile::WriteError::failed) << EIO << "Input/output error.";
        QTest::newRow("no reason known") << int(SafeFile::WriteError::failed) << 0 << "The file couldn't be written.";
        QTest::newRow("not a file") << int(SafeFile::WriteError::notRegular) << 0
                                    << "Something other than a file is in its place.";
    }

    void reasons()
    {
        QFETCH(int, error);
        QFETCH(int, osError);
        QFETCH(QString, reason);
        QCOMPARE(SafeFile::reason({SafeFile::WriteError(error), osError}), reason);
    }

    void readRefusesWhatIsNotARegularFileAtOnce_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<SafeFile::ReadError>("error");
        QTest::newRow("FIFO without a writer") << "fifo" << SafeFile::ReadError::notRegular;
        QTest::newRow("link to a FIFO") << "link to fifo" << SafeFile::ReadError::notRegular;
        QTest::newRow("folder") << "folder" << SafeFile::ReadError::notRegular;
        // No branch in the test makes anything for this row, so the path stays absent. The two
        // rows after it fail for other reasons, a file used as a folder and a link that never
        // resolves, yet are told as missing too.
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
            // The link names itself, so following it leads back to the same link until the system
            // gives up.
            QVERIFY(QFile::link(path, path));
        } else if (setup == QLatin1String("large")) {
            // One byte more than the cap of 10 passed to read() below, the smallest size that has
            // to be refused.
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
        // The cap is inclusive: 10 bytes with a cap of 10 are read whole, while 11 are refused in
        // the test above.
        const SafeFile::ReadResult result = SafeFile::read(path, 10);
        QVERIFY(result);
        QCOMPARE(*result, QByteArray(10, 'x'));
        QVERIFY(SafeFile::write(path, {}));
        // An empty file is a good result by default, and becomes ReadError::empty only when the
        // third argument is true.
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
        // distantPast() is what creationDate() gives when no date can be found. Without this
        // check, two lookups that both found nothing would compare equal below and pass.
        QVERIFY(first.isValid() && first != distantPast());
        // The two pauses add up to at least 60 ms, so the modification date can be asked to lie
        // more than 50 ms after the first creation date, with a little room for coarse time
        // stamps.
        QThread::msleep(30);
        QVERIFY(SafeFile::write(path, "2"));
        QThread::msleep(30);
        // The second rewrite matters: the date has to be carried over from a file that had itself
        // only received it from the one before.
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
        // With a null buffer and size 0, getxattr() only reports the value's length, and a
        // negative answer means no such attribute could be read. This makes sure that the date
        // checked next can't come from it.
        QVERIFY(::getxattr(QFile::encodeName(foreign).constData(), "user.tindelle.created", nullptr, 0) < 0);
        // Not every file system reports a birth time. Where it is invalid, distantPast() is
        // expected instead and the check after the rewrite is left out.
        const QDateTime birth = QFileInfo(foreign).birthTime();
        QCOMPARE(creationDate(foreign), birth.isValid() ? birth : distantPast());
        QThread::msleep(30);
        // The rewrite puts a new file in place, born at least 30 ms later. Its own birth time
        // would therefore differ from the one expected below, had the old one not been carried
        // over.
        QVERIFY(SafeFile::write(foreign, "b"));
        if (birth.isValid())
            QCOMPARE(creationDate(foreign), birth);
    }

    // Another program writes the file in the moment between our new file
    // being ready and its swap into place, in each of the ways programs
    // write: its version comes out whole and goes to the merge, the merge is
    // what ends up there, and nothing is left behind. By renameat2's
    // exchange and by the link taken where that is missing.
    void replaceHandsOverWhatAnotherProgramWrote_data()
    {
        QTest::addColumn<bool>("byLink");
        QTest::addColumn<QString>("outside");
        // The version the merge should be handed. It stays null for "removed" and "left alone",
        // where there is no foreign version to merge. The suffix in the row names keeps the two
        // rounds of the loop apart.
        QTest::addColumn<QByteArray>("theirs");
        for (const bool byLink : {false, true}) {
            const char* how = byLink ? " (swapped by link)" : "";
            QTest::addRow("renamed over%s", how) << byLink << "renameOver" << QByteArray("theirs\n");
            QTest::addRow("rewritten in place%s", how) << byLink << "rewriteInPlace" << QByteArray("theirs\n");
            QTest::addRow("rewritten in place, size and time kept%s", how)
                << byLink << "rewriteKeepingTimes" << QByteArray("theirs\n");
            // Appending keeps the base, so their version is "base\n" followed by "more\n". Cutting
            // to nothing leaves an empty version, which is still a change and must still reach the
            // merge.
            QTest::addRow("appended to%s", how) << byLink << "append" << QByteArray("base\nmore\n");
            QTest::addRow("cut to nothing%s", how) << byLink << "truncate" << QByteArray("");
            QTest::addRow("removed%s", how) << byLink << "remove" << QByteArray();
            QTest::addRow("left alone%s", how) << byLink << "none" << QByteArray();
        }
    }

    void replaceHandsOverWhatAnotherProgramWrote()
    {
        QFETCH(bool, byLink);
        QFETCH(QString, outside);
        QFETCH(QByteArray, theirs);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.txt"));
        QVERIFY(SafeFile::write(path, "base\n"));
        // Holds just the actions that leave a changed file behind. "remove" and "none" are absent
        // on purpose: being in this map also decides further down whether a merge is expected.
        const std::map<QString, OutsideWriter::Kind> kinds {
            {QStringLiteral("renameOver"), OutsideWriter::Kind::renameOver},
            {QStringLiteral("rewriteInPlace"), OutsideWriter::Kind::rewriteInPlace},
            {QStringLiteral("rewriteKeepingTimes"), OutsideWriter::Kind::rewriteKeepingTimes},
            {QStringLiteral("append"), OutsideWriter::Kind::append},
            {QStringLiteral("truncate"), OutsideWriter::Kind::truncate},
        };
        // Stays unset unless the merge is handed a displaced file, so it records both that this
        // happened and which bytes were given.
        std::optional<QByteArray> seen;
        const auto merge = [&](const QByteArray& base, const QByteArray& ours, const SafeFile::Displaced& displaced) {
            // A file gone before the swap is only asked whether to wait.
            if (displaced.path.isEmpty())
                return SafeFile::Settlement {};
            // QCOMPARE and QVERIFY leave the enclosing function with a plain return, which does
            // not fit a lambda that returns a Settlement. In this inner void lambda a failed check
            // is recorded and the merge still goes on to return a value, which is why the bytes
            // are tested once more below.
            [&] {
                QCOMPARE(base, QByteArray("base\n"));
                QCOMPARE(ours, QByteArray("ours\n"));
                QVERIFY(displaced.bytes);
            }();
            seen = displaced.bytes ? *displaced.bytes : QByteArray("unreadable");
            return SafeFile::Settlement {*seen + ours};
        };
        FileStamp stamp;
        SafeFile::ReplaceResult result;
        {
            bool done = false;
            const OutsideWriter::DuringWrite during(
                [&](const QString& at) {
                    // The exchange sets the flag and gives its earlier value, so the outside
                    // change is made on the first call only. Otherwise a further call, such as one
                    // for the merge's own write, would change the file again and the expected
                    // contents would no longer hold.
                    if (std::exchange(done, true))
                        return;
                    if (outside == QLatin1String("remove"))
                        QVERIFY(QFile::remove(at));
                    else if (kinds.count(outside))
                        QVERIFY(OutsideWriter::write(kinds.at(outside), at, "theirs\n", "more\n"));
                },
                byLink);
            result = SafeFile::replace(path, "ours\n", QByteArray("base\n"), 1000, merge, &stamp);
        }
        QVERIFY(result);
        const bool merged = kinds.count(outside) > 0;
        QCOMPARE(seen.has_value(), merged);
        if (merged)
            QCOMPARE(*seen, theirs);
        // For "renamed over" this is "theirs\nours\n". For "cut to nothing" it is "" + "ours\n",
        // the same as with no merge at all, so only the check on seen above shows that the merge
        // was asked. After "removed" the file is there again with ours alone.
        const QByteArray expected = merged ? theirs + "ours\n" : QByteArray("ours\n");
        QCOMPARE(contents(path), expected);
        QCOMPARE(result.onDisk, std::optional<QByteArray>(expected));
        // The stamp is that of the file written, which is the one there now.
        QCOMPARE(stamp, fileStamp(path));
        QCOMPARE(entries(dir.path()), QStringList {QStringLiteral("doc.txt")});
    }

    void replaceThroughALinkWritesTheFile()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("real.md"));
        const QString link = dir.filePath(QStringLiteral("link.md"));
        QVERIFY(SafeFile::write(target, "old"));
        QVERIFY(QFile::link(target, link));
        // Nobody else writes here and the base given equals the file's contents, so the merge has
        // nothing to settle and an empty Settlement will do.
        const auto merge = [](const QByteArray&, const QByteArray&, const SafeFile::Displaced&) {
            return SafeFile::Settlement {};
        };
        QVERIFY(SafeFile::replace(link, "new", QByteArray("old"), 100, merge));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(contents(target), QByteArray("new"));
        QCOMPARE(entries(dir.path()), QStringList({QStringLiteral("link.md"), QStringLiteral("real.md")}));
    }

    // The merge's own write fails (a full disk): their version goes back in
    // place, so the disk never holds less than before, and ours is told
    // failed with the version now there.
    void aFailedMergeWritePutsTheirVersionBack_data()
    {
        QTest::addColumn<bool>("byLink");
        QTest::newRow("exchange") << false;
        QTest::newRow("by link") << true;
    }

    void aFailedMergeWritePutsTheirVersionBack()
    {
        QFETCH(bool, byLink);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.txt"));
        QVERIFY(SafeFile::write(path, "base\n"));
        // Declared outside the merge so that the limit outlasts the callback. It starts when the
        // merge runs and must still be in force when the merged bytes are written, after the merge
        // has returned; a local object would have lifted it too early.
        std::optional<FileSizeLimit> full;
        const auto merge = [&](const QByteArray&, const QByteArray& ours, const SafeFile::Displaced& displaced) {
            // The first write of "ours\n" is done by now and was not limited. The merged text is 7
            // + 5 + 100 = 112 bytes and breaks the limit of 16, while their 7 bytes would fit.
            full.emplace(rlim_t(16));
            return SafeFile::Settlement {*displaced.bytes + ours + QByteArray(100, 'x')};
        };
        SafeFile::ReplaceResult result;
        {
            bool done = false;
            const OutsideWriter::DuringWrite during(
                [&](const QString& at) {
                    if (!std::exchange(done, true))
                        QVERIFY(OutsideWriter::write(OutsideWriter::Kind::renameOver, at, "theirs\n"));
                },
                byLink);
            result = SafeFile::replace(path, "ours\n", QByteArray("base\n"), 1000, merge);
            full.reset();
        }
        QVERIFY(!result);
        // EFBIG shows that the failure came from the limit set in the merge and not from something
        // earlier. The file and onDisk must then agree on their version, with neither ours nor
        // part of the merged text left.
        QCOMPARE(result.result.osError, EFBIG);
        QCOMPARE(contents(path), QByteArray("theirs\n"));
        QCOMPARE(result.onDisk, std::optional<QByteArray>("theirs\n"));
        QCOMPARE(entries(dir.path()), QStringList {QStringLiteral("doc.txt")});
    }

    // Whether a file holds one of the versions a caller knows, told part by
    // part: any difference, at a part's seam or in the last byte, or a file
    // longer or shorter, is no match.
    void holdsOneOfComparesEveryByte_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<bool>("holds");
        // 3 MiB and 17 bytes, so the comparison has to go through several parts and end on one
        // that is not a round size.
        const QByteArray long3 = QByteArray(3 * 1024 * 1024 + 17, 'a');
        QByteArray lastByte = long3;
        lastByte.back() = 'b';
        QByteArray atSeam = long3;
        // Index 1048576 is the first byte after the first full MiB, so the bytes before it match
        // and the difference lies right behind the seam.
        atSeam[1024 * 1024] = 'b';
        QTest::newRow("the first of two") << long3 << long3 << lastByte << true;
        QTest::newRow("the second of two") << lastByte << long3 << lastByte << true;
        QTest::newRow("a byte at a part's seam differs") << atSeam << long3 << lastByte << false;
        QTest::newRow("the last byte differs") << lastByte << long3 << QByteArray() << false;
        // The extra byte is an 'a' as well, so the known version is a true beginning of the file
        // and only the length tells them apart. The next row is the reverse case, where the file
        // is the beginning of the version.
        QTest::newRow("one byte longer") << long3 + 'a' << long3 << QByteArray("x") << false;
        QTest::newRow("one byte shorter") << long3.chopped(1) << long3 << QByteArray("x") << false;
        QTest::newRow("empty, an empty version") << QByteArray() << QByteArray("x") << QByteArray() << true;
        QTest::newRow("short") << QByteArray("note\n") << QByteArray("note\n") << QByteArray() << true;
    }

    void holdsOneOfComparesEveryByte()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(bool, holds);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.txt"));
        QVERIFY(SafeFile::write(path, file));
        // Versions are passed as pointers and one match is enough, whichever place it has in the
        // list.
        QCOMPARE(SafeFile::holdsOneOf(path, {&first, &second}), holds);
        // A null version is none.
        QVERIFY(!SafeFile::holdsOneOf(path, {nullptr}));
    }

    void holdsOneOfOnlyPlainFiles()
    {
        QTemporaryDir dir;
        // An empty version is the hardest case here: a missing file, a folder or a FIFO taken for
        // "no bytes" would seem to match it.
        const QByteArray empty;
        QVERIFY(!SafeFile::holdsOneOf(dir.filePath(QStringLiteral("missing")), {&empty}));
        QVERIFY(!SafeFile::holdsOneOf(dir.path(), {&empty}));
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        QVERIFY(makeFifo(fifo));
        // This FIFO has no writer, so opening it for reading in the ordinary way would block and
        // the test would hang instead of failing.
        QVERIFY(!SafeFile::holdsOneOf(fifo, {&empty}));
    }
};

// No window system is needed, but a QCoreApplication is: applicationDirPath() in the creation date
// test depends on it.
QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
