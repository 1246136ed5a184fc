/*
 * Checks that an outside change to a watched file is reported once, with its final bytes, however
 * the other program writes it. A SettledFile gets a path and then, through setKnown(), the stamp
 * and bytes that count as seen. OutsideShapes then changes the file, which starts settling, and
 * the settled signal brings the new version once the file has held still.
 */
#include "core/SettledFile.h"

#include "support/OutsideShapes.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using OutsideShapes::Shape;

Q_DECLARE_METATYPE(OutsideShapes::Shape)

namespace {

// Short moments, so a test waits tenths of a second, not seconds.
constexpr SettledFile::Timing kTiming {60, 500, 5'000};

// Numbers the lines from 0, so a version that is cut short or mixed cannot equal the whole one:
// two lines of "ours " are "ours 0" and "ours 1".
QByteArray lines(const char* word, int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += word + QByteArray::number(i) + '\n';
    return text;
}

} // namespace

class TestSettledFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest runs this before the first test, so the files made below use the short moments.
    void initTestCase() { SettledFile::setDefaultTiming(kTiming); }
    void onlyTheWholeVersionIsReported_data();
    void onlyTheWholeVersionIsReported();
    void ownWritesAreNoChange();
    void aShorterVersionThatStaysIsTaken();
    void settleNowWaitsOutAWriteInProgress();
};

void TestSettledFile::onlyTheWholeVersionIsReported_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<int>("pauseMs");
    QTest::newRow("renamed over") << Shape::renameOver << 0;
    QTest::newRow("rewritten in place") << Shape::inPlace << 0;
    // Pauses longer than the quiet moment: the empty file is no version yet.
    QTest::newRow("emptied, a pause, written") << Shape::truncatePauseWrite << 200;
    QTest::newRow("written in pieces") << Shape::pieces << 30;
    QTest::newRow("renamed to a backup, then written") << Shape::backupRename << 200;
    QTest::newRow("removed and made again") << Shape::deleteRecreate << 200;
    QTest::newRow("appended to") << Shape::append << 0;
}

void TestSettledFile::onlyTheWholeVersionIsReported()
{
    QFETCH(Shape, shape);
    QFETCH(int, pauseMs);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.md"));
    const QByteArray old = lines("old line ", 200);
    // The new version begins with the whole old one, so appending can reach it as well and one
    // expected text serves all shapes.
    const QByteArray text = old + lines("their line ", 30);
    OutsideShapes::write(Shape::renameOver, path, {}, old, 0);

    SettledFile file(1 << 20);
    file.setPath(path);
    // Marks the old version as seen, so that the count below is of the writer's change alone.
    file.setKnown(fileStamp(path), old);
    QSignalSpy settled(&file, &SettledFile::settled);
    {
        OutsideShapes::Writer writer(shape, path, old, text, pauseMs);
        // Settling starts at the first sign of the write and lasts through it.
        QTRY_VERIFY_WITH_TIMEOUT(file.isSettling(), 2'000);
        writer.join();
    }
    // This passes as soon as the count is one; the second count after the wait is what rules out
    // another report.
    QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 1, 3'000);
    const auto version = settled.first().first().value<SafeFile::ReadResult>();
    QVERIFY(version);
    QCOMPARE(*version, text);
    QCOMPARE(*file.knownBytes(), text);
    QVERIFY(!file.isSettling());
    // Nothing more comes of the same version.
    QTest::qWait(kTiming.quietMs * 3);
    QCOMPARE(settled.size(), 1);
}

void TestSettledFile::ownWritesAreNoChange()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.md"));
    SettledFile file(1 << 20);
    file.setPath(path);
    QSignalSpy settled(&file, &SettledFile::settled);
    for (int i = 0; i < 5; ++i) {
        const QByteArray ours = lines("ours ", i + 1);
        FileStamp stamp;
        // From the second round on, the known bytes are those the round before wrote, so each
        // replacement names the version it expects to find.
        QVERIFY(SafeFile::replace(path, ours, file.knownBytes(), 1 << 20, {}, &stamp));
        file.setKnown(stamp, ours);
        QVERIFY(!file.check());
        QTest::qWait(10);
    }
    // A late notice of one of the five writes could still start settling, so the count is taken
    // after a wait.
    QTest::qWait(kTiming.quietMs * 3);
    QCOMPARE(settled.size(), 0);
    QVERIFY(!file.isSettling());
}

void TestSettledFile::aShorterVersionThatStaysIsTaken()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.md"));
    const QByteArray old = lines("old line ", 100);
    OutsideShapes::write(Shape::renameOver, path, {}, old, 0);
    SettledFile file(1 << 20);
    file.setPath(path);
    file.setKnown(fileStamp(path), old);
    QSignalSpy settled(&file, &SettledFile::settled);
    QElapsedTimer clock;
    // Started before the write, so the measured time cannot come out shorter than the real wait.
    clock.start();
    OutsideShapes::write(Shape::inPlace, path, old, "short\n", 0);
    QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 1, 3'000);
    // Held for the longer while, not only the quiet moment.
    QVERIFY2(clock.elapsed() >= kTiming.shortMs - 50, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(*settled.first().first().value<SafeFile::ReadResult>(), QByteArray("short\n"));
}

void TestSettledFile::settleNowWaitsOutAWriteInProgress()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.md"));
    const QByteArray old = lines("old line ", 100);
    const QByteArray text = lines("new line ", 120);
    OutsideShapes::write(Shape::renameOver, path, {}, old, 0);
    SettledFile file(1 << 20);
    file.setPath(path);
    file.setKnown(fileStamp(path), old);
    QSignalSpy settled(&file, &SettledFile::settled);
    OutsideShapes::Writer writer(Shape::truncatePauseWrite, path, old, text, 150);
    // Goes on once the change is noticed; called sooner, settleNow() might find the old version
    // and have nothing to wait for.
    QTRY_VERIFY_WITH_TIMEOUT(file.check(), 2'000);
    // No event loop runs here, as at the end of a run.
    QVERIFY(file.settleNow(3'000));
    // Compared without a retry: the signal has to have come by the time settleNow() returns.
    QCOMPARE(settled.size(), 1);
    QCOMPARE(*settled.first().first().value<SafeFile::ReadResult>(), text);
}

QTEST_GUILESS_MAIN(TestSettledFile)
#include "tst_settledfile.moc"
