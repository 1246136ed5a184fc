/*
 * Runs a canvas store against a temporary data folder: a test fills the folder where it needs to,
 * builds a store over it, calls the store, then compares its list, the files and the recorded
 * trash moves with what is expected. A second store over the same folder stands for the next start
 * of the program. Updates are written in the background, so their files are looked at after
 * finishWrites(), a deletion or the end of the store. Large files are read late as well, so those
 * tests go through the event loop or finishLoading() before they judge the outcome.
 */
#include "canvas/CanvasFile.h"
#include "core/DocumentId.h"
#include "canvas/CanvasStore.h"
#include "support/DataFolder.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

// The canvas store over a temporary data folder: what it loads and in which
// order, the migration of the single legacy file, the current canvas, the
// unsaved first canvas, deletion, renaming, and picture import.
class TestCanvasStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void emptyFolderShowsAnUnsavedCanvas();
    void loadsOldestFirstAndSkipsWhatItCantRead();
    void currentCanvasPreference();
    void updateWritesOnlyWhenAsked();
    void refusedSaveKeepsTheOldFile();
    void pendingWritesFinishBeforeDeleteAndQuit();
    // Qt Test finds the rows for a slot by its name plus "_data" and runs that slot first.
    // Renaming one of the pair without the other leaves QFETCH with no data.
    void largeCanvasIsReadAfterTheStart_data();
    void largeCanvasIsReadAfterTheStart();
    void migratesTheLegacyFile();
    void legacyMigrationRule_data();
    void legacyMigrationRule();
    void sameIdInTwoFiles_data();
    void sameIdInTwoFiles();
    void newRenameAndDelete();
    void deletingTheOnlyCanvas();
    void rename_data();
    void rename();
    void importFitsAndCentres_data();
    void importFitsAndCentres();
    void importRefusals();
    void demoCanvasIsNotWritten();
    void whatFitsIsCountedToTheByte_data();
    void whatFitsIsCountedToTheByte();

private:
    std::unique_ptr<CanvasStore> makeStore();
    QString canvasFile(const QUuid& id) const;
    void writeDoc(const QString& fileName, const CanvasDoc& doc);

    // Must outlive the stores built over it, since a store still writes into the folder while it
    // is destroyed. This holds because the stores are locals of the test functions and the folder
    // is replaced in init(), between tests.
    std::unique_ptr<DataFolder> m_data;
};

