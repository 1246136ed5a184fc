// A write the disk cuts short, for every store the root model keeps: the
// file on disk stays byte for byte as it was, the change stays in memory, the
// user is told once, and the next change after the disk has room again
// writes the whole document.
#include "support/DocumentChange.h"
#include "support/FileSizeLimit.h"

#include "core/SaveFailures.h"
#include "notes/NotesStore.h"
#include "sheet/engine/SheetStore.h"

#include <QSignalSpy>
#include <QTest>

using namespace DocumentChange;

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSaveFailures : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aWriteCutShortLosesNothing_data() { addKinds(); }

    void aWriteCutShortLosesNothing()
    {
        QFETCH(Kind, kind);
        ModelFixture f;
        const Document document = change(f, kind, QStringLiteral("first"));
        const QByteArray old = contents(document.file);
        QVERIFY(!old.isEmpty());
        QVERIFY(!f->saves->isFailing(document.file));

        // Room for one byte more than the file has: the longer document
        // stops part-way, twice over.
        const QString longer(20'000, u'x');
        const QString longest = longer + QStringLiteral("yz");
        {
            const FileSizeLimit limit(rlim_t(old.size() + 1));
            QVERIFY(limit.isSet());
            change(f, kind, longer);
            change(f, kind, longest);
        }
        QCOMPARE(contents(document.file), old);
        QVERIFY(holds(f, kind, longest));
        QVERIFY(f->saves->isFailing(document.file));
        // Told once, however often it failed.
        const QList<Alert> told = f->saves->waiting();
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().title, QStringLiteral("Tindelle couldn't save \u201c") + document.name + u'\u201d');
        QCOMPARE(told.first().message, QStringLiteral("The file is larger than this system allows."));

        // With room again the next change writes all of it, and the alert
        // that was not shown yet is no longer true; one shown is told so.
        QSignalSpy settled(f->saves, &SaveFailures::settled);
        change(f, kind, QStringLiteral("last"));
        QVERIFY(!f->saves->isFailing(document.file));
        QVERIFY(!f->saves->hasWaiting());
        QCOMPARE(settled.count(), 1);
        QCOMPARE(settled.first().value(0).toString(), document.file);
        const QByteArray now = contents(document.file);
        QVERIFY(now.contains("last"));
        // Where the last change did not replace it, the one that failed
        // reaches the disk with it.
        QCOMPARE(now.contains(longest.toUtf8()), kind == Kind::canvas || kind == Kind::todo);
        // A good write after a good one settles nothing.
        change(f, kind, QStringLiteral("later"));
        QCOMPARE(settled.count(), 1);
    }

    // At quit every document whose last write failed is written again:
    // with room again the retry lands, without it the document is still
    // listed as failing (with its reason) for the quit to tell.
    void aFailedWriteIsWrittenAgainAtQuit_data() { addKinds(); }

    void aFailedWriteIsWrittenAgainAtQuit()
    {
        QFETCH(Kind, kind);
        ModelFixture f;
        const Document document = change(f, kind, QStringLiteral("first"));
        const QByteArray old = contents(document.file);
        const QString longer = QString(20'000, u'x') + QStringLiteral("unsaved");
        {
            const FileSizeLimit limit(rlim_t(old.size() + 1));
            QVERIFY(limit.isSet());
            change(f, kind, longer);
            f->writeAgainFailed();
            QCOMPARE(contents(document.file), old);
            QCOMPARE(f->saves->failing().size(), 1);
            const SaveFailures::Failure failure = f->saves->failing().first();
            QCOMPARE(failure.file, document.file);
            QCOMPARE(failure.name, document.name);
            QCOMPARE(failure.result.osError, EFBIG);
        }
        f->writeAgainFailed();
        QVERIFY(f->saves->failing().isEmpty());
        QVERIFY2(contents(document.file).contains(longer.toUtf8()), qPrintable(document.file));
    }

    // A document deleted after its write failed leaves nothing to write
    // again and nothing to ask about.
    void aDeletedDocumentIsNoLongerFailing()
    {
        ModelFixture f;
        SheetStore& sheets = *f->sheets;
        sheets.addSheet();
        const QString file = sheets.filePath(sheets.currentID());
        {
            const FileSizeLimit limit(0);
            QVERIFY(limit.isSet());
            sheets.set(QStringLiteral("A1"), QStringLiteral("gone"));
        }
        QVERIFY(f->saves->isFailing(file));
        QSignalSpy settled(f->saves, &SaveFailures::settled);
        sheets.deleteCurrent();
        f->writeAgainFailed();
        QCOMPARE(settled.count(), 1);
        QCOMPARE(settled.first().value(0).toString(), file);
        QVERIFY(!f->saves->isFailing(file));
        QVERIFY(f->saves->failing().isEmpty());
    }

    // A note's name lives in a file of its own: a rename that could not be
    // written goes with the next change of any note that reaches the disk.
    void aNoteNameThatFailedIsWrittenWithTheNextChange()
    {
        ModelFixture f;
        NotesStore& notes = *f->notes;
        const QString names = notes.folder() + QStringLiteral("/names.json");
        QFile::remove(names);
        // A folder in its place refuses the write, and only that one.
        QVERIFY(QDir().mkdir(names));
        notes.rename(QStringLiteral("Groceries"));
        QVERIFY(f->saves->isFailing(names));
        QCOMPARE(f->saves->waiting().first().title, QStringLiteral("Tindelle couldn't save \u201cGroceries\u201d"));

        QVERIFY(QDir().rmdir(names));
        notes.setText(QStringLiteral("- tea\n"));
        QVERIFY(!f->saves->isFailing(names));
        QVERIFY(contents(names).contains("Groceries"));
    }
};

QTEST_GUILESS_MAIN(TestSaveFailures)
#include "tst_savefailures.moc"
