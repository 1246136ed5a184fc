#include "core/RecentVersions.h"
#include "notes/NotesStore.h"

#include "core/SettledFile.h"
#include "platform/Defaults.h"
#include "support/OutsideShapes.h"
#include "support/OutsideWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

using OutsideShapes::Shape;
Q_DECLARE_METATYPE(OutsideShapes::Shape)

namespace {

// A fresh data folder with its own defaults and a trash folder beside it.
struct Folder {
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("prefs.json"))};
    bool trashWorks = true;
    QStringList trashed;

    QString notes() const { return dir.filePath(QStringLiteral("Notes")); }
    QString path(const QString& name) const { return notes() + u'/' + name; }

    void write(const QString& name, const QByteArray& bytes, int ageSeconds = 0)
    {
        QDir().mkpath(notes());
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Flushed first, or the close would stamp the file again.
        QVERIFY(file.flush());
        if (ageSeconds)
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                     QFileDevice::FileModificationTime));
    }
    QByteArray read(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QJsonObject names() const { return QJsonDocument::fromJson(read(QStringLiteral("names.json"))).object(); }

    std::unique_ptr<NotesStore> open()
    {
        return std::make_unique<NotesStore>(dir.path(), defaults, [this](const QString& file) {
            if (!trashWorks)
                return false;
            QDir().mkpath(dir.filePath(QStringLiteral("Trash (test)")));
            trashed << QFileInfo(file).fileName();
            return QFile::rename(file, dir.filePath(QStringLiteral("Trash (test)/")
                                                    + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                                    + u'-' + QFileInfo(file).fileName()));
        });
    }
};

// Short moments, so a test waits tenths of a second, not seconds.
constexpr SettledFile::Timing kTiming {100, 600, 5'000};

bool isUpperUuid(const QString& id)
{
    static const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return uuid.match(id).hasMatch();
}

QStringList ids(const NotesStore& store)
{
    QStringList list;
    for (const Note& note : store.notes())
        list << note.id;
    return list;
}

} // namespace

class TestNotesStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { SettledFile::setDefaultTiming(kTiming); }
    void emptyFolderGetsTheWelcomeNote();
    void onlyReadableMarkdownFilesLoad();
    void newestFirstAndNewNotesInFront();
    void currentNoteKey();
    void textWritesEveryTime();
    void renameTrimsAndClears();
    void namesSurviveABadEntryAndSkippedFiles();
    void anotherInstancesNamesAreMerged_data();
    void anotherInstancesNamesAreMerged();
    void deleteMovesToTheTrash();
    void failedTrashKeepsTheNote();
    void lateWriteForAGoneNoteIsDropped();
    void outsideChangesAreReadIn_data();
    void outsideChangesAreReadIn();
    void outsideChangeIsReadBeforeTheNextWrite();
    void noteChangedWhileNotCurrentIsReadWhenChosen();
    void outsideWritersDuringAWrite_data();
    void outsideWritersDuringAWrite();
    void latin1OutsideVersionIsReadAsText();
    void lineBegunWithTheSameWordsElsewhere_data();
    void lineBegunWithTheSameWordsElsewhere();
    void outsideVersionMadeFromAnOlderOneKeepsWhatWasTypedSince_data();
    void outsideVersionMadeFromAnOlderOneKeepsWhatWasTypedSince();
    void everyShapeOfOutsideWriteKeepsBothSides_data();
    void everyShapeOfOutsideWriteKeepsBothSides();
    void leavingANoteWhoseFileSettlesNeverWaits_data();
    void leavingANoteWhoseFileSettlesNeverWaits();
};

void TestNotesStore::emptyFolderGetsTheWelcomeNote()
{
    Folder folder;
    const auto store = folder.open();
    QCOMPARE(store->notes().size(), 1);
    const Note& note = store->notes().first();
    QVERIFY(isUpperUuid(note.id));
    QCOMPARE(note.text, NotesStore::kWelcomeText);
    QCOMPARE(note.title(), QStringLiteral("Welcome"));
    QCOMPARE(store->currentID(), note.id);
    QCOMPARE(folder.defaults.stringValue(QStringLiteral("currentNote")), note.id);
    // UTF-8, no byte-order mark, nothing else.
    QCOMPARE(folder.read(note.id + QStringLiteral(".md")), NotesStore::kWelcomeText.toUtf8());
}

void TestNotesStore::onlyReadableMarkdownFilesLoad()
{
    Folder folder;
    folder.write(QStringLiteral("a.md"), "# caf\xc3\xa9");
    folder.write(QStringLiteral("b.txt"), "text");
    folder.write(QStringLiteral("c.MD"), "upper");
    folder.write(QStringLiteral("d.md"), "caf\xe9");
    folder.write(QStringLiteral(".hidden.md"), "hidden");
    folder.write(QStringLiteral("big.md"), QByteArray(3'000'000, 'x'));
    const auto store = folder.open();
    QStringList loaded = ids(*store);
    loaded.sort();
    QCOMPARE(loaded, QStringList({".hidden", "a", "big"}));
    QCOMPARE(store->notes()[ids(*store).indexOf("a")].text, QStringLiteral("# café"));
    QCOMPARE(folder.read(QStringLiteral("d.md")), QByteArray("caf\xe9"));
}

