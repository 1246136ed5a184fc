/*
 * Checks the import of notes from real files: bytes go to disk in a temporary folder and come back
 * through importNoteFile(). One table covers decoding, the size limit and the name taken from the
 * file name. A separate test covers paths that are no regular file, a missing file and a huge one,
 * and there the exact reason for refusal matters. Those cases use /dev/zero and mkfifo, so the
 * test needs a Unix-like system.
 */
#include "notes/NoteImport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestNoteImport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noteImport_data();
    void noteImport();
    void refusesNonRegularFiles();
};

void TestNoteImport::noteImport_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("imported");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("markdown") << "Ideas.md" << QByteArray("# Ideas\n") << true << "# Ideas\n" << "Ideas";
    // E9 opens a multi-byte sequence in UTF-8, but nothing follows it, so the strict reading fails
    // and the fallback applies.
    QTest::newRow("latin-1 fallback") << "cafe.txt" << QByteArray("caf\xE9") << true
                                      << QString::fromUtf8("caf\xC3\xA9") << "cafe";
    QTest::newRow("Windows text") << "w.txt" << QByteArray("Wait\x85 what \x80") << true
                                  << QString::fromUtf8("Wait\u2026 what \u20AC") << "w";
    QTest::newRow("zero byte refused") << "bin.txt" << QByteArray("a\0b", 3) << false << "" << "";
    QTest::newRow("exactly the limit") << "big.txt" << QByteArray(2'000'000, 'x') << true
                                       << QString(2'000'000, QLatin1Char('x')) << "big";
    QTest::newRow("one byte over the limit") << "big.txt" << QByteArray(2'000'001, 'x') << false << "" << "";
    QTest::newRow("only the last extension goes") << "a.b.txt" << QByteArray("t") << true << "t" << "a.b";
}

void TestNoteImport::noteImport()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, imported);
    // A new folder for each row, so the two rows named big.txt never meet; it is removed when the
    // row ends.
    QTemporaryDir dir;
    QFile f(dir.filePath(fileName));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // QFile buffers what is written, so the file is closed before the import reads it.
    f.close();
    const NoteImportResult result = importNoteFile(f.fileName());
    QCOMPARE(bool(result), imported);
    // A refused import has no note to look into. QTEST compares with the named column directly, so
    // text and name need no QFETCH.
    if (result) {
        QTEST(result.note->text, "text");
        QTEST(result.note->name, "name");
    }
}

void TestNoteImport::refusesNonRegularFiles()
{
    // This device never reaches an end. The reason is unreadable, not notText, although it yields
    // nothing but zero bytes.
    QCOMPARE(importNoteFile(QStringLiteral("/dev/zero")).refusal, NoteImportRefusal::unreadable);
    QCOMPARE(importNoteFile(QDir::tempPath()).refusal, NoteImportRefusal::unreadable);
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("pipe.txt")));
    // Opening a pipe for reading normally blocks until a writer comes, and none does here, so an
    // import that simply opened it would hang the test.
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    QCOMPARE(importNoteFile(QString::fromLocal8Bit(fifo)).refusal, NoteImportRefusal::unreadable);
    // A sparse 3 GB file is refused by its size, before any reading.
    QFile sparse(dir.filePath(QStringLiteral("huge.txt")));
    QVERIFY(sparse.open(QIODevice::WriteOnly));
    // The size is beyond 2,147,483,647, the largest 32-bit signed value, so it also catches a size
    // squeezed into an int.
    QVERIFY(sparse.resize(3'000'000'000LL));
    sparse.close();
    QCOMPARE(importNoteFile(sparse.fileName()).refusal, NoteImportRefusal::tooLarge);
    QCOMPARE(importNoteFile(dir.filePath(QStringLiteral("missing.txt"))).refusal, NoteImportRefusal::unreadable);
}

QTEST_GUILESS_MAIN(TestNoteImport)
#include "tst_noteimport.moc"
