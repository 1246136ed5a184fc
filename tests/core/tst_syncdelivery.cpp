/*
 * Lets one change made here meet one delivered from outside, for five kinds of document. Each
 * Document subclass writes a starting file, opens a real store on it, and knows how to change it
 * here, what bytes the other side would send and how to judge the outcome. The test makes the
 * change here, waits until it is on disk, moves RecentClock on and puts the other side's bytes
 * over the file. The stores notice and merge by themselves, so the verdict is polled.
 */
#include "../support/DataFolder.h"

#include "canvas/CanvasFile.h"
#include "canvas/CanvasStore.h"
#include "core/RecentVersions.h"
#include "core/SettledFile.h"
#include "notes/NoteNames.h"
#include "notes/NotesStore.h"
#include "sheet/engine/SheetStore.h"
#include "todo/TodoItem.h"
#include "todo/TodoStore.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

// A sync client delivering the other machine's version of a document: made
// on the file as it stood before or after the one change made here, renamed
// over it seconds or minutes later. Every change of both sides stays, and a
// key both changed is told.
namespace {

constexpr SettledFile::Timing kTiming {60, 500, 5'000};

// Each value has a subclass below, a case in open() and an entry in the list of rows; a new kind
// needs all three.
enum class Kind { note, noteName, sheet, canvas, todo };

// One store with one document, the change made here, and the other side's.
class Document
{
public:
    // The test owns its document through a pointer to this base, so deleting it has to reach the
    // subclass and its store.
    virtual ~Document() = default;
    virtual QString path() const = 0;
    // With sameKey both sides change one key, otherwise each changes its own. A note has no keys
    // and ignores the flag.
    virtual void changeHere(bool sameKey) = 0;
    // Builds the other side's bytes from the given version and leaves store and disk alone. The
    // version passed in decides whether the other side has seen our change.
    virtual QByteArray theirs(const QByteArray& from, bool sameKey) const = 0;
    // Empty when every change of both sides is in the file and, where both
    // changed one key, the user is told; else what is wrong.
    virtual QString wrong(bool sameKey) const = 0;

    // Reads the file at each call and does not ask the store, so the checks see what has really
    // been saved. A file that cannot be opened gives empty bytes.
    QByteArray onDisk() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// Puts the non-empty lines on one line for comparing and for failure messages: "plans\n- bread\n"
// becomes "plans|- bread".
QString lines(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts).join(u'|');
}

class NoteDocument : public Document
{
public:
    explicit NoteDocument(DataFolder& data)
        : m_data(data)
    {
        // The file is there before the store is opened, so the store starts from it and does not
        // meet it later as a change.
        data.write(QStringLiteral("Notes/A.md"), "plans\n- bread\n");
        m_store = std::make_unique<NotesStore>(data.path(), *data.defaults, data.trash());
        // changeHere() builds on the text of the current note, so A has to be the selected one.
        m_store->setCurrentID(QStringLiteral("A"));
    }
    QString path() const override { return m_data.filePath(QStringLiteral("Notes/A.md")); }
    void changeHere(bool) override
    {
        m_store->setText(QStringLiteral("A"), m_store->current().text + QStringLiteral("call the plumber\n"));
    }
    // Adds a line to whatever the other side had: to plans and bread alone, or to a version that
    // has the plumber in it already.
    QByteArray theirs(const QByteArray& from, bool) const override { return from + "buy milk\n"; }
    QString wrong(bool) const override
    {
        // Both sides add at the end, so either line may come first. Sorting leaves that order
        // open, while a line lost or doubled still fails.
        QStringList found = lines(onDisk()).split(u'|');
        found.sort();
        const QString expected = QStringLiteral("- bread|buy milk|call the plumber|plans");
        return found.join(u'|') == expected ? QString() : lines(onDisk());
    }

private:
    DataFolder& m_data;
    std::unique_ptr<NotesStore> m_store;
};

// The keys here are note ids. This side renames A; the other side renames A too, or B, which is
// why there are two notes.
class NoteNameDocument : public Document
{
public:
    explicit NoteNameDocument(DataFolder& data)
        : m_data(data)
    {
        data.write(QStringLiteral("Notes/A.md"), "plans\n");
        data.write(QStringLiteral("Notes/B.md"), "ideas\n");
        data.write(QStringLiteral("Notes/names.json"),
                   NoteNames::encode({{QStringLiteral("A"), QStringLiteral("Plans")},
                                      {QStringLiteral("B"), QStringLiteral("Ideas")}}));
        m_store = std::make_unique<NotesStore>(data.path(), *data.defaults, data.trash());
        m_store->setCurrentID(QStringLiteral("A"));
        // The spy is made once the store is set up, so that it counts what the two changes bring
        // about.
        m_told = std::make_unique<QSignalSpy>(m_store.get(), &NotesStore::renamedOnBothSides);
    }
    QString path() const override { return m_data.filePath(QStringLiteral("Notes/names.json")); }
    void changeHere(bool) override { m_store->rename(QStringLiteral("Plans here")); }
    QByteArray theirs(const QByteArray& from, bool sameKey) const override
    {
        NoteNames::Names names = NoteNames::decode(from).value_or(NoteNames::Names());
        names.insert(sameKey ? QStringLiteral("A") : QStringLiteral("B"),
                     sameKey ? QStringLiteral("Shopping") : QStringLiteral("Ideas there"));
        return NoteNames::encode(names);
    }
    QString wrong(bool sameKey) const override
    {
        const NoteNames::Names names = NoteNames::decode(onDisk()).value_or(NoteNames::Names());
        const QString shown = QStringList(names.values()).join(u'|');
        // Ours wins in both cases: A has to be "Plans here" even when the other side called it
        // "Shopping".
        if (names.value(QStringLiteral("A")) != QStringLiteral("Plans here"))
            return shown;
        if (!sameKey)
            return names.value(QStringLiteral("B")) == QStringLiteral("Ideas there") ? QString() : shown;
        // The name that lost must not vanish unseen: one signal has to come, with "Shopping" as
        // its second argument.
        if (m_told->size() != 1 || m_told->first().at(1).toString() != QStringLiteral("Shopping"))
            return QStringLiteral("told %1 times").arg(m_told->size());
        return {};
    }

private:
    DataFolder& m_data;
    std::unique_ptr<NotesStore> m_store;
    // Declared after the store and so destroyed before it, while the object it listens to still
    // exists.
    std::unique_ptr<QSignalSpy> m_told;
};

// Sheets and canvases both keep ours of a key both changed, and theirs as a
// document of its own, told once.
QString toldOnce(const QSignalSpy& told)
{
    if (told.size() != 1)
        return QStringLiteral("told %1 times").arg(told.size());
    // The mark stops before the closing bracket, so what follows "elsewhere" in the text is left
    // open.
    if (!told.first().at(2).toString().contains(QStringLiteral("(changed elsewhere ")))
        return told.first().at(2).toString();
    return {};
}

// The keys here are cells. This side sets C5 to 77; the other side sets D7 to 222 or, for the same
// key, C5 to 222. Neither touches A1, which has to survive the merge.
class SheetDocument : public Document
{
public:
    explicit SheetDocument(DataFolder& data)
        : m_data(data)
    {
        Sheet sheet;
        sheet.id = m_id;
        sheet.name = QStringLiteral("Desk budget");
        sheet.cells.insert(QStringLiteral("A1"), QStringLiteral("Paper"));
        data.write(QStringLiteral("Sheets/") + SheetFile::fileName(m_id), *SheetFile::encode(sheet));
        m_store = std::make_unique<SheetStore>(data.path(), *data.defaults, data.trash());
        m_store->setCurrentID(m_id);
        m_told = std::make_unique<QSignalSpy>(m_store.get(), &SheetStore::changedOnBothSides);
    }
    QString path() const override { return m_data.filePath(QStringLiteral("Sheets/") + SheetFile::fileName(m_id)); }
    void changeHere(bool) override { m_store->set(QStringLiteral("C5"), QStringLiteral("77")); }
    QByteArray theirs(const QByteArray& from, bool sameKey) const override
    {
        Sheet sheet = *SheetFile::decode(from);
        sheet.cells.insert(sameKey ? QStringLiteral("C5") : QStringLiteral("D7"), QStringLiteral("222"));
        return *SheetFile::encode(sheet);
    }
    QString wrong(bool sameKey) const override
    {
        const std::optional<Sheet> sheet = SheetFile::decode(onDisk());
        if (!sheet)
            return QStringLiteral("no sheet");
        const QString cells =
            QStringList(sheet->cells.keys()).join(u' ') + u'=' + QStringList(sheet->cells.values()).join(u' ');
        if (sheet->cells.value(QStringLiteral("C5")) != QStringLiteral("77")
            || sheet->cells.value(QStringLiteral("A1")) != QStringLiteral("Paper"))
            return cells;
        if (!sameKey)
            return sheet->cells.value(QStringLiteral("D7")) == QStringLiteral("222") ? QString() : cells;
        if (const QString told = toldOnce(*m_told); !told.isEmpty())
            return told;
        // The copy is looked for at the end of the list. The differing id rules out the original,
        // and 222 in C5 shows that the copy holds the other side's value.
        const Sheet& copy = m_store->sheets().constLast();
        return copy.id != m_id && copy.cells.value(QStringLiteral("C5")) == QStringLiteral("222")
                   ? QString()
                   : QStringLiteral("no copy of theirs");
    }

private:
    DataFolder& m_data;
    // Set before the constructor's body runs, which needs it for the name of the file.
    QUuid m_id = QUuid::createUuid();
    std::unique_ptr<SheetStore> m_store;
    std::unique_ptr<QSignalSpy> m_told;
};

// Boxes differ in id and x alone, so the checks can tell them apart by x.
CanvasItem box(const QUuid& id, double x)
{
    CanvasItem item;
    item.id = id;
    item.kind = QStringLiteral("rectangle");
    item.x = x;
    item.y = 10;
    item.w = 40;
    item.h = 30;
    return item;
}

// The keys here are items. The shared box starts at x 10; this side moves it to 100 or adds one at
// 200, and the other side moves it to 300 or adds one at 400.
class CanvasDocument : public Document
{
public:
    explicit CanvasDocument(DataFolder& data)
        : m_data(data)
    {
        CanvasDoc doc;
        doc.id = m_id;
        doc.name = QStringLiteral("Garden");
        doc.items.append(box(m_shared, 10));
        data.write(QStringLiteral("Canvas/") + CanvasFile::fileName(m_id), *CanvasFile::encode(doc));
        m_store = std::make_unique<CanvasStore>(data.path(), *data.defaults, data.trash());
        m_store->finishLoading();
        m_store->setCurrentID(m_id);
        m_told = std::make_unique<QSignalSpy>(m_store.get(), &CanvasStore::changedOnBothSides);
    }
    QString path() const override { return m_data.filePath(QStringLiteral("Canvas/") + CanvasFile::fileName(m_id)); }
    void changeHere(bool sameKey) override
    {
        m_store->update(true, [&](CanvasDoc& doc) {
            if (sameKey)
                doc.items.first().x = 100;
            else
                doc.items.append(box(m_ours, 200));
        });
        m_store->finishWrites();
    }
    QByteArray theirs(const QByteArray& from, bool sameKey) const override
    {
        CanvasDoc doc = *CanvasFile::decode(from);
        // The first item is the shared box in either version, because new boxes are appended after
        // it.
        if (sameKey)
            doc.items.first().x = 300;
        else
            doc.items.append(box(m_theirs, 400));
        return *CanvasFile::encode(doc);
    }
    QString wrong(bool sameKey) const override
    {
        const std::optional<CanvasDoc> doc = CanvasFile::decode(onDisk());
        if (!doc)
            return QStringLiteral("no canvas");
        QStringList found;
        for (const CanvasItem& item : doc->items)
            found << QString::number(item.x);
        const QString shown = found.join(u' ');
        // All three boxes have to be there once; which of the two new ones comes first is left
        // open.
        if (!sameKey)
            return shown == QStringLiteral("10 200 400") || shown == QStringLiteral("10 400 200") ? QString() : shown;
        // A single box at 100: neither back at 10 nor joined by the other side's at 300, which
        // belongs in the copy.
        if (shown != QStringLiteral("100"))
            return shown;
        if (const QString told = toldOnce(*m_told); !told.isEmpty())
            return told;
        const CanvasDoc& copy = m_store->docs().constLast();
        return copy.id != m_id && copy.items.size() == 1 && copy.items.first().x == 300 ? QString()
                                                                                        : QStringLiteral("no copy");
    }

private:
    DataFolder& m_data;
    QUuid m_id = QUuid::createUuid();
    QUuid m_shared = QUuid::createUuid();
    QUuid m_ours = QUuid::createUuid();
    QUuid m_theirs = QUuid::createUuid();
    std::unique_ptr<CanvasStore> m_store;
    std::unique_ptr<QSignalSpy> m_told;
};

// Two renames of one item end differently from sheets and canvases: both texts stay in the same
// file as two items, so there is no signal to count and no copy to look for.
class TodoDocument : public Document
{
public:
    explicit TodoDocument(DataFolder& data)
        : m_data(data)
    {
        TodoItem bread;
        bread.id = m_bread;
        bread.text = QStringLiteral("bread");
        data.write(QStringLiteral("To Do.json"), writeTodoFile({bread}));
        m_store = std::make_unique<TodoStore>(data.path(), data.trash(), nullptr);
        m_store->finishLoading();
    }
    QString path() const override { return m_data.filePath(QStringLiteral("To Do.json")); }
    void changeHere(bool sameKey) override
    {
        if (sameKey)
            m_store->rename(m_bread, QStringLiteral("bread and butter"));
        else
            m_store->add(QStringLiteral("call the plumber"));
    }
    QByteArray theirs(const QByteArray& from, bool sameKey) const override
    {
        QList<TodoItem> items = readTodoFile(from).items;
        if (sameKey) {
            items.first().text = QStringLiteral("wholemeal bread");
        } else {
            TodoItem milk;
            // A fresh id, unknown to the store here, as an item added on another machine would
            // have.
            milk.id = QUuid::createUuid();
            milk.text = QStringLiteral("buy milk");
            items.append(milk);
        }
        return writeTodoFile(items);
    }
    QString wrong(bool sameKey) const override
    {
        QStringList texts;
        for (const TodoItem& item : readTodoFile(onDisk()).items)
            texts << item.text;
        texts.sort();
        // For the same key, one text alone would mean a lost rename, and a plain "bread" left over
        // would fail too.
        const QString expected = sameKey ? QStringLiteral("bread and butter|wholemeal bread")
                                         : QStringLiteral("bread|buy milk|call the plumber");
        return texts.join(u'|') == expected ? QString() : texts.join(u'|');
    }

private:
    DataFolder& m_data;
    QUuid m_bread = QUuid::createUuid();
    std::unique_ptr<TodoStore> m_store;
};

std::unique_ptr<Document> open(Kind kind, DataFolder& data)
{
    switch (kind) {
    case Kind::note: return std::make_unique<NoteDocument>(data);
    case Kind::noteName: return std::make_unique<NoteNameDocument>(data);
    case Kind::sheet: return std::make_unique<SheetDocument>(data);
    case Kind::canvas: return std::make_unique<CanvasDocument>(data);
    case Kind::todo: return std::make_unique<TodoDocument>(data);
    }
    // Not reached for the five values, as each case returns. With no default in the switch, a
    // compiler can warn about a kind that has no case.
    return {};
}

// Another program's write: a new file renamed over the old one.
void deliver(const QString& path, const QByteArray& bytes)
{
    // One level above the document's folder, so that folder holds no extra file, yet near enough
    // for a plain rename.
    const QString temp = QFileInfo(path).dir().filePath(QStringLiteral("../delivery.tmp"));
    QVERIFY(SafeFile::write(temp, bytes));
    // QFile::rename() does not replace an existing file. With the document in place it fails, the
    // document is removed and the rename is tried again, so for a moment there is no file at the
    // path.
    QVERIFY(QFile::rename(temp, path) || (QFile::remove(path) && QFile::rename(temp, path)));
}

} // namespace

// The macro specialises a Qt template and so has to stand outside the unnamed namespace that holds
// Kind.
Q_DECLARE_METATYPE(Kind)

class TestSyncDelivery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { SettledFile::setDefaultTiming(kTiming); }
    void bothChangesStay_data();
    void bothChangesStay();
};