void TestNotesStore::newestFirstAndNewNotesInFront()
{
    Folder folder;
    folder.write(QStringLiteral("old.md"), "old", 600);
    folder.write(QStringLiteral("new.md"), "new", 60);
    folder.write(QStringLiteral("middle.md"), "middle", 300);
    const auto store = folder.open();
    QCOMPARE(ids(*store), QStringList({"new", "middle", "old"}));
    QSignalSpy changed(store.get(), &NotesStore::notesChanged);
    store->newNote(QStringLiteral("fresh"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(store->notes().first().text, QStringLiteral("fresh"));
    QCOMPARE(store->currentID(), store->notes().first().id);
    QCOMPARE(store->text(), QStringLiteral("fresh"));
}

void TestNotesStore::currentNoteKey()
{
    Folder folder;
    folder.write(QStringLiteral("a.md"), "a", 60);
    folder.write(QStringLiteral("b.md"), "b", 120);
    folder.defaults.setValue(QStringLiteral("currentNote"), QStringLiteral("gone"));
    {
        const auto store = folder.open();
        QCOMPARE(store->currentID(), QStringLiteral("a"));
        QCOMPARE(folder.defaults.stringValue(QStringLiteral("currentNote")), QStringLiteral("a"));
        QSignalSpy current(store.get(), &NotesStore::currentIDChanged);
        store->setCurrentID(QStringLiteral("b"));
        store->setCurrentID(QStringLiteral("b"));
        QCOMPARE(current.count(), 1);
        store->setCurrentID(QStringLiteral("nothing"));
        QCOMPARE(store->currentID(), QStringLiteral("b"));
    }
    const auto again = folder.open();
    QCOMPARE(again->currentID(), QStringLiteral("b"));
    QCOMPARE(again->text(), QStringLiteral("b"));
}

void TestNotesStore::textWritesEveryTime()
{
    Folder folder;
    const auto store = folder.open();
    const QString file = store->currentID() + QStringLiteral(".md");
    QSignalSpy changed(store.get(), &NotesStore::notesChanged);
    store->setText(QStringLiteral("€ and \U0001F600\r\n"));
    QCOMPARE(folder.read(file), QStringLiteral("€ and \U0001F600\r\n").toUtf8());
    // Removed from outside: written again once the file stayed gone.
    QVERIFY(QFile::remove(folder.path(file)));
    store->setText(QStringLiteral("€ and \U0001F600\r\n"));
    QTRY_COMPARE(folder.read(file), QStringLiteral("€ and \U0001F600\r\n").toUtf8());
    QCOMPARE(changed.count(), 1);
}

void TestNotesStore::renameTrimsAndClears()
{
    Folder folder;
    const auto store = folder.open();
    const QString id = store->currentID();
    store->rename(QStringLiteral("  Shopping \n"));
    QCOMPARE(store->current().name, std::optional<QString>("Shopping"));
    QCOMPARE(folder.names(), QJsonObject({{id, "Shopping"}}));
    store->rename(QStringLiteral(" \n\t "));
    QCOMPARE(store->current().name, std::nullopt);
    QCOMPARE(store->current().title(), QStringLiteral("Welcome"));
    QCOMPARE(folder.names(), QJsonObject());
}

void TestNotesStore::anotherInstancesNamesAreMerged_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<bool>("renameHere");
    QTest::addColumn<bool>("renameThereToo");
    const QList<std::pair<const char*, Shape>> shapes {
        {"renamed over", Shape::renameOver},       {"rewritten in place", Shape::inPlace},
        {"emptied, a pause, written", Shape::truncatePauseWrite}, {"written in pieces", Shape::pieces},
        {"backup rename, then written", Shape::backupRename},     {"removed and made again", Shape::deleteRecreate},
    };
    for (const auto& [name, shape] : shapes) {
        QTest::addRow("%s, nothing renamed here", name) << shape << false << false;
        QTest::addRow("%s, renamed here meanwhile", name) << shape << true << false;
        QTest::addRow("%s, renamed on both sides", name) << shape << true << true;
    }
}

// Another instance renames note B in the names file while this one renames
// note A (or nothing): each name stays, on disk and on screen. When both
// rename A, ours stays and the user is told theirs, once.
void TestNotesStore::anotherInstancesNamesAreMerged()
{
    QFETCH(Shape, shape);
    QFETCH(bool, renameHere);
    QFETCH(bool, renameThereToo);
    Folder folder;
    folder.write(QStringLiteral("A.md"), "# a\n", 20);
    folder.write(QStringLiteral("B.md"), "# b\n", 10);
    const QByteArray before = R"({"A":"Alpha","B":"Bee"})";
    folder.write(QStringLiteral("names.json"), before);
    const auto store = folder.open();
    store->setCurrentID(QStringLiteral("A"));
    QSignalSpy told(store.get(), &NotesStore::renamedOnBothSides);
    const QByteArray theirs = renameThereToo ? R"({"A":"Shopping","B":"Groceries","C":"Made elsewhere"})"
                                             : R"({"A":"Alpha","B":"Groceries","C":"Made elsewhere"})";
    {
        OutsideShapes::Writer writer(shape, folder.path(QStringLiteral("names.json")), before, theirs, 100);
        if (renameHere) {
            QTest::qWait(20);
            store->rename(QStringLiteral("Plans"));
        }
    }
    const auto nameOf = [&](const QString& id) {
        for (const Note& note : store->notes()) {
            if (note.id == id)
                return note.name.value_or(QString());
        }
        return QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(nameOf(QStringLiteral("B")), QStringLiteral("Groceries"), 5000);
    const QJsonObject expected {{"A", renameHere ? "Plans" : "Alpha"}, {"B", "Groceries"}, {"C", "Made elsewhere"}};
    QTRY_COMPARE_WITH_TIMEOUT(folder.names(), expected, 5000);
    QCOMPARE(nameOf(QStringLiteral("A")), expected.value("A").toString());
    if (!renameHere)
        QCOMPARE(folder.read(QStringLiteral("names.json")), theirs);
    QCOMPARE(told.count(), renameThereToo ? 1 : 0);
    if (renameThereToo)
        QCOMPARE(told[0], QVariantList({QStringLiteral("Plans"), QStringLiteral("Shopping")}));
    // The next rename keeps theirs too.
    store->rename(QStringLiteral("Later"));
    QCOMPARE(folder.names().value("B").toString(), QStringLiteral("Groceries"));
}

void TestNotesStore::namesSurviveABadEntryAndSkippedFiles()
{
    Folder folder;
    folder.write(QStringLiteral("A.md"), "a", 60);
    folder.write(QStringLiteral("B.md"), "b", 120);
    folder.write(QStringLiteral("D.md"), "\xff\xfe", 180);
    folder.write(QStringLiteral("names.json"), R"({"A":"Alpha","B":5,"D":"Dee","X":"gone"})");
    const auto store = folder.open();
    QCOMPARE(ids(*store), QStringList({"A", "B"}));
    QCOMPARE(store->notes()[0].title(), QStringLiteral("Alpha"));
    QCOMPARE(store->notes()[1].name, std::nullopt);
    store->setCurrentID(QStringLiteral("B"));
    store->rename(QStringLiteral("Bee"));
    QCOMPARE(folder.names(), QJsonObject({{"A", "Alpha"}, {"B", "Bee"}, {"D", "Dee"}}));
}

void TestNotesStore::deleteMovesToTheTrash()
{
    Folder folder;
    const auto store = folder.open();
    const QString id = store->currentID();
    store->rename(QStringLiteral("Named"));
    QVERIFY(store->deleteCurrent());
    QCOMPARE(folder.trashed, QStringList(id + QStringLiteral(".md")));
    QVERIFY(!QFile::exists(folder.path(id + QStringLiteral(".md"))));
    QCOMPARE(store->notes().size(), 1);
    QCOMPARE(store->text(), QStringLiteral("# "));
    QCOMPARE(store->current().title(), QStringLiteral("Untitled"));
    QCOMPARE(folder.defaults.stringValue(QStringLiteral("currentNote")), store->currentID());
    QCOMPARE(folder.names(), QJsonObject());

    store->newNote(QStringLiteral("second"));
    const QString first = store->notes()[1].id;
    store->deleteCurrent();
    QCOMPARE(store->currentID(), first);
}

void TestNotesStore::failedTrashKeepsTheNote()
{
    Folder folder;
    folder.write(QStringLiteral("A.md"), "a", 60);
    folder.write(QStringLiteral("B.md"), "b", 120);
    folder.write(QStringLiteral("names.json"), R"({"A":"Alpha"})");
    folder.trashWorks = false;
    const auto store = folder.open();
    QSignalSpy changed(store.get(), &NotesStore::notesChanged);
    QCOMPARE(store->deleteCurrent().failure, Trash::Failure::notMoved);
    QCOMPARE(ids(*store), QStringList({"A", "B"}));
    QCOMPARE(store->currentID(), QStringLiteral("A"));
    QCOMPARE(folder.names(), QJsonObject({{"A", "Alpha"}}));
    QCOMPARE(changed.count(), 0);
}

void TestNotesStore::lateWriteForAGoneNoteIsDropped()
{
    Folder folder;
    folder.write(QStringLiteral("A.md"), "a", 60);
    folder.write(QStringLiteral("B.md"), "b", 120);
    const auto store = folder.open();
    store->deleteCurrent();
    store->setText(QStringLiteral("A"), QStringLiteral("late"));
    QVERIFY(!QFile::exists(folder.path(QStringLiteral("A.md"))));
    QCOMPARE(store->text(), QStringLiteral("b"));
    store->setText(QStringLiteral("B"), QStringLiteral("typed"));
    QCOMPARE(folder.read(QStringLiteral("B.md")), QByteArray("typed"));
}

namespace {

// The ways other programs change a file: appending in place (a shell's
// ">>"), writing a new file and renaming it over (most editors and sync
// clients), removing it and writing it anew.
enum class Writer { append, replace, recreate };

void writeOutside(const QString& path, const QByteArray& bytes, Writer how)
{
    if (how == Writer::append) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write(bytes) == bytes.size());
        return;
    }
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    const QByteArray whole = old.readAll() + bytes;
    old.close();
    if (how == Writer::recreate) {
        QVERIFY(QFile::remove(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(whole) == whole.size());
        return;
    }
    QSaveFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(whole);
    QVERIFY(file.commit());
}

} // namespace

void TestNotesStore::outsideChangesAreReadIn_data()
{
    QTest::addColumn<Writer>("how");
    QTest::newRow("appended in place") << Writer::append;
    QTest::newRow("replaced by a rename") << Writer::replace;
    QTest::newRow("removed and written again") << Writer::recreate;
}

// Every change another program makes comes in, again and again (the watch
// outlives files replaced under it); Tindelle's own writes are no outside
// change.
void TestNotesStore::outsideChangesAreReadIn()
{
    QFETCH(Writer, how);
    Folder folder;
    folder.write(QStringLiteral("A.md"), "a", 60);
    const auto store = folder.open();
    QSignalSpy outside(store.get(), &NotesStore::noteChangedOutside);
    store->setText(QStringLiteral("a\n"));
    QTest::qWait(50);
    QCOMPARE(outside.count(), 0);

    const QString path = folder.path(QStringLiteral("A.md"));
    writeOutside(path, "one\n", how);
    QTRY_COMPARE(store->text(), QStringLiteral("a\none\n"));
    QCOMPARE(outside.count(), 1);
    QCOMPARE(outside.first().first().toString(), QStringLiteral("A"));
    writeOutside(path, "two\n", how);
    QTRY_COMPARE(store->text(), QStringLiteral("a\none\ntwo\n"));

    store->setText(QStringLiteral("a\none\ntwo\nmine"));
    QCOMPARE(folder.read(QStringLiteral("A.md")), QByteArray("a\none\ntwo\nmine"));
    QTest::qWait(50);
    QCOMPARE(store->text(), QStringLiteral("a\none\ntwo\nmine"));
    QCOMPARE(outside.count(), 2);
}

// A keystroke that comes before the notice of an outside change waits for
// it to settle and is merged with it, not written over it.
void TestNotesStore::outsideChangeIsReadBeforeTheNextWrite()
{
    Folder folder;
    folder.write(QStringLiteral("A.md"), "list\n", 60);
    const auto store = folder.open();
    QSignalSpy outside(store.get(), &NotesStore::noteChangedOutside);
    const QString path = folder.path(QStringLiteral("A.md"));
    writeOutside(path, "synced\n", Writer::replace);
    // The editor still shows "list\n" and adds a word at its start.
    store->setText(QStringLiteral("A"), QStringLiteral("my list\n"), QStringLiteral("list\n"));
    QCOMPARE(folder.read(QStringLiteral("A.md")), QByteArray("list\nsynced\n"));
    QTRY_COMPARE(folder.read(QStringLiteral("A.md")), QByteArray("my list\nsynced\n"));
    QCOMPARE(store->text(), QStringLiteral("my list\nsynced\n"));
    QCOMPARE(outside.count(), 1);
    // A second stale keystroke, before the editor caught up, still merges.
    store->setText(QStringLiteral("A"), QStringLiteral("my list!\n"), QStringLiteral("my list\n"));
    QCOMPARE(folder.read(QStringLiteral("A.md")), QByteArray("my list!\nsynced\n"));
    // The notice arriving later finds nothing new.
    QTest::qWait(50);
    QCOMPARE(store->text(), QStringLiteral("my list!\nsynced\n"));
    QCOMPARE(outside.count(), 2);
}

void TestNotesStore::noteChangedWhileNotCurrentIsReadWhenChosen()
{
    Folder folder;
    folder.write(QStringLiteral("A.md"), "a", 60);
    folder.write(QStringLiteral("B.md"), "b", 120);
    const auto store = folder.open();
    QCOMPARE(store->currentID(), QStringLiteral("A"));
    writeOutside(folder.path(QStringLiteral("B.md")), " from elsewhere", Writer::replace);
    // Left alone for the quiet moment already: read at once.
    QTest::qWait(kTiming.quietMs + 20);
    store->setCurrentID(QStringLiteral("B"));
    QCOMPARE(store->text(), QStringLiteral("b from elsewhere"));
    store->setText(QStringLiteral("b from elsewhere, edited"));
    QCOMPARE(folder.read(QStringLiteral("B.md")), QByteArray("b from elsewhere, edited"));
}

void TestNotesStore::outsideWritersDuringAWrite_data()
{
    QTest::addColumn<bool>("byLink");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("theirs");
    QTest::addColumn<QString>("merged");
    QTest::addColumn<bool>("keptAside");
    using Kind = OutsideWriter::Kind;
    for (const bool byLink : {false, true}) {
        const char* how = byLink ? " (swapped by link)" : "";
        QTest::addRow("renamed over%s", how)
            << byLink << int(Kind::renameOver) << QByteArray("list\nsynced\n") << "my list\nsynced\n"
            << false;
        QTest::addRow("rewritten in place%s", how)
            << byLink << int(Kind::rewriteInPlace) << QByteArray("list\nsynced\n") << "my list\nsynced\n"
            << false;
        QTest::addRow("rewritten in place, size and time kept%s", how)
            << byLink << int(Kind::rewriteKeepingTimes) << QByteArray("LIST\n") << "my LIST\n"
            << false;
        QTest::addRow("appended to%s", how)
            << byLink << int(Kind::append) << QByteArray("synced\n") << "my list\nsynced\n"
            << false;
        // Their cut of the line typed on here leaves that line whole.
        QTest::addRow("cut to nothing%s", how) << byLink << int(Kind::truncate) << QByteArray() << "my list"
                                               << false;
        QTest::addRow("a Latin-1 line appended%s", how)
            << byLink << int(Kind::append) << QByteArray("caf\xe9\n") << "my list\ncaf\u00e9\n"
            << false;
        QTest::addRow("no text at all%s", how)
            << byLink << int(Kind::rewriteInPlace) << QByteArray("\x00\xff\xfe\x00", 4) << "my list\n"
            << true;
    }
}

// Another program writes the note in the very moment of the store's write
// (after the store looked, before its file takes the name): its version
// comes out of the swap and is merged with what was typed; one that is no
// text is moved aside and told of, never written over; one emptied goes
// back in place, and what was typed is merged once it stayed so.
void TestNotesStore::outsideWritersDuringAWrite()
{
    QFETCH(bool, byLink);
    QFETCH(int, kind);
    QFETCH(QByteArray, theirs);
    QFETCH(QString, merged);
    QFETCH(bool, keptAside);
    Folder folder;
    folder.write(QStringLiteral("A.md"), "list\n", 60);
    const auto store = folder.open();
    QSignalSpy outside(store.get(), &NotesStore::noteChangedOutside);
    QSignalSpy aside(store.get(), &NotesStore::outsideVersionKeptAside);
    {
        bool done = false;
        const OutsideWriter::DuringWrite during(
            [&](const QString& path) {
                if (!std::exchange(done, true))
                    QVERIFY(OutsideWriter::write(OutsideWriter::Kind(kind), path, theirs, theirs));
            },
            byLink);
        store->setText(QStringLiteral("my list\n"));
    }
    QTRY_COMPARE(store->text(), merged);
    QCOMPARE(folder.read(QStringLiteral("A.md")), merged.toUtf8());
    QCOMPARE(outside.count(), keptAside ? 0 : 1);
    QCOMPARE(aside.count(), keptAside ? 1 : 0);
    QStringList beside = QDir(folder.notes()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("A"));
    if (keptAside) {
        // Beside the note under a name of its own, not in the Trash.
        QVERIFY(folder.trashed.isEmpty());
        QCOMPARE(beside.size(), 2);
        beside.removeOne(QStringLiteral("A.md"));
        QVERIFY(beside.constFirst().startsWith(QStringLiteral("A (unreadable ")));
        QCOMPARE(folder.read(beside.constFirst()), theirs);
        beside = QStringList {QStringLiteral("A.md")};
    }
    // Nothing hidden is left beside the note.
    QCOMPARE(beside, QStringList {QStringLiteral("A.md")});
    // The next key finds nothing new.
    store->setText(merged + u'!');
    QCOMPARE(folder.read(QStringLiteral("A.md")), (merged + u'!').toUtf8());
}

// A line another program wrote in Latin-1 (not UTF-8) comes in as an
// imported file's would, and the next key keeps it.
void TestNotesStore::latin1OutsideVersionIsReadAsText()
{
    Folder folder;
    folder.write(QStringLiteral("A.md"), "list\n", 60);
    const auto store = folder.open();
    QVERIFY(
        OutsideWriter::write(OutsideWriter::Kind::append, folder.path(QStringLiteral("A.md")), {}, "caf\xe9 \x80\n"));
    QTRY_COMPARE(store->text(), QStringLiteral("list\ncaf\u00e9 \u20ac\n"));
    store->setText(QStringLiteral("list\ncaf\u00e9 \u20ac\n!"));
    QCOMPARE(folder.read(QStringLiteral("A.md")), QStringLiteral("list\ncaf\u00e9 \u20ac\n!").toUtf8());
}

void TestNotesStore::lineBegunWithTheSameWordsElsewhere_data()
{
    QTest::addColumn<int>("idleMs");
    QTest::addColumn<QString>("expected");
    QTest::newRow("while typing") << 0 << QStringLiteral("Shared\ncall the\ncall the p");
    QTest::newRow("typed a while ago") << 15'000 << QStringLiteral("Shared\ncall the p");
}

// Another machine's line that starts with the words the user is typing is
// a line of its own: the user's is not taken over under the caret. A line
// left a while ago and typed on there is that line typed on.
void TestNotesStore::lineBegunWithTheSameWordsElsewhere()
{
    QFETCH(int, idleMs);
    QFETCH(QString, expected);
    Folder folder;
    folder.write(QStringLiteral("A.md"), "Shared\n", 60);
    const auto store = folder.open();
    for (const QString typed : {QStringLiteral("c"), QStringLiteral("call"), QStringLiteral("call the")})
        store->setText(QStringLiteral("Shared\n") + typed);
    RecentClock::advance(idleMs);
    QVERIFY(OutsideWriter::write(OutsideWriter::Kind::renameOver, folder.path(QStringLiteral("A.md")),
                                 "Shared\ncall the p"));
    QTRY_VERIFY(store->text().contains(QStringLiteral("call the p")));
    QCOMPARE(store->text(), expected);
    QTRY_COMPARE(folder.read(QStringLiteral("A.md")), expected.toUtf8());
}

void TestNotesStore::outsideVersionMadeFromAnOlderOneKeepsWhatWasTypedSince_data()
{
    QTest::addColumn<bool>("duringAWrite");
    QTest::newRow("seen by the watch") << false;
    QTest::newRow("in the moment of a write") << true;
}

// A program that read the note a few keys ago and wrote its line on that
// version did not delete the keys typed since: both stay.
void TestNotesStore::outsideVersionMadeFromAnOlderOneKeepsWhatWasTypedSince()
{
    QFETCH(bool, duringAWrite);
    Folder folder;
    folder.write(QStringLiteral("A.md"), "list\n", 60);
    const auto store = folder.open();
    store->setText(QStringLiteral("list\nt"));
    store->setText(QStringLiteral("list\nte"));
    store->setText(QStringLiteral("list\ntea"));
    const QString path = folder.path(QStringLiteral("A.md"));
    const QByteArray theirs = "list\nt\nsynced\n";
    if (duringAWrite) {
        bool done = false;
        const OutsideWriter::DuringWrite during(
            [&](const QString& at) {
                if (!std::exchange(done, true))
                    QVERIFY(OutsideWriter::write(OutsideWriter::Kind::renameOver, at, theirs));
            },
            false);
        store->setText(QStringLiteral("list\nteas"));
    } else {
        QVERIFY(OutsideWriter::write(OutsideWriter::Kind::renameOver, path, theirs));
        QTRY_VERIFY(store->text().contains(QStringLiteral("synced")));
        store->setText(store->text().replace(QStringLiteral("tea"), QStringLiteral("teas")));
    }
    QCOMPARE(store->text(), QStringLiteral("list\nteas\nsynced\n"));
    QCOMPARE(folder.read(QStringLiteral("A.md")), QByteArray("list\nteas\nsynced\n"));
}

namespace {

// How another program's version is encoded.
enum class Encoding { utf8, latin1Line, utf16 };

} // namespace
Q_DECLARE_METATYPE(Encoding)

void TestNotesStore::everyShapeOfOutsideWriteKeepsBothSides_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<int>("mode");
    // Pauses longer than the quiet moment (100 ms) and shorter than the
    // while a short version must stay (600 ms); pieces within the moment.
    QTest::newRow("renamed over") << Shape::renameOver << 0 << Encoding::utf8 << 0644;
    QTest::newRow("rewritten in place") << Shape::inPlace << 0 << Encoding::utf8 << 0644;
    QTest::newRow("emptied, a pause, written") << Shape::truncatePauseWrite << 250 << Encoding::utf8 << 0644;
    QTest::newRow("written in pieces") << Shape::pieces << 20 << Encoding::utf8 << 0644;
    QTest::newRow("renamed to a backup, then written") << Shape::backupRename << 250 << Encoding::utf8 << 0644;
    QTest::newRow("removed, made again after a pause") << Shape::deleteRecreate << 250 << Encoding::utf8 << 0644;
    QTest::newRow("appended to") << Shape::append << 0 << Encoding::utf8 << 0644;
    QTest::newRow("a Latin-1 line appended") << Shape::append << 0 << Encoding::latin1Line << 0644;
    QTest::newRow("UTF-16 with a mark, in place") << Shape::inPlace << 0 << Encoding::utf16 << 0644;
    QTest::newRow("renamed over with mode 000") << Shape::renameOver << 0 << Encoding::utf8 << 0;
}