namespace {

// The default argument is evaluated at each call, so two calls without an id give two different
// canvases. Pass an id to get a second canvas that claims the same one.
CanvasDoc doc(const QString& name, QUuid id = QUuid::createUuid())
{
    CanvasDoc d = makeCanvasDoc(name);
    d.id = id;
    return d;
}

// Gives the bytes of a real, decodable PNG of one colour. The format is named because a buffer has
// no file name from which the writer could take it.
QByteArray pngOf(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

QStringList namesOf(const QList<CanvasDoc>& docs)
{
    QStringList names;
    for (const CanvasDoc& d : docs)
        names << d.name;
    return names;
}

} // namespace

// Qt Test calls this before each test function and again before each data row, so no row sees the
// files, the preference or the trash list of the one before.
void TestCanvasStore::init()
{
    m_data = std::make_unique<DataFolder>();
}

// Each call reads the folder afresh, which is how a test restarts the program. The preferences and
// the trash come from m_data, so what a store does to them can be checked there, even after that
// store is gone.
std::unique_ptr<CanvasStore> TestCanvasStore::makeStore()
{
    return std::make_unique<CanvasStore>(m_data->path(), *m_data->defaults, m_data->trash());
}

// Relative to the data folder, as m_data's read() and write() take it. Wrap it in
// m_data->filePath() for QFileInfo or for a comparison with the trash list, which holds full
// paths.
QString TestCanvasStore::canvasFile(const QUuid& id) const
{
    return QStringLiteral("Canvas/") + CanvasFile::fileName(id);
}

// The file name is free of the canvas's id, so a test can store a canvas under a foreign name or
// put one id into two files. The canvas must be one that encode() accepts: the result is
// dereferenced unchecked, and a NaN width, for one, is refused.
void TestCanvasStore::writeDoc(const QString& fileName, const CanvasDoc& d)
{
    m_data->write(QStringLiteral("Canvas/") + fileName, *CanvasFile::encode(d));
}

void TestCanvasStore::emptyFolderShowsAnUnsavedCanvas()
{
    auto store = makeStore();
    QCOMPARE(store->docs().size(), 1);
    const CanvasDoc& first = store->current();
    QCOMPARE(first.name, QStringLiteral("Canvas 1"));
    QCOMPARE(QSizeF(first.width, first.height), QSizeF(1080, 1080));
    QCOMPARE(first.background, std::optional<qint64>(1));
    QVERIFY(first.items.isEmpty());
    QCOMPARE(m_data->files(QStringLiteral("Canvas")), QStringList());
    // The preference names the new canvas although it has no file yet.
    QCOMPARE(m_data->defaults->stringValue(QStringLiteral("currentCanvas")), DocumentId::text(first.id));
    // Its file appears with the first saved change, not with an unsaved one.
    store->update(false, [](CanvasDoc& d) { d.background.reset(); });
    QCOMPARE(m_data->files(QStringLiteral("Canvas")), QStringList());
    // The first change asked to be saved writes the whole canvas, so the file also carries what
    // the unsaved change before it left in memory.
    store->update(true, [](CanvasDoc& d) { d.background = 3; });
    store->finishWrites();
    QCOMPARE(CanvasFile::decode(m_data->read(canvasFile(first.id))), std::optional(store->current()));
}

void TestCanvasStore::loadsOldestFirstAndSkipsWhatItCantRead()
{
    // Made in this order; their names sort the other way.
    const QStringList names {"Oldest", "Middle", "Newest"};
    // Sorted by name these would load as Newest, Middle, Oldest, so the expected order can only
    // come from the creation times.
    QStringList fileNames {"C.json", "B.json", "A.json"};
    for (int i = 0; i < 3; ++i) {
        writeDoc(fileNames[i], doc(names[i]));
        // Keeps the creation times apart. Without the pause two files could get the same time and
        // their order would be left to chance.
        QThread::msleep(20);
    }
    // The order rests on creation times, so a file system without them is reported by name here
    // instead of as a puzzling wrong order further down.
    QVERIFY2(QFileInfo(m_data->filePath(QStringLiteral("Canvas/C.json"))).birthTime().isValid(),
             "this file system keeps no creation dates");
    m_data->write(QStringLiteral("Canvas/broken.json"), "{\"id\":");
    // This file and the text file hold valid canvases, so it is their extension that keeps them
    // off the list: ".JSON" in capitals does not count as ".json". The broken file has the right
    // extension and fails on its content.
    writeDoc(QStringLiteral("upper.JSON"), doc(QStringLiteral("Upper case")));
    writeDoc(QStringLiteral("notes.txt"), doc(QStringLiteral("Text")));
    auto store = makeStore();
    QCOMPARE(namesOf(store->docs()), names);
    QVERIFY(m_data->files(QStringLiteral("Canvas")).contains(QStringLiteral("broken.json")));
    // The first canvas is current when the preference names none.
    QCOMPARE(store->current().name, QStringLiteral("Oldest"));
}

void TestCanvasStore::currentCanvasPreference()
{
    const CanvasDoc a = doc(QStringLiteral("A"));
    const CanvasDoc b = doc(QStringLiteral("B"));
    writeDoc(CanvasFile::fileName(a.id), a);
    QThread::msleep(20);
    writeDoc(CanvasFile::fileName(b.id), b);
    // The id is stored in lower case to show that reading the preference does not depend on the
    // case. Further down the store writes it back in the form DocumentId::text() gives.
    m_data->defaults->setValue(QStringLiteral("currentCanvas"), DocumentId::text(b.id).toLower());
    {
        auto store = makeStore();
        QCOMPARE(store->currentID(), b.id);
        QSignalSpy changed(store.get(), &CanvasStore::currentIDChanged);
        // Choosing the canvas already current rewrites the preference and tells nobody.
        m_data->defaults->setValue(QStringLiteral("currentCanvas"), QStringLiteral("x"));
        store->setCurrentID(b.id);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(m_data->defaults->stringValue(QStringLiteral("currentCanvas")), DocumentId::text(b.id));
        store->setCurrentID(a.id);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(store->current().name, QStringLiteral("A"));
    }
    // A preference naming a canvas that is gone: the first one, written back.
    m_data->defaults->setValue(QStringLiteral("currentCanvas"), DocumentId::text(QUuid::createUuid()));
    auto store = makeStore();
    QCOMPARE(store->currentID(), a.id);
    QCOMPARE(m_data->defaults->stringValue(QStringLiteral("currentCanvas")), DocumentId::text(a.id));
}

void TestCanvasStore::updateWritesOnlyWhenAsked()
{
    const CanvasDoc a = doc(QStringLiteral("A"));
    writeDoc(CanvasFile::fileName(a.id), a);
    auto store = makeStore();
    QSignalSpy changed(store.get(), &CanvasStore::docsChanged);
    // Declared outside the loop so that the lambda changes one item step by step. After the third
    // step x is 3 in memory while the file still holds no items.
    CanvasItem item;
    item.id = QUuid::createUuid();
    item.kind = QStringLiteral("rect");
    // A drag: every step in memory, the release on disk.
    for (int step = 1; step <= 3; ++step)
        store->update(false, [&](CanvasDoc& d) { item.x = step; d.items = {item}; });
    QCOMPARE(changed.count(), 3);
    QCOMPARE(CanvasFile::decode(m_data->read(canvasFile(a.id)))->items.size(), 0);
    // An empty change with the save flag set is how a drag ends: the content is the same, so
    // docsChanged stays at 3, yet the position left by the last unsaved step must reach the disk.
    store->update(true, [](CanvasDoc&) {});
    QCOMPARE(changed.count(), 3); // no change, but written
    store->finishWrites();
    QCOMPARE(CanvasFile::decode(m_data->read(canvasFile(a.id)))->items.first().x, 3.0);
    // Nothing happens when the current id names no canvas.
    store->setCurrentID(QUuid::createUuid());
    store->update(true, [](CanvasDoc& d) { d.name = QStringLiteral("lost"); });
    QVERIFY(!namesOf(store->docs()).contains(QStringLiteral("lost")));
}

void TestCanvasStore::refusedSaveKeepsTheOldFile()
{
    auto store = makeStore();
    store->update(true, [](CanvasDoc& d) { d.name = QStringLiteral("Kept"); });
    store->finishWrites();
    const QByteArray before = m_data->read(canvasFile(store->currentID()));
    QVERIFY(!before.isEmpty());
    // Created after the first save has finished, so the count below covers the refused save alone.
    QSignalSpy written(store.get(), &CanvasStore::writeFinished);
    // JSON has no way to write NaN, so this canvas can't be encoded. The save must fail before the
    // file is touched, leaving the bytes of the good save in place.
    store->update(true, [](CanvasDoc& d) { d.width = std::numeric_limits<double>::quiet_NaN(); });
    store->finishWrites();
    QCOMPARE(m_data->read(canvasFile(store->currentID())), before);
    // The refusal still reaches the user.
    QCOMPARE(written.count(), 1);
    // The third argument of writeFinished carries the result, and it converts to false for a
    // failed write.
    QVERIFY(!written.first().at(2).value<SafeFile::WriteResult>());
}

void TestCanvasStore::pendingWritesFinishBeforeDeleteAndQuit()
{
    // Big enough that its write is still under way when the next call comes.
    CanvasItem stroke;
    stroke.id = QUuid::createUuid();
    stroke.kind = CanvasKind::draw;
    // 100,000 points make encoding and writing slow enough to overlap with the deletion. With a
    // small canvas the write could be over by then, and a missing wait would go unnoticed.
    stroke.points = QList<CanvasPoint>(100'000, CanvasPoint {3.25, 4.5, {}});
    QUuid deleted;
    QUuid kept;
    {
        auto store = makeStore();
        // The store now holds two canvases: the unsaved first one and this one, which is current.
        // After the deletion the first one is left to take the second pending write.
        store->newCanvas();
        deleted = store->currentID();
        store->update(true, [&](CanvasDoc& d) { d.items = {stroke}; });
        // Deleting waits for it: the file does not come back after the move.
        store->deleteCurrent();
        QCOMPARE(m_data->trashed, QStringList {m_data->filePath(canvasFile(deleted))});
        kept = store->currentID();
        store->update(true, [&](CanvasDoc& d) { d.items = {stroke}; });
        // Destroyed as at quit, with that write still pending.
    }
    QVERIFY(!QFileInfo::exists(m_data->filePath(canvasFile(deleted))));
    const QStringList inTrash = QDir(m_data->filePath(QStringLiteral("Trash (test)"))).entryList(QDir::Files);
    QCOMPARE(inTrash.size(), 1);
    // The trashed file already holds the stroke, so the write was finished before the move. Had
    // the deletion only cancelled the write, the older file without the stroke would lie here.
    QCOMPARE(CanvasFile::decode(m_data->read(QStringLiteral("Trash (test)/") + inTrash.first()))->items,
             QList<CanvasItem> {stroke});
    // Nobody called finishWrites() for this canvas, so the stroke can be in its file only because
    // the store's destructor waited for the write.
    QCOMPARE(CanvasFile::decode(m_data->read(canvasFile(kept)))->items, QList<CanvasItem> {stroke});
}

void TestCanvasStore::largeCanvasIsReadAfterTheStart_data()
{
    QTest::addColumn<bool>("broken");
    QTest::newRow("readable: its content arrives") << false;
    QTest::newRow("unreadable: dropped, the file left alone") << true;
}

void TestCanvasStore::largeCanvasIsReadAfterTheStart()
{
    QFETCH(bool, broken);
    const CanvasDoc small = doc(QStringLiteral("Small"));
    writeDoc(CanvasFile::fileName(small.id), small);
    QThread::msleep(20);
    // The quotes are escaped in the file, so the name shown before the whole file is read has to
    // be unescaped correctly from its beginning.
    CanvasDoc large = doc(QStringLiteral("Large \"one\""));
    CanvasItem stroke;
    stroke.id = QUuid::createUuid();
    stroke.kind = CanvasKind::draw;
    QList<CanvasPoint> points;
    // The coordinates are mostly fractions with many digits, which makes the file large and also
    // tests that they come back exactly: the readable row compares the whole canvas with the one
    // encoded here.
    for (int i = 0; i < 300'000; ++i)
        points.append({i / 300.0 + 0.25, 500 + (i % 1000) / 7.0, {}});
    stroke.points = points;
    large.items = {stroke};
    QByteArray bytes = *CanvasFile::encode(large);
    if (broken)
        bytes.chop(1);
    // Guards the test itself: should the threshold grow past this file, the store would read it at
    // once and the late path would no longer be tested.
    QVERIFY(bytes.size() > CanvasStore::kLoadAtOnceBytes);
    m_data->write(canvasFile(large.id), bytes);
    m_data->defaults->setValue(QStringLiteral("currentCanvas"), DocumentId::text(large.id));

    auto store = makeStore();
    QSignalSpy changed(store.get(), &CanvasStore::docsChanged);
    QSignalSpy written(store.get(), &CanvasStore::writeFinished);
    // Listed at once, under the name its file begins with, and current.
    QCOMPARE(namesOf(store->docs()), (QStringList {"Small", "Large \"one\""}));
    QCOMPARE(store->currentID(), large.id);
    if (store->isLoading(large.id)) {
        // Nothing shown and nothing taken while it is read: a picture is
        // refused before anything is copied into the folder.
        QVERIFY(store->current().items.isEmpty());
        m_data->write(QStringLiteral("photo.png"), pngOf(40, 30));
        const CanvasStore::ImportOutcome imported = store->importImage(m_data->filePath(QStringLiteral("photo.png")));
        QVERIFY(!imported);
        QCOMPARE(imported.refusal, CanvasPictures::Refusal::loading);
        QVERIFY(QDir(m_data->filePath(QStringLiteral("Canvas"))).entryList({"*.png"}).isEmpty());
        // These three calls must be dropped, not put off. Carried out now, they would write or
        // trash a file whose items are not in memory yet; carried out later, they would show up in
        // the checks after loading.
        store->update(true, [](CanvasDoc& d) { d.name = QStringLiteral("Changed"); });
        store->save(store->current());
        store->deleteCurrent();
        QCOMPARE(store->current().id, large.id);
        QCOMPARE(store->current().name, QStringLiteral("Large \"one\""));
    }
    // Its content arrives through the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(!store->isLoading(large.id), 60000);
    QVERIFY(changed.count() >= 1);
    store->finishWrites();
    // No write took place and nothing was trashed, so the calls made during loading left nothing
    // behind that ran once the content had arrived.
    QCOMPARE(written.count(), 0);
    QVERIFY(m_data->trashed.isEmpty());
    if (broken) {
        QCOMPARE(namesOf(store->docs()), QStringList {"Small"});
        QCOMPARE(store->currentID(), small.id);
        // Changes elsewhere never touch it.
        store->update(true, [](CanvasDoc& d) { d.name = QStringLiteral("Edited"); });
        store->finishWrites();
    } else {
        QCOMPARE(store->current(), large);
    }
    // Holds for both rows. Reading must not rewrite the file, and one that can't be read keeps its
    // exact bytes even after the other canvas was edited and saved.
    QCOMPARE(m_data->read(canvasFile(large.id)), bytes);
}

void TestCanvasStore::migratesTheLegacyFile()
{
    const CanvasDoc a = doc(QStringLiteral("Legacy A"));
    const CanvasDoc b = doc(QStringLiteral("Legacy B"));
    // The legacy file is one JSON array of canvases. An encoded canvas is a JSON object, so
    // joining two with a comma between brackets gives such an array.
    m_data->write(QStringLiteral("canvases.json"), "[" + *CanvasFile::encode(a) + "," + *CanvasFile::encode(b) + "]");
    auto store = makeStore();
    QCOMPARE(namesOf(store->docs()), (QStringList {"Legacy A", "Legacy B"}));
    // Read without finishWrites(): the migrated files are already on disk when the constructor
    // returns, and the old file goes to the trash only with them.
    QCOMPARE(m_data->files(QStringLiteral("Canvas")).size(), 2);
    QCOMPARE(CanvasFile::decode(m_data->read(canvasFile(b.id))), std::optional(b));
    QCOMPARE(m_data->trashed, QStringList {m_data->filePath(QStringLiteral("canvases.json"))});
}

// In these rows filesAfter counts what lies in the Canvas folder afterwards, unreadable files
// included. A migration beside one damaged file gives 1 + 2 = 3. Where nothing is migrated into an
// empty folder, the unsaved "Canvas 1" leaves 0.
void TestCanvasStore::legacyMigrationRule_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("legacy");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("filesAfter");
    QTest::addColumn<bool>("trashed");
    QTest::newRow("a readable canvas in the folder: ignored") << "readable"
                                                              << "two" << QStringList {"Mine"} << 1 << false;
    QTest::newRow("only an unreadable file in the folder: migrated")
        << "unreadable"
        << "two" << QStringList {"Legacy A", "Legacy B"} << 3 << true;
    // Files past kLoadAtOnceBytes are read after the start; the rule is the same.
    QTest::newRow("only a large unreadable file named by an id: migrated once read")
        << "large unreadable"
        << "two" << QStringList {"Legacy A", "Legacy B"} << 3 << true;
    QTest::newRow("only a large unreadable file of another name: migrated once read")
        << "large unreadable, other name"
        << "two" << QStringList {"Legacy A", "Legacy B"} << 3 << true;
    QTest::newRow("a large readable canvas in the folder: ignored")
        << "large readable"
        << "two" << QStringList {"Mine"} << 1 << false;
    QTest::newRow("one entry can't be decoded: nothing migrated")
        << "empty"
        << "broken entry" << QStringList {"Canvas 1"} << 0 << false;
    QTest::newRow("not an array: nothing migrated") << "empty"
                                                    << "object" << QStringList {"Canvas 1"} << 0 << false;
    QTest::newRow("an empty array: nothing migrated") << "empty"
                                                      << "[]" << QStringList {"Canvas 1"} << 0 << false;
    // A folder stands where the first canvas's file belongs: the write fails,
    // the migration ends there, and the file stays for the user.
    QTest::newRow("a failed write ends it") << "empty"
                                            << "first blocked" << QStringList {"Legacy A", "Legacy B"} << 0 << false;
    // An unreadable file already named by a canvas is never written over.
    QTest::newRow("a damaged file of its name keeps that canvas out")
        << "empty"
        << "first damaged" << QStringList {"Legacy B"} << 1 << false;
}

void TestCanvasStore::legacyMigrationRule()
{
    QFETCH(QString, folder);
    QFETCH(QString, legacy);
    QFETCH(QStringList, shown);
    QFETCH(int, filesAfter);
    QFETCH(bool, trashed);
    const CanvasDoc a = doc(QStringLiteral("Legacy A"));
    const CanvasDoc b = doc(QStringLiteral("Legacy B"));
    // "Mine" goes under a name made from a different id than its own. A canvas that can be read is
    // enough to rule the migration out, whatever its file is called.
    if (folder == u"readable")
        writeDoc(CanvasFile::fileName(QUuid::createUuid()), doc(QStringLiteral("Mine")));
    else if (folder == u"unreadable")
        m_data->write(QStringLiteral("Canvas/damaged.json"), "{not json");
    else if (folder == u"large unreadable")
        m_data->write(canvasFile(QUuid::createUuid()), "{" + QByteArray(6'700'000, 'x'));
    else if (folder == u"large unreadable, other name")
        m_data->write(QStringLiteral("Canvas/damaged.json"), "{" + QByteArray(6'700'000, 'x'));
    else if (folder == u"large readable") {
        CanvasDoc mine = doc(QStringLiteral("Mine"));
        CanvasItem text;
        text.id = QUuid::createUuid();
        text.kind = CanvasKind::text;
        // One text of 6.7 million characters makes the file large while it stays valid, the
        // counterpart to the unreadable files of about the same size above.
        text.text = QString(6'700'000, u'w');
        mine.items = {text};
        writeDoc(CanvasFile::fileName(mine.id), mine);
    }
    QByteArray bytes = "[" + *CanvasFile::encode(a) + "," + *CanvasFile::encode(b) + "]";
    if (legacy == u"broken entry")
        bytes = "[" + *CanvasFile::encode(a) + ",{\"id\":\"broken\"}]";
    else if (legacy == u"object")
        bytes = *CanvasFile::encode(a);
    else if (legacy == u"[]")
        bytes = "[]";
    else if (legacy == u"first blocked")
        QVERIFY(QDir().mkpath(m_data->filePath(canvasFile(a.id))));
    else if (legacy == u"first damaged")
        m_data->write(canvasFile(a.id), "{not json");
    m_data->write(QStringLiteral("canvases.json"), bytes);

    auto store = makeStore();
    // Waits for the late reads. Whether a large file is readable decides on the migration, so
    // before this call the list may still change.
    store->finishLoading();
    QCOMPARE(namesOf(store->docs()), shown);
    // A canvas that was current while its file was being read may have been dropped, and the
    // current one must then be one of those still listed.
    QVERIFY(store->docs().contains(store->current()));
    QCOMPARE(m_data->files(QStringLiteral("Canvas")).size(), filesAfter);
    QCOMPARE(!m_data->trashed.isEmpty(), trashed);
    QCOMPARE(QFileInfo::exists(m_data->filePath(QStringLiteral("canvases.json"))), !trashed);
}

void TestCanvasStore::sameIdInTwoFiles_data()
{
    // "%1" is the canvas's id; an empty holder file is its own "<ID>.json".
    QTest::addColumn<QString>("holderFile");
    QTest::addColumn<QString>("copyFile");
    QTest::addColumn<QString>("copyNamed");
    QTest::addColumn<bool>("copyOlder");
    QTest::addColumn<bool>("holderDamaged");
    QTest::addColumn<QString>("copyListedAs");
    // The copy appears while the store runs, not before it starts.
    QTest::addColumn<bool>("whileRunning");
    // The copy has the same name as the original, so the part of its file name after the id is
    // added in brackets to tell the two apart.
    QTest::newRow("a sync client's conflict copy")
        << "" << "%1 (Anna's conflicted copy 2026-12-17).json" << "Mood board" << false << false
        << "Mood board (Anna's conflicted copy 2026-12-17)" << false;
    QTest::newRow("a conflict copy made while it runs")
        << "" << "%1 (Anna's conflicted copy 2026-12-17).json" << "Mood board" << false << false
        << "Mood board (Anna's conflicted copy 2026-12-17)" << true;
    QTest::newRow("another client's conflict copy")
        << "" << "%1.sync-conflict-20261217-101500-ABCDEF.json" << "Mood board" << false << false
        << "Mood board (sync-conflict-20261217-101500-ABCDEF)" << false;
    // Here the copy is created first and so is listed first, but the other file is named by the id
    // and keeps it. Its name differs already, so nothing is added to it.
    QTest::newRow("an older copy under a name of its own")
        << "" << "Mood board copy.json" << "Copy" << true << false << "Copy" << false;
    // With no file named by the id, the older one keeps the id and the copy is marked with its
    // whole base name.
    QTest::newRow("neither file named by the id")
        << "Mood board.json" << "Mood board 2.json" << "Mood board" << false << false
        << "Mood board (Mood board 2)" << false;
    // No other canvas is listed with this name, so the copy shows it plain. It still gets a new
    // id, as saving under the old one would write over the damaged file.
    QTest::newRow("the canvas's own file damaged")
        << "" << "%1 (Anna's conflicted copy).json" << "Mood board" << false << true << "Mood board" << false;
}

// Two files holding one canvas's id (a sync client's conflict copy, a copy
// made in a file manager): each is a canvas of its own with its own items,
// editing one never changes the other's file, and deleting one leaves the
// other's file where it is, also across starts.
void TestCanvasStore::sameIdInTwoFiles()
{
    QFETCH(QString, holderFile);
    QFETCH(QString, copyFile);
    QFETCH(QString, copyNamed);
    QFETCH(bool, copyOlder);
    QFETCH(bool, holderDamaged);
    QFETCH(QString, copyListedAs);
    QFETCH(bool, whileRunning);
    CanvasDoc original = doc(QStringLiteral("Mood board"));
    CanvasItem mine;
    mine.id = QUuid::createUuid();
    mine.kind = CanvasKind::rect;
    original.items = {mine};
    CanvasDoc copy = original;
    copy.name = copyNamed;
    CanvasItem theirs = mine;
    theirs.id = QUuid::createUuid();
    theirs.x = 300;
    copy.items.append(theirs);
    const QString idText = DocumentId::text(original.id);
    // The names without "%1" come back from arg() unchanged, with a Qt warning in the test log.
    holderFile = holderFile.isEmpty() ? CanvasFile::fileName(original.id) : holderFile.arg(idText);
    copyFile = copyFile.arg(idText);
    const auto writeHolder = [&] {
        if (holderDamaged)
            m_data->write(QStringLiteral("Canvas/") + holderFile, "{\"id\":");
        else
            writeDoc(holderFile, original);
    };
    // The holder is written before or after the copy, with a pause on both sides, so that the
    // creation times follow copyOlder.
    if (!copyOlder)
        writeHolder();
    QThread::msleep(20);
    std::unique_ptr<CanvasStore> store;
    std::optional<QSignalSpy> changed;
    // The store starts with the holder alone, and the spy is in place before the copy appears, so
    // no signal is missed. Declared after the store, the spy is also destroyed before it.
    if (whileRunning) {
        store = makeStore();
        changed.emplace(store.get(), &CanvasStore::docsChanged);
    }
    writeDoc(copyFile, copy);
    QThread::msleep(20);
    if (copyOlder)
        writeHolder();
    const QByteArray holderBytes = m_data->read(QStringLiteral("Canvas/") + holderFile);

    if (!store)
        store = makeStore();
    QStringList listed {copyListedAs};
    // Builds the expected order, oldest first. With an older copy this gives the copy, then "Mood
    // board"; otherwise "Mood board" comes first. With a damaged holder the copy is alone.
    if (!holderDamaged)
        listed.insert(copyOlder ? 1 : 0, QStringLiteral("Mood board"));
    // One made while it runs is listed once the folder is left alone.
    if (whileRunning)
        QTRY_VERIFY(changed->count() > 0);
    QCOMPARE(namesOf(store->docs()), listed);
    // Is 1 in the usual case, and 0 when the copy is older or alone. With two canvases listed, 1 -
    // copyAt is therefore the index of the other one.
    const qsizetype copyAt = listed.indexOf(copyListedAs);
    const QUuid copyId = store->docs().at(copyAt).id;
    QVERIFY(copyId != original.id);
    QCOMPARE(store->docs().at(copyAt).items, copy.items);
    if (!holderDamaged)
        QCOMPARE(store->docs().at(1 - copyAt).items, original.items);

    // The copy's first change gives it a file of its own id; its old file
    // goes to the Trash, the other canvas's file stays as it was.
    store->setCurrentID(copyId);
    store->update(true, [](CanvasDoc& d) { d.background = 4; });
    store->finishWrites();
    QCOMPARE(m_data->trashed, QStringList {m_data->filePath(QStringLiteral("Canvas/") + copyFile)});
    QCOMPARE(m_data->read(QStringLiteral("Canvas/") + holderFile), holderBytes);
    const std::optional<CanvasDoc> copyWritten = CanvasFile::decode(m_data->read(canvasFile(copyId)));
    QVERIFY(copyWritten);
    QCOMPARE(copyWritten->items, copy.items);
    QCOMPARE(copyWritten->background, std::optional<qint64>(4));

    // The other one's change leaves the copy's file alone.
    if (!holderDamaged) {
        // The canvas in the holder file kept the original id, so it can be chosen by it. Removing
        // its only item changes its content clearly, and the copy must still have both of its
        // items.
        store->setCurrentID(original.id);
        store->update(true, [](CanvasDoc& d) { d.items.removeFirst(); });
        store->finishWrites();
        QCOMPARE(CanvasFile::decode(m_data->read(canvasFile(copyId))), copyWritten);
    }

    // Listed the same at the next start; deleting one keeps the other.
    m_data->trashed.clear();
    auto again = makeStore();
    QCOMPARE(namesOf(again->docs()), listed);
    // The copy now lies in a file named by its new id, yet both that id and its place in the list
    // have to survive the restart.
    QCOMPARE(again->docs().at(copyAt).id, copyId);
    if (!holderDamaged) {
        again->setCurrentID(original.id);
        QVERIFY(again->deleteCurrent());
        QVERIFY(!m_data->trashed.contains(m_data->filePath(canvasFile(copyId))));
        QCOMPARE(namesOf(again->docs()), QStringList {copyListedAs});
    }
    again->setCurrentID(copyId);
    QVERIFY(again->deleteCurrent());
    QCOMPARE(m_data->trashed.last(), m_data->filePath(canvasFile(copyId)));
    // A damaged holder was never listed, so it could not be deleted and keeps its bytes. A
    // readable one went to the trash above, and reading the missing file gives nothing.
    QCOMPARE(m_data->read(QStringLiteral("Canvas/") + holderFile), holderDamaged ? holderBytes : QByteArray());
    // Deleting the last canvas leaves a new one in its place, so a further start shows exactly
    // one. A damaged holder does not add to the count.
    QCOMPARE(makeStore()->docs().size(), 1);
}

void TestCanvasStore::newRenameAndDelete()
{
    auto store = makeStore();
    QSignalSpy changed(store.get(), &CanvasStore::docsChanged);
    store->newCanvas();
    store->newCanvas();
    QCOMPARE(namesOf(store->docs()), (QStringList {"Canvas 1", "Canvas 2", "Canvas 3"}));
    QCOMPARE(store->current().name, QStringLiteral("Canvas 3"));
    store->finishWrites();
    QVERIFY(QFileInfo::exists(m_data->filePath(canvasFile(store->currentID()))));
    // Each new canvas is announced once. The first canvas was there before the spy, so the count
    // is 2 and not 3.
    QCOMPARE(changed.count(), 2);
    const QUuid second = store->docs()[1].id;
    store->setCurrentID(second);
    store->deleteCurrent();
    QCOMPARE(m_data->trashed, QStringList {m_data->filePath(canvasFile(second))});
    QCOMPARE(store->currentID(), store->docs().first().id);
    // The number is the count of canvases plus one, not the next free number. With "Canvas 1" and
    // "Canvas 3" left, 2 + 1 gives a second "Canvas 3".
    store->newCanvas();
    // Names may repeat.
    QCOMPARE(namesOf(store->docs()), (QStringList {"Canvas 1", "Canvas 3", "Canvas 3"}));
}

void TestCanvasStore::deletingTheOnlyCanvas()
{
    auto store = makeStore();
    // The import gives the unsaved first canvas a file, so there is something to move to the
    // trash, and puts a picture into the folder that must outlast the canvas.
    const std::optional<QUuid> picture = [&] {
        m_data->write(QStringLiteral("photo.png"), pngOf(10, 10));
        return store->importImage(m_data->filePath(QStringLiteral("photo.png"))).item;
    }();
    QVERIFY(picture);
    const QUuid old = store->currentID();
    store->deleteCurrent();
    QCOMPARE(store->docs().size(), 1);
    QVERIFY(store->currentID() != old);
    QCOMPARE(store->current().name, QStringLiteral("Canvas 1"));
    // Saved at once; the picture stays in the folder; the old file is in the trash.
    store->finishWrites();
    QVERIFY(QFileInfo::exists(m_data->filePath(canvasFile(store->currentID()))));
    QCOMPARE(m_data->files(QStringLiteral("Canvas")).filter(QStringLiteral(".png")).size(), 1);
    QCOMPARE(m_data->trashed, QStringList {m_data->filePath(canvasFile(old))});
}

void TestCanvasStore::rename_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // Trimmed, this name is empty, and an empty name is ignored. The canvas stays unsaved, so
    // rename() expects no file for this row.
    QTest::newRow("three spaces change nothing") << QStringLiteral("   ") << QStringLiteral("Canvas 1");
    QTest::newRow("spaces around") << QStringLiteral("  Poster  ") << QStringLiteral("Poster");
    QTest::newRow("tab and no-break space") << QStringLiteral("\t\u00a0Poster\u2003") << QStringLiteral("Poster");
    // The space in front goes but the newline stays. QString::trimmed() would remove both, so it
    // can't stand in for the store's own trimming.
    QTest::newRow("line breaks stay") << QStringLiteral(" Poster\n") << QStringLiteral("Poster\n");
}

void TestCanvasStore::rename()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    auto store = makeStore();
    store->rename(typed);
    QCOMPARE(store->current().name, stored);
    store->finishWrites();
    QCOMPARE(QFileInfo::exists(m_data->filePath(canvasFile(store->currentID()))), stored != QLatin1String("Canvas 1"));
}