void TestSyncDelivery::bothChangesStay_data()
{
    QTest::addColumn<Kind>("kind");
    // This time is not waited for: RecentClock is moved on by it, so even two minutes cost the run
    // nothing.
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("madeAfterOurs");
    QTest::addColumn<bool>("sameKey");
    // The names are C strings because addRow() formats the row name in the manner of printf.
    const QList<std::pair<Kind, const char*>> kinds {{Kind::note, "note"},
                                                     {Kind::noteName, "note name"},
                                                     {Kind::sheet, "sheet"},
                                                     {Kind::canvas, "canvas"},
                                                     {Kind::todo, "to do"}};
    // Eight rows for the note and twelve for each other kind, 56 in all.
    for (const auto& [kind, name] : kinds) {
        for (const int delay : {500, 1'500, 8'000, 120'000}) {
            for (const bool after : {false, true}) {
                QTest::addRow("%s, %d ms, made %s ours", name, delay, after ? "after" : "before")
                    << kind << delay << after << false;
            }
            // Same-key rows start from the version before ours: another side that had seen our
            // value and then changed it would be newer, not in conflict.
            if (kind != Kind::note)
                QTest::addRow("%s, %d ms, same key", name, delay) << kind << delay << false << true;
        }
    }
}

void TestSyncDelivery::bothChangesStay()
{
    QFETCH(Kind, kind);
    QFETCH(int, delayMs);
    QFETCH(bool, madeAfterOurs);
    QFETCH(bool, sameKey);
    // Declared before the document, which keeps a reference to it, and so destroyed after it.
    DataFolder data;
    const std::unique_ptr<Document> doc = open(kind, data);
    // Gives whatever opening the store sets off time to pass, so that the bytes read next are
    // those of a file at rest.
    QTest::qWait(2 * kTiming.quietMs);
    const QByteArray before = doc->onDisk();
    QVERIFY(!before.isEmpty());
    doc->changeHere(sameKey);
    // A store may save some time after the change. The delivery has to wait for that, or it would
    // meet a file without our change in it.
    QTRY_VERIFY(doc->onDisk() != before);
    // Bytes made before ours lack our change, so a store that simply took them over would lose it;
    // bytes made after ours contain it.
    const QByteArray theirs = doc->theirs(madeAfterOurs ? doc->onDisk() : before, sameKey);
    // The sync client takes its time: what is on disk here stays as it is.
    RecentClock::advance(delayMs);
    deliver(doc->path(), theirs);
    // The store has to notice the file, let it settle and merge, so the verdict is asked again
    // until it is empty. A verdict that is not empty shows what was found.
    QTRY_COMPARE_WITH_TIMEOUT(doc->wrong(sameKey), QString(), 10'000);
    // And stays so once every write has settled.
    QTest::qWait(3 * kTiming.quietMs);
    QCOMPARE(doc->wrong(sameKey), QString());
}

QTEST_GUILESS_MAIN(TestSyncDelivery)
#include "tst_syncdelivery.moc"