// Another program adds lines to the note in one of the shapes programs
// write in, while the user types ten keys a second and more (one every
// 20 ms here) before, during and after: the note and its file end up with
// every key typed and every line added, byte for byte, and the rest of the
// note as it was. A version that can't be read is kept beside the note,
// told of once, and our file keeps a mode we can read.
void TestNotesStore::everyShapeOfOutsideWriteKeepsBothSides()
{
    QFETCH(Shape, shape);
    QFETCH(int, pauseMs);
    QFETCH(Encoding, encoding);
    QFETCH(int, mode);
    Folder folder;
    QString rest;
    for (int i = 1; i <= 10; ++i)
        rest += QStringLiteral("line %1 na\u00efve r\u00e9sum\u00e9 \u2615 \u65e5\u672c\n").arg(i);
    folder.write(QStringLiteral("A.md"), (QStringLiteral("Title\n") + rest).toUtf8(), 60);
    const auto store = folder.open();
    QSignalSpy aside(store.get(), &NotesStore::outsideVersionKeptAside);
    const QString path = folder.path(QStringLiteral("A.md"));

    // The editor: a key at the end of the first line, its text taken again
    // whenever the store says another program changed it.
    QString editor = store->text();
    QString typed;
    connect(store.get(), &NotesStore::noteChangedOutside, this, [&] { editor = store->text(); });
    QTimer typist;
    typist.setInterval(20);
    connect(&typist, &QTimer::timeout, this, [&] {
        const QChar key(char16_t(u'a' + typed.size() % 26));
        typed += key;
        const QString base = editor;
        editor.insert(editor.indexOf(u'\n'), key);
        store->setText(QStringLiteral("A"), editor, base);
    });
    typist.start();
    QTest::qWait(100);

    // What they read and add to.
    const QByteArray read = folder.read(QStringLiteral("A.md"));
    const QString theirText = QString::fromUtf8(read);
    QByteArray theirs;
    QString added;
    switch (encoding) {
    case Encoding::utf8:
        added = QStringLiteral("added \u00e9\u2615 line\nand another\n");
        theirs = read + added.toUtf8();
        break;
    case Encoding::latin1Line:
        added = QStringLiteral("caf\u00e9 \u20ac\n");
        theirs = read + QByteArray("caf\xe9 \x80\n");
        break;
    case Encoding::utf16: {
        added = QStringLiteral("added in UTF-16 \u65e5\n");
        const QString whole = theirText + added;
        theirs = QByteArray("\xff\xfe") + QByteArray(reinterpret_cast<const char*>(whole.utf16()), whole.size() * 2);
        break;
    }
    }
    {
        OutsideShapes::Writer writer(shape, path, read, theirs, pauseMs, mode_t(mode));
        QTRY_VERIFY_WITH_TIMEOUT(writer.isDone(), 3'000);
    }
    QTest::qWait(100);
    typist.stop();

    const bool unreadable = mode == 0 && ::geteuid() != 0;
    const QString expected = QStringLiteral("Title") + typed + u'\n' + rest + (unreadable ? QString() : added);
    QTRY_COMPARE_WITH_TIMEOUT(folder.read(QStringLiteral("A.md")), expected.toUtf8(), 3'000);
    QCOMPARE(store->text(), expected);
    QCOMPARE(editor, expected);
    // Our own file is one we can read and write again.
    QFileInfo ours(path);
    QVERIFY(ours.permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QStringList beside = QDir(folder.notes()).entryList(QDir::Files | QDir::Hidden);
    if (unreadable) {
        QCOMPARE(aside.size(), 1);
        QCOMPARE(beside.size(), 2);
        QVERIFY(folder.trashed.isEmpty());
    } else {
        QCOMPARE(aside.size(), 0);
        // Nothing hidden is left beside the note but a backup made by them.
        QCOMPARE(beside.filter(QRegularExpression(QStringLiteral("^A\\.md$|^\\.A\\.md\\."))),
                 QStringList {QStringLiteral("A.md")});
    }
    // Nothing more comes of it.
    QTest::qWait(kTiming.quietMs * 3);
    QCOMPARE(folder.read(QStringLiteral("A.md")), expected.toUtf8());
}

void TestNotesStore::leavingANoteWhoseFileSettlesNeverWaits_data()
{
    QTest::addColumn<QString>("leave");
    QTest::newRow("another note chosen") << QStringLiteral("choose");
    QTest::newRow("a new note") << QStringLiteral("new");
    QTest::newRow("another note deleted") << QStringLiteral("delete other");
    // As the name field hands it on when the panel closes or another tool
    // is chosen.
    QTest::newRow("renamed, then left") << QStringLiteral("rename");
    QTest::newRow("left, chosen again, typed in") << QStringLiteral("back");
    QTest::newRow("left, chosen again, deleted") << QStringLiteral("delete");
    QTest::newRow("left, then the run ends") << QStringLiteral("quit");
}

// Another program empties a note, pauses and writes it (as several editors
// do) while the user types in it and leaves it: every way of leaving returns
// at once (a wait for the file would take the pause and more), the user
// types in the next note meanwhile, and once the write settled the note's
// file (or, deleted, its copy in the Trash) holds the other program's text
// and every key typed.
void TestNotesStore::leavingANoteWhoseFileSettlesNeverWaits()
{
    QFETCH(QString, leave);
    // An empty moment is waited out for 2 s here, so a store that waited
    // for the file on the way out would be held through the whole pause.
    SettledFile::setDefaultTiming({100, 2'000, 10'000});
    const auto restore = qScopeGuard([] { SettledFile::setDefaultTiming(kTiming); });
    constexpr int kPauseMs = 600;
    constexpr int kAtOnceMs = 250;
    Folder folder;
    QString rest;
    for (int i = 1; i <= 10; ++i)
        rest += QStringLiteral("line %1 na\u00efve \u2615\n").arg(i);
    folder.write(QStringLiteral("A.md"), (QStringLiteral("Title\n") + rest).toUtf8(), 60);
    folder.write(QStringLiteral("B.md"), "bee\n", 120);
    folder.write(QStringLiteral("C.md"), "sea\n", 180);
    const auto store = folder.open();
    QCOMPARE(store->currentID(), QStringLiteral("A"));
    const QString path = folder.path(QStringLiteral("A.md"));

    QString typed;
    const auto type = [&](const QString& keys) {
        for (const QChar key : keys) {
            const QString text = store->text();
            store->setText(QStringLiteral("A"), QString(text).insert(text.indexOf(u'\n'), key), text);
            typed += key;
        }
    };
    type(QStringLiteral("ab"));
    const QByteArray read = folder.read(QStringLiteral("A.md"));
    const QByteArray theirs = read + QByteArray("added by them \xe2\x98\x95\n");
    OutsideShapes::Writer writer(Shape::truncatePauseWrite, path, read, theirs, kPauseMs);
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(path).size(), 0, 2'000);
    // Typed while the file is empty: these keys wait in memory.
    type(QStringLiteral("cd"));
    QCOMPARE(folder.read(QStringLiteral("A.md")), QByteArray());

    QElapsedTimer took;
    took.start();
    const auto atOnce = [&](const char* what) {
        if (took.elapsed() >= kAtOnceMs)
            QFAIL(qPrintable(QStringLiteral("%1 took %2 ms").arg(QLatin1String(what)).arg(took.elapsed())));
        took.restart();
    };
    bool deleted = false;
    if (leave == QLatin1String("choose")) {
        store->setCurrentID(QStringLiteral("B"));
        atOnce("choosing another note");
    } else if (leave == QLatin1String("new")) {
        store->newNote(QStringLiteral("# "));
        atOnce("a new note");
    } else if (leave == QLatin1String("delete other")) {
        store->setCurrentID(QStringLiteral("B"));
        QVERIFY(store->deleteCurrent());
        atOnce("deleting another note");
        QCOMPARE(folder.trashed, QStringList {QStringLiteral("B.md")});
    } else if (leave == QLatin1String("rename")) {
        store->rename(QStringLiteral("Shopping"));
        store->setCurrentID(QStringLiteral("B"));
        atOnce("renaming and leaving");
    } else if (leave == QLatin1String("back")) {
        store->setCurrentID(QStringLiteral("B"));
        store->setCurrentID(QStringLiteral("A"));
        atOnce("leaving and coming back");
        type(QStringLiteral("ef"));
        atOnce("typing on");
    } else if (leave == QLatin1String("delete")) {
        store->setCurrentID(QStringLiteral("C"));
        store->setCurrentID(QStringLiteral("A"));
        QVERIFY(store->deleteCurrent());
        atOnce("deleting it");
        QVERIFY(!ids(*store).contains(QStringLiteral("A")));
        deleted = true;
    } else if (leave == QLatin1String("quit")) {
        store->setCurrentID(QStringLiteral("B"));
        atOnce("choosing another note");
        // Only the end of the run waits.
        store->finishWrites();
        took.restart();
    }
    // The next note takes keys at once while the left one waits.
    if (store->currentID() != QStringLiteral("A")) {
        const QString next = store->currentID();
        store->setText(next, store->text() + QStringLiteral("next"));
        atOnce("typing in the next note");
        QVERIFY(folder.read(next + QStringLiteral(".md")).endsWith("next"));
    }

    const QString expected = QStringLiteral("Title") + typed + u'\n' + rest + QStringLiteral("added by them \u2615\n");
    if (leave == QLatin1String("quit")) {
        // The run's end waited for the write and wrote what waited.
        QVERIFY(writer.isDone());
        QCOMPARE(QString::fromUtf8(folder.read(QStringLiteral("A.md"))), expected);
    }
    QVERIFY(QTest::qWaitFor([&] { return writer.isDone(); }, 3'000));
    if (deleted) {
        QTRY_COMPARE_WITH_TIMEOUT(folder.trashed.size(), 1, 5'000);
        QVERIFY(!QFile::exists(path));
        const QStringList inTrash = QDir(folder.dir.filePath(QStringLiteral("Trash (test)"))).entryList(QDir::Files);
        QCOMPARE(inTrash.size(), 1);
        QFile copy(folder.dir.filePath(QStringLiteral("Trash (test)/")) + inTrash.first());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(copy.readAll()), expected);
        QCOMPARE(folder.names().contains(QStringLiteral("A")), false);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(folder.read(QStringLiteral("A.md"))), expected, 5'000);
        const Note& note = store->notes()[ids(*store).indexOf(QStringLiteral("A"))];
        QCOMPARE(note.text, expected);
        if (leave == QLatin1String("rename"))
            QCOMPARE(folder.names().value(QStringLiteral("A")).toString(), QStringLiteral("Shopping"));
        // Chosen again: the note shows both sides.
        store->setCurrentID(QStringLiteral("A"));
        QCOMPARE(store->text(), expected);
    }
    // Nothing more comes of it.
    QTest::qWait(300);
    if (!deleted)
        QCOMPARE(QString::fromUtf8(folder.read(QStringLiteral("A.md"))), expected);
}

QTEST_GUILESS_MAIN(TestNotesStore)
#include "tst_notesstore.moc"