void TestCanvasStore::importFitsAndCentres_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<QRectF>("frame");
    // A large picture is brought down to 80 % of the 1080 canvas: 4000 × 2000 becomes 864 × 432,
    // centred at (1080 - 864) / 2 = 108 and (1080 - 432) / 2 = 324.
    QTest::newRow("4000 × 2000") << QSize(4000, 2000) << QRectF(108, 324, 864, 432);
    // A small picture is not enlarged. It keeps its 100 × 50 and is only centred, at (1080 - 100)
    // / 2 = 490 and (1080 - 50) / 2 = 515.
    QTest::newRow("100 × 50") << QSize(100, 50) << QRectF(490, 515, 100, 50);
}

void TestCanvasStore::importFitsAndCentres()
{
    QFETCH(QSize, pixels);
    QFETCH(QRectF, frame);
    auto store = makeStore();
    m_data->write(QStringLiteral("picked.png"), pngOf(pixels.width(), pixels.height()));
    const CanvasStore::ImportOutcome outcome = store->importImage(m_data->filePath(QStringLiteral("picked.png")));
    QVERIFY(outcome);
    const CanvasItem& item = store->current().items.last();
    QCOMPARE(item.id, *outcome.item);
    QCOMPARE(item.kind, QStringLiteral("image"));
    QCOMPARE(QRectF(item.x, item.y, item.w, item.h), frame);
    QCOMPARE(item.color, 0);
    QVERIFY(!item.keepRatio && !item.outline && !item.rotation);
    // The picture's file is named by an id of its own. Taking off the four characters of ".png"
    // must leave text that reads as an id.
    QVERIFY(DocumentId::read(item.image->chopped(4)).has_value());
    QVERIFY(item.image->endsWith(QLatin1String(".png")));
    // The screen draws from a copy the size it shows, decoded on a worker
    // (nothing until then)...
    const QSize onScreen = frame.size().toSize() / 2;
    // Not a failure: this first request returns an empty image and sets off the decoding. The same
    // request after waitForPictures() returns the copy.
    QVERIFY(store->pictures()(*item.image, onScreen).isNull());
    store->waitForPictures();
    const QImage copy = store->pictures()(*item.image, onScreen);
    QVERIFY(copy.width() >= std::min(onScreen.width(), pixels.width()));
    // The copy may be up to twice as wide as needed. For the large picture shown 432 wide, it must
    // lie between 432 and 864; for the small one, shown 50 wide, between 50 and 100.
    QVERIFY(copy.width() <= std::max(2 * onScreen.width(), 64));
    // ... and never from one longer than it can show.
    const QSize shown = pixels.boundedTo(QSize(CanvasPictures::kMaxDrawnSide, CanvasPictures::kMaxDrawnSide));
    QCOMPARE(store->image(*item.image).size(), pixels.scaled(shown, Qt::KeepAspectRatio));
    // An export reads the file at full size and brings it down to the frame.
    const QSize drawn = frame.size().toSize().boundedTo(pixels);
    QCOMPARE(store->exportPictures(store->current())(*item.image, QSize()).size(), drawn);
    // Saved with the new item.
    store->finishWrites();
    QCOMPARE(CanvasFile::decode(m_data->read(canvasFile(store->currentID())))->items.size(), 1);
}

