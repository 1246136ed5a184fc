/*
 * Checks how documents are stored, listed, rewritten, trashed and cleaned up in a folder, how
 * document identifiers are read and made, and which dropped URL is accepted. The folder tests work
 * on real files in a temporary directory of their own, so listings and dates come from the file
 * system. Trash functions are replaced by lambdas that record what they were handed and then
 * delete the file. Table-driven tests take their rows from the slot of the same name ending in
 * _data. The one piece of shared state is the SafeFile hook run before a swap, which a helper sets
 * and clears around a single write.
 */
#include "core/DocumentDrop.h"
#include "core/DocumentFolder.h"
#include "core/DocumentId.h"
#include "platform/FileDates.h"
#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>

namespace {

// True only when the open succeeds and the whole of `bytes` is accepted, so callers can wrap it in
// QVERIFY. An existing file is truncated, and the QFile destructor closes the file before the
// caller goes on.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The name one of our writes gives the file it writes beside `document`
// before taking the document's name, as a real write makes it.
QString temporaryNameOfAWrite(const QString& document)
{
    // A real write goes into a scratch directory, and the hook looks at that directory while the
    // temporary file still has its own name. Taking the name from a real write keeps the test in
    // step with whatever shape SafeFile uses. The result is empty if the hook saw no such file,
    // which the caller checks for.
    QTemporaryDir dir;
    QString seen;
    SafeFile::Testing::setBeforeSwap([&](const QString&) {
        // QDir leaves hidden files out unless asked, and a temporary name that starts with a dot
        // would then be missed.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) {
            if (name != document)
                seen = name;
        }
    });
    const auto keep = [](const QByteArray&, const QByteArray&, const SafeFile::Displaced&) {
        return SafeFile::Settlement {};
    };
    SafeFile::replace(dir.filePath(document), "x", std::nullopt, 100, keep);
    // The hook holds references to `dir` and `seen`, which die with this function. Left in place,
    // it would run on later writes with dangling references.
    SafeFile::Testing::setBeforeSwap({});
    return seen;
}

// Keeps the order of the listing, so comparing the result with a list of names checks the sorting
// as well as the contents.
QStringList idsOf(const QList<DocumentFolder::Entry>& entries)
{
    QStringList ids;
    for (const DocumentFolder::Entry& entry : entries)
        ids << entry.id;
    return ids;
}

} // namespace

