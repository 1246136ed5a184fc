#include "core/DocumentDrop.h"
#include "core/DocumentFolder.h"
#include "core/DocumentId.h"
#include "platform/FileDates.h"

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

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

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
        for (const char* name : {"a.md", "b.MD", "c.txt", ".md", ".hidden.md", "d.md.bak", "e"})
            QVERIFY(writeFile(folder.path() + u'/' + QLatin1String(name), "x"));
        QStringList ids = idsOf(folder.list(DocumentFolder::Order::newestModifiedFirst));
        ids.sort();
        QCOMPARE(ids, (QStringList {".hidden", "a"}));
    }

    void newestModifiedFirst()
    {
        QTemporaryDir dir;
        DocumentFolder folder(dir.path(), QStringLiteral("md"), {});
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QList<std::pair<const char*, int>> ages = {{"old", 300}, {"new", 10}, {"mid", 100}, {"mid2", 100}};
        for (const auto& [name, age] : ages) {
            QFile file(folder.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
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
            QThread::msleep(20);
        }
        const QList<DocumentFolder::Entry> entries = folder.list(DocumentFolder::Order::oldestCreatedFirst);
        QCOMPARE(entries.size(), 3);
        // Where the file system keeps birth times, that is the order; the
        // dates handed out are the creation dates either way.
        QStringList expected;
        for (const QString& path : sortedByCreationDate({folder.filePath("a"), folder.filePath("m"), folder.filePath("z")}))
            expected << QFileInfo(path).completeBaseName();
        QCOMPARE(idsOf(entries), expected);
        for (const DocumentFolder::Entry& entry : entries)
            QCOMPARE(entry.date, creationDate(entry.path));
        if (creationDate(folder.filePath("a")) != distantPast())
            QCOMPARE(idsOf(entries), (QStringList {"z", "a", "m"}));
    }

    // Each save replaces a document's file; the listing must still follow
    // the order the documents were made in.
    void creationOrderSurvivesRewrites()
    {
        // On the checkout's file system, which keeps user attributes.
        QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/documents-XXXXXX"));
        QVERIFY(dir.isValid());
        DocumentFolder folder(dir.path(), QStringLiteral("json"), {});
        for (const char* name : {"z", "a", "m"}) {
            QVERIFY(folder.write(QLatin1String(name), "{}", 1024));
            QThread::msleep(20);
        }
        QVERIFY(folder.write(QStringLiteral("z"), "{\"edited\":true}", 1024));
        QThread::msleep(20);
        QVERIFY(folder.write(QStringLiteral("a"), "{\"edited\":true}", 1024));
        const DocumentFolder another(dir.path(), QStringLiteral("json"), {});
        QCOMPARE(idsOf(another.list(DocumentFolder::Order::oldestCreatedFirst)), (QStringList{"z", "a", "m"}));
        QCOMPARE(idsOf(another.list(DocumentFolder::Order::newestModifiedFirst)), (QStringList{"a", "z", "m"}));
    }

    // Hidden files a run ended part way through a write left beside the
    // documents: one holding what its document holds goes, any other goes
    // to the Trash under a name saying what it is; nothing else is touched,
    // nor are those of a write of this moment.
    void leftoversOfAnUnfinishedRunArePutAway()
    {
        QTemporaryDir dir;
        const QString path = dir.path();
        const QList<std::pair<const char*, QByteArray>> files = {
            {"A.md", "note"},          {".A.md.k3x9", "note"}, {".A.md.0zz", "note with a key"},
            {".B.md.q1", "only here"}, {".hidden", "theirs"},  {".A.md.Bak", "not ours"},
        };
        for (const auto& [name, bytes] : files)
            QVERIFY(writeFile(path + u'/' + QLatin1String(name), bytes));
        QStringList trashed;
        QHash<QString, QByteArray> trashedBytes;
        const TrashFunction trash = [&](const QString& at) {
            trashed << QFileInfo(at).fileName();
            QFile file(at);
            trashedBytes.insert(QFileInfo(at).fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : "");
            file.close();
            return QFile::remove(at) ? Trash::Result() : Trash::Result(Trash::Failure::noTrash);
        };
        const auto names = [&] { return QDir(path).entryList(QDir::Files | QDir::Hidden, QDir::Name); };
        // Written a moment ago: another run's write, perhaps.
        DocumentFolder::putAwayLeftovers(path, trash);
        QCOMPARE(names().size(), files.size());
        QVERIFY(trashed.isEmpty());

        DocumentFolder::putAwayLeftovers(path, trash, {}, 0);
        QCOMPARE(names(), (QStringList {".A.md.Bak", ".hidden", "A.md"}));
        QCOMPARE(trashed.size(), 2);
        QVERIFY(trashed.filter(QRegularExpression(QStringLiteral("^A \\(unfinished save .*\\)\\.md$"))).size() == 1);
        QVERIFY(trashed.filter(QRegularExpression(QStringLiteral("^B \\(unfinished save .*\\)\\.md$"))).size() == 1);
        QList<QByteArray> kept = trashedBytes.values();
        std::sort(kept.begin(), kept.end());
        QCOMPARE(kept, (QList<QByteArray> {"note with a key", "only here"}));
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
        QCOMPARE(*DocumentFolder::read(entries[0], 7), QByteArray("{\"a\":1}"));
        QCOMPARE(DocumentFolder::read(entries[0], 6).error, SafeFile::ReadError::tooLarge);
        // What the reader would refuse is never written: the file stays.
        QCOMPARE(folder.write(QStringLiteral("A"), "{\"a\":12}", 7).error, SafeFile::WriteError::tooLarge);
        QCOMPARE(*DocumentFolder::read(entries[0], 7), QByteArray("{\"a\":1}"));

        QVERIFY(folder.moveToTrash(QStringLiteral("A")));
        QCOMPARE(trashed, QStringList {folder.filePath(QStringLiteral("A"))});
        QVERIFY(folder.list(DocumentFolder::Order::oldestCreatedFirst).isEmpty());
        // Without a trash nothing is moved.
        DocumentFolder keeper(folder.path(), QStringLiteral("json"), {});
        QVERIFY(keeper.write(QStringLiteral("B"), "{}", 1024));
        QVERIFY(!keeper.moveToTrash(QStringLiteral("B")));
        QVERIFY(QFileInfo::exists(keeper.filePath(QStringLiteral("B"))));
    }

    void aFolderThatIsNoFolderListsNothing()
    {
        QTemporaryDir dir;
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
        QTest::newRow("braces") << "{AAAAAAAA-0000-4000-8000-000000000001}" << false;
        QTest::newRow("no hyphens") << "AAAAAAAA000040008000000000000001" << false;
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
        if (valid)
            QCOMPARE(DocumentId::text(*id), text.toUpper());
    }

    void freshIdentifiersAreUpperCaseUuids()
    {
        const QString a = DocumentId::make();
        QCOMPARE(a.size(), 36);
        QCOMPARE(a, a.toUpper());
        QVERIFY(DocumentId::read(a));
        QVERIFY(a != DocumentId::make());
    }

    void drops_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        using Choice = DocumentDrop::Choice;
        QTest::newRow("nothing is refused") << QList<QUrl>() << int(Choice::refused) << "";
        QTest::newRow("only the first of several files")
            << QList {QUrl::fromLocalFile("/tmp/one.csv"), QUrl::fromLocalFile("/tmp/two.csv")}
            << int(Choice::localFile) << "/tmp/one.csv";
        QTest::newRow("a web address is never fetched")
            << QList {QUrl("https://example.com/data.csv"), QUrl::fromLocalFile("/tmp/two.csv")}
            << int(Choice::notLocal) << "";
        QTest::newRow("a file on another machine is not local")
            << QList {QUrl("file://server/share/data.csv")} << int(Choice::notLocal) << "";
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

QTEST_GUILESS_MAIN(TestDocuments)
#include "tst_documents.moc"