void TestCanvasStore::importRefusals()
{
    auto store = makeStore();
    using CanvasPictures::Refusal;
    QByteArray big = pngOf(10, 10);
    // The zeros follow a complete PNG, so the beginning is still a genuine picture and the size,
    // 30,000,001 bytes in all, is the reason for the refusal.
    big.append(QByteArray(30'000'001 - big.size(), '\0'));
    m_data->write(QStringLiteral("big.png"), big);
    QCOMPARE(store->importImage(m_data->filePath(QStringLiteral("big.png"))).refusal, Refusal::tooLarge);
    m_data->write(QStringLiteral("words.png"), "just words");
    QCOMPARE(store->importImage(m_data->filePath(QStringLiteral("words.png"))).refusal, Refusal::notAPicture);
    QVERIFY(store->current().items.isEmpty());
    store->finishWrites();
    // A refused import must not count as a change, so the first canvas remains without a file and
    // no picture was copied in.
    QCOMPARE(m_data->files(QStringLiteral("Canvas")), QStringList());
    // Hostile picture names from a file are never read.
    QVERIFY(store->image(QStringLiteral("../big.png")).isNull());
    // Both names lead to big.png, which exists one level above the Canvas folder. The empty result
    // therefore comes from the form of the name and not from a missing file.
    QVERIFY(store->image(m_data->filePath(QStringLiteral("big.png"))).isNull());
}