class TestDocuments : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void onlyTheExactExtensionIsADocument()
    {
        QTemporaryDir dir;
        DocumentFolder folder(dir.filePath(QStringLiteral("Notes")), QStringLiteral("md"), {});
        QVERIFY(folder.create());
        // Two of the seven names count. "b.MD" fails on case, ".md" has nothing before the
        // extension, and "d.md.bak" ends in something else. A leading dot alone does not
        // disqualify a file: ".hidden.md" is listed with the id ".hidden".
        for (const char* name : {"a.md", "b.MD", "c.txt", ".md", ".hidden.md", "d.md.bak", "e"})
            QVERIFY(writeFile(folder.path() + u'/' + QLatin1String(name), "x"));
        QStringList ids = idsOf(folder.list(DocumentFolder::Order::newestModifiedFirst));
        // The files are written within moments of each other, so their order by date is not
        // predictable; sorting leaves only the question of which ones are listed.
        ids.sort();
        QCOMPARE(ids, (QStringList {".hidden", "a"}));
    }

    void newestModifiedFirst()
    {
        QTemporaryDir dir;
        DocumentFolder folder(dir.path(), QStringLiteral("md"), {});
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Ages are seconds before `now`. "mid" and "mid2" share one age so that the rule for equal
        // dates is exercised too.
        const QList<std::pair<const char*, int>> ages = {{"old", 300}, {"new", 10}, {"mid", 100}, {"mid2", 100}};
        for (const auto& [name, age] : ages) {
            QFile file(folder.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // setFileTime works on an open file, and nothing is written afterwards that would move
            // the date again. Setting dates by hand avoids sleeping between files.
            QVERIFY(file.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime));
        }
        // Equal dates go by name.
        QCOMPARE(idsOf(folder.list(DocumentFolder::Order::newestModifiedFirst)),
                 (QStringList {"new", "mid", "mid2", "old"}));
    }

    void oldestCreatedFirst()
    {
        QTemporaryDir dir;
        DocumentFolder folder(dir.path(), QStringLiteral("json"), {});
        // Made in an order unlike the name order.
        for (const char* name : {"z", "a", "m"}) {
            QVERIFY(folder.write(QLatin1String(name), "{}", 1024));
            // The pause keeps the creation dates apart; without it two files could get the same
            // date and the order would be undecided.
            QThread::msleep(20);
        }
        const QList<DocumentFolder::Entry> entries = folder.list(DocumentFolder::Order::oldestCreatedFirst);
        QCOMPARE(entries.size(), 3);
        // Where the file system keeps birth times, that is the order; the
        // dates handed out are the creation dates either way.
        QStringList expected;
        // The expected order comes from the platform helper, given the files in name order, so
        // this comparison also holds where no birth times are kept.
        for (const QString& path : sortedByCreationDate({folder.filePath("a"), folder.filePath("m"), folder.filePath("z")}))
            expected << QFileInfo(path).completeBaseName();
        QCOMPARE(idsOf(entries), expected);
        for (const DocumentFolder::Entry& entry : entries)
            QCOMPARE(entry.date, creationDate(entry.path));
        // distantPast() is the answer when a file has no known creation date. Only with a real
        // date can the order of making, z then a then m, be demanded.
        if (creationDate(folder.filePath("a")) != distantPast())
            QCOMPARE(idsOf(entries), (QStringList {"z", "a", "m"}));
    }

    // Each save replaces a document's file; the listing must still follow
    // the order the documents were made in.
    void creationOrderSurvivesRewrites()
    {
        // On the checkout's file system, which keeps user attributes.
        QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/documents-XXXXXX"));
        // The directory is made beside the test program, not in the system's temporary location,
        // so creating it can fail on a read-only build folder.
        QVERIFY(dir.isValid());
        DocumentFolder folder(dir.path(), QStringLiteral("json"), {});
        for (const char* name : {"z", "a", "m"}) {
            QVERIFY(folder.write(QLatin1String(name), "{}", 1024));
            QThread::msleep(20);
        }
        // Rewriting z and then a, with a pause between, makes the two orders differ: by creation
        // z, a, m, and by modification a, z, m, since m was never touched again.
        QVERIFY(folder.write(QStringLiteral("z"), "{\"edited\":true}", 1024));
        QThread::msleep(20);
        QVERIFY(folder.write(QStringLiteral("a"), "{\"edited\":true}", 1024));
        // A second folder object has no memory of the writes above, so the creation order it
        // reports must have been read from disk.
        const DocumentFolder another(dir.path(), QStringLiteral("json"), {});
        QCOMPARE(idsOf(another.list(DocumentFolder::Order::oldestCreatedFirst)), (QStringList{"z", "a", "m"}));
        QCOMPARE(idsOf(another.list(DocumentFolder::Order::newestModifiedFirst)), (QStringList{"a", "z", "m"}));
    }

    // Hidden files a run ended part way through a write left beside the
    // documents: one holding what its document holds goes, any other goes
    // to the Trash under a name saying what it is. Only the exact shape of
    // our writes' own names counts: every other program's hidden, swap and
    // backup files stay where they are, and so do ours of this moment.
    void leftoversOfAnUnfinishedRunArePutAway_data()
    {
        // Each row puts one file beside an "A.md" that holds "note". A minimum age of 0 lets even
        // a file written just now count as a leftover.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("minAgeSecs");
        // Where it is afterwards: "kept", "removed", or the name it had in the Trash.
        QTest::addColumn<QString>("outcome");
        // "{A.md}" stands for the name one of our writes gives its file beside "A.md".
        QTest::newRow("ours, holding what the note holds") << "{A.md}" << QByteArray("note") << 0 << "removed";
        // The bytes differ from those of "A.md", so deleting the file would lose text. The
        // asterisk is a wildcard for the part of the Trash name that varies; the extension stays
        // last.
        QTest::newRow("ours, holding more") << "{A.md}" << QByteArray("note with a key") << 0
                                            << "A (unfinished save *).md";
        // No "B.md" exists in the folder, so there is nothing to compare with and the bytes may be
        // the only copy.
        QTest::newRow("ours, of a note never written") << "{B.md}" << QByteArray("only here") << 0
                                                       << "B (unfinished save *).md";
        QTest::newRow("ours, of the to-do list") << "{To Do.json}" << QByteArray("[]") << 0
                                                 << "To Do (unfinished save *).json";
        // Differs from the rows above by its age limit: the file is seconds old and the limit is
        // 60, so it may belong to a write still going on.
        QTest::newRow("ours, of a write of this moment") << "{A.md}" << QByteArray("only here") << 60 << "kept";
        QTest::newRow("vim's swap file") << ".A.md.swp" << QByteArray("b0VIM 9.0") << 0 << "kept";
        QTest::newRow("vim's next swap file") << ".A.md.swo" << QByteArray("b0VIM 9.0") << 0 << "kept";
        QTest::newRow("vim's swap file of the to-do list") << ".To Do.json.swp" << QByteArray("b0VIM 9.0") << 0
                                                           << "kept";
        QTest::newRow("a backup") << "A.md~" << QByteArray("older note") << 0 << "kept";
        QTest::newRow("emacs's lock") << ".#A.md" << QByteArray("user@host.42") << 0 << "kept";
        QTest::newRow("a hidden note") << ".ideas.md" << QByteArray("ideas") << 0 << "kept";
        QTest::newRow("a hidden note of a long name") << ".shopping list.md" << QByteArray("milk") << 0 << "kept";
        QTest::newRow("rsync's temporary file") << ".A.md.Xy12Ab" << QByteArray("theirs") << 0 << "kept";
        QTest::newRow("a sync client's temporary file") << ".syncthing.A.md.tmp" << QByteArray("theirs") << 0
                                                        << "kept";
        // This row and the ones ending in lower-case letters and digits come close to a temporary
        // name, a hidden document name plus a suffix, and still must be left alone.
        QTest::newRow("another client's partial file") << ".A.md.~a1b2c3d4e5" << QByteArray("theirs") << 0
                                                       << "kept";
        QTest::newRow("a short lower-case ending") << ".A.md.k3x9" << QByteArray("theirs") << 0 << "kept";
        QTest::newRow("a long lower-case ending") << ".A.md.k3x9k3x9k3x9" << QByteArray("theirs") << 0
                                                  << "kept";
        QTest::newRow("a hidden file") << ".hidden" << QByteArray("theirs") << 0 << "kept";
    }

    void leftoversOfAnUnfinishedRunArePutAway()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, minAgeSecs);
        QFETCH(QString, outcome);
        QTemporaryDir dir;
        const QString path = dir.path();
        // Strips the braces and asks for a real temporary name: "{A.md}" has six characters, so
        // mid(1, 4) gives "A.md".
        if (name.startsWith(u'{'))
            name = temporaryNameOfAWrite(name.mid(1, name.size() - 2));
        QVERIFY(!name.isEmpty());
        QVERIFY(writeFile(path + QStringLiteral("/A.md"), "note"));
        QVERIFY(writeFile(path + u'/' + name, bytes));
        QHash<QString, QByteArray> trashed;
        // Name and contents are recorded before the file is removed, as neither can be read
        // afterwards. The recorded name is the one the file has when it is handed over, so the
        // "unfinished save" name must already be on it by then.
        const TrashFunction trash = [&](const QString& at) {
            QFile file(at);
            trashed.insert(QFileInfo(at).fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : "");
            file.close();
            return QFile::remove(at) ? Trash::Result() : Trash::Result(Trash::Failure::noTrash);
        };
        DocumentFolder::putAwayLeftovers(path, trash, {}, minAgeSecs);

        // Hidden and system entries are included, otherwise a leftover that stayed behind could go
        // unnoticed.
        const QStringList left = QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        QCOMPARE(left.contains(name), outcome == QLatin1String("kept"));
        QVERIFY(left.contains(QStringLiteral("A.md")));
        // Two files when the leftover is kept, otherwise just "A.md". Counting also catches a
        // leftover that was renamed but never taken away.
        QCOMPARE(left.size(), outcome == QLatin1String("kept") ? 2 : 1);
        // A file that was kept or simply deleted must not have passed through the Trash; the
        // checks below are for trashed files alone.
        if (outcome == QLatin1String("kept") || outcome == QLatin1String("removed")) {
            QVERIFY(trashed.isEmpty());
            return;
        }
        QCOMPARE(trashed.size(), 1);
        // The converted pattern is anchored at both ends and takes the parentheses and dots
        // literally, so the whole Trash name has to match.
        const QRegularExpression shape(QRegularExpression::wildcardToRegularExpression(outcome));
        QVERIFY2(shape.match(trashed.keys().first()).hasMatch(), qPrintable(trashed.keys().first()));
        QCOMPARE(trashed.values().first(), bytes);
    }

    void writesReadsAndTrashes()
    {
        QTemporaryDir dir;
        QStringList trashed;
        DocumentFolder folder(dir.filePath(QStringLiteral("Canvas")), QStringLiteral("json"),
                              [&trashed](const QString& path) {
                                  trashed << path;
                                  return QFile::remove(path);
                              });
        // Writing creates the folder.
        QVERIFY(folder.write(QStringLiteral("A"), "{\"a\":1}", 7));
        const QList<DocumentFolder::Entry> entries = folder.list(DocumentFolder::Order::oldestCreatedFirst);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].path, folder.filePath(QStringLiteral("A")));
        // The text is exactly 7 bytes long, so a limit of 7 lets it through and the limit of 6 on
        // the next line refuses it.
        QCOMPARE(*DocumentFolder::read(entries[0], 7), QByteArray("{\"a\":1}"));
        QCOMPARE(DocumentFolder::read(entries[0], 6).error, SafeFile::ReadError::tooLarge);
        // What the reader would refuse is never written: the file stays.
        QCOMPARE(folder.write(QStringLiteral("A"), "{\"a\":12}", 7).error, SafeFile::WriteError::tooLarge);
        // The refused text had 8 bytes against a limit of 7. Reading the old text back shows that
        // the refusal came before the document was touched.
        QCOMPARE(*DocumentFolder::read(entries[0], 7), QByteArray("{\"a\":1}"));

        QVERIFY(folder.moveToTrash(QStringLiteral("A")));
        QCOMPARE(trashed, QStringList {folder.filePath(QStringLiteral("A"))});
        QVERIFY(folder.list(DocumentFolder::Order::oldestCreatedFirst).isEmpty());
        // Without a trash nothing is moved.
        DocumentFolder keeper(folder.path(), QStringLiteral("json"), {});
        // The same folder opened with an empty trash function: the move must report failure and
        // leave the file in place, not delete it.
        QVERIFY(keeper.write(QStringLiteral("B"), "{}", 1024));
        QVERIFY(!keeper.moveToTrash(QStringLiteral("B")));
        QVERIFY(QFileInfo::exists(keeper.filePath(QStringLiteral("B"))));
    }

    void aFolderThatIsNoFolderListsNothing()
    {
        QTemporaryDir dir;
        // A regular file takes the name the folder would need, so create() cannot succeed. Listing
        // then gives an empty list, and writing reports failure.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("Sheets")), "not a folder"));
        DocumentFolder folder(dir.filePath(QStringLiteral("Sheets")), QStringLiteral("json"), {});
        QVERIFY(!folder.create());
        QVERIFY(folder.list(DocumentFolder::Order::oldestCreatedFirst).isEmpty());
        QVERIFY(!folder.write(QStringLiteral("A"), "{}", 1024));
    }

    void identifiers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("upper case") << "AAAAAAAA-0000-4000-8000-000000000001" << true;
        QTest::newRow("lower case") << "aaaaaaaa-0000-4000-8000-000000000001" << true;
        // QUuid itself accepts braces, so DocumentId::read has to be stricter than a plain QUuid
        // parse.
        QTest::newRow("braces") << "{AAAAAAAA-0000-4000-8000-000000000001}" << false;
        QTest::newRow("no hyphens") << "AAAAAAAA000040008000000000000001" << false;
        // Still 36 characters with four hyphens, but the first comes after seven digits instead of
        // eight, so checking the length alone would not catch it.
        QTest::newRow("hyphen misplaced") << "AAAAAAA-A0000-4000-8000-000000000001" << false;
        QTest::newRow("not hex") << "GAAAAAAA-0000-4000-8000-000000000001" << false;
        QTest::newRow("empty") << "" << false;
    }
    void identifiers()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<QUuid> id = DocumentId::read(text);
        QCOMPARE(id.has_value(), valid);
        // The optional may be dereferenced only for valid rows. Lower-case input is accepted but
        // comes back in upper case, so one identifier has one written form.
        if (valid)
            QCOMPARE(DocumentId::text(*id), text.toUpper());
    }

    void freshIdentifiersAreUpperCaseUuids()
    {
        const QString a = DocumentId::make();
        // 32 hex digits and 4 hyphens make 36, which leaves no room for braces.
        QCOMPARE(a.size(), 36);
        QCOMPARE(a, a.toUpper());
        QVERIFY(DocumentId::read(a));
        QVERIFY(a != DocumentId::make());
    }

    void drops_data()
    {
        // The kind travels as an int, and drops() casts the actual kind the same way before
        // comparing.
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        using Choice = DocumentDrop::Choice;
        QTest::newRow("nothing is refused") << QList<QUrl>() << int(Choice::refused) << "";
        QTest::newRow("only the first of several files")
            << QList {QUrl::fromLocalFile("/tmp/one.csv"), QUrl::fromLocalFile("/tmp/two.csv")}
            << int(Choice::localFile) << "/tmp/one.csv";
        // The first URL decides alone: the local file after the web address is not used as a
        // fallback.
        QTest::newRow("a web address is never fetched")
            << QList {QUrl("https://example.com/data.csv"), QUrl::fromLocalFile("/tmp/two.csv")}
            << int(Choice::notLocal) << "";
        QTest::newRow("a file on another machine is not local")
            << QList {QUrl("file://server/share/data.csv")} << int(Choice::notLocal) << "";
        // A file URL may name a host. "localhost" counts as local and is absent from the resulting
        // path, while the "server" of the row above makes the drop notLocal.
        QTest::newRow("localhost is this machine")
            << QList {QUrl("file://localhost/tmp/a.csv")} << int(Choice::localFile) << "/tmp/a.csv";
    }
    void drops()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(int, kind);
        QFETCH(QString, path);
        const DocumentDrop::Choice choice = DocumentDrop::choose(urls);
        QCOMPARE(int(choice.kind), kind);
        QCOMPARE(choice.path, path);
    }
};

// Runs with a QCoreApplication and no display; applicationDirPath() above depends on that
// application object. The moc include that follows is needed because the Q_OBJECT class is defined
// in a source file.
QTEST_GUILESS_MAIN(TestDocuments)
#include "tst_documents.moc"