// An addition that just fits is taken and its file written, at exactly the
// largest size allowed (a small one here, as 64 MB would take seconds); one
// byte more is refused.
void TestCanvasStore::whatFitsIsCountedToTheByte_data()
{
    QTest::addColumn<bool>("text"); // a longer text, else an item added
    QTest::addColumn<int>("over"); // bytes past the largest file
    QTest::newRow("item that just fits") << false << 0;
    QTest::newRow("item a byte too large") << false << 1;
    QTest::newRow("text that just fits") << true << 0;
    QTest::newRow("text a byte too long") << true << 1;
}

void TestCanvasStore::whatFitsIsCountedToTheByte()
{
    QFETCH(bool, text);
    QFETCH(int, over);
    constexpr qint64 kLargest = 4000;
    const auto store = makeStore();
    store->setMaxFileBytes(kLargest);
    CanvasItem words;
    words.id = QUuid::createUuid();
    words.kind = CanvasKind::text;
    words.text = QStringLiteral("abc");
    CanvasItem rect;
    rect.id = QUuid::createUuid();
    rect.kind = CanvasKind::rect;
    rect.w = 10.5;
    rect.h = 7;
    // A later version's kind, which only takes room: its text fills the file.
    CanvasItem filler;
    filler.id = QUuid::createUuid();
    filler.kind = QStringLiteral("later");
    filler.text = QString();
    store->update(false, [&](CanvasDoc& d) { d.items = {filler, words}; });
    // Chosen so that characters and bytes differ: this is 107 UTF-16 units but 110 bytes in UTF-8,
    // and the quote needs an escape in JSON on top. Counting characters would let too long a text
    // through.
    const QString longer = QStringLiteral("abc\"\u00e9\U0001F600") + QString(100, u'd');
    // The bytes the addition costs, measured as the difference between two small canvases, so that
    // all they share cancels out. A longer text replaces the old one. An added item also needs a
    // comma after the items already there, hence the 1.
    const qint64 added = text ? CanvasFile::encode(CanvasDoc {store->current().id, {}, 1, 1, {}, {[&] {
                                                      CanvasItem w = words;
                                                      w.text = longer;
                                                      return w;
                                                  }()}})->size()
                                    - CanvasFile::encode(CanvasDoc {store->current().id, {}, 1, 1, {}, {words}})->size()
                              : 1 + CanvasFile::encode(CanvasDoc {store->current().id, {}, 1, 1, {}, {rect}})->size()
                                    - CanvasFile::encode(CanvasDoc {store->current().id, {}, 1, 1, {}, {}})->size();
    const qint64 used = CanvasFile::encode(store->current())->size();
    store->update(false, [&](CanvasDoc& d) {
        // Each x takes one byte, so the filler sets the size exactly. If used were 500 and added
        // 200, it would get 3300 characters: 500 + 3300 + 200 = 4000, or 4001 with over at 1.
        d.items.first().text = QString(qsizetype(kLargest - used - added + over), u'x');
    });
    const bool fits = text ? store->fitsWithText(words.id, longer) : store->fitsWith(rect);
    QCOMPARE(fits, over == 0);
    if (!fits)
        return;
    if (text) {
        store->update(true, [&](CanvasDoc& d) { d.items.last().text = longer; });
    } else {
        // Adds and saves in one call, unlike fitsWith(), which only answers the question.
        QVERIFY(store->appendIfItFits(rect));
    }
    store->finishWrites();
    // The file on disk is exactly as large as the limit, so the store's count matches what is
    // really written, with no byte of slack either way.
    QCOMPARE(QFileInfo(m_data->filePath(canvasFile(store->currentID()))).size(), kLargest);
}

void TestCanvasStore::demoCanvasIsNotWritten()
{
    const CanvasDoc mine = doc(QStringLiteral("Mine"));
    writeDoc(CanvasFile::fileName(mine.id), mine);
    auto store = makeStore();
    CanvasItem item;
    item.id = QUuid::createUuid();
    item.kind = QStringLiteral("rect");
    store->newUnsavedCanvas({item});
    // The number counts the canvases already there, whatever they are called: after "Mine" the
    // next one is "Canvas 2".
    QCOMPARE(namesOf(store->docs()), (QStringList {"Mine", "Canvas 2"}));
    QCOMPARE(store->current().items.size(), 1);
    store->finishWrites();
    // The one file is that of "Mine". The new canvas is listed, current and named in the
    // preference, but stays in memory.
    QCOMPARE(m_data->files(QStringLiteral("Canvas")).size(), 1);
    QCOMPARE(m_data->defaults->stringValue(QStringLiteral("currentCanvas")), DocumentId::text(store->currentID()));
}

// Sets up a QCoreApplication, which gives the late reads and the folder watching their event loop
// without needing a display. QImage works without a GUI application.
QTEST_GUILESS_MAIN(TestCanvasStore)
#include "tst_canvasstore.moc"
