/*
 * Checks how a canvas that another program changed on disk comes together with the one held here,
 * first as a plain merge of three documents and then through a live store. The store tests share a
 * path: an encoded canvas is written to a scratch folder, a store is opened on it, the file is
 * changed behind its back and, where the test asks for it, an edit goes in through update. Polling
 * gives the store time to react, and finishWrites comes before the last look at the file. Tests of
 * what survives a restart then drop the store and open a second one on the same folder.
 */
#include "canvas/CanvasFile.h"
#include "canvas/CanvasMerge.h"
#include "canvas/CanvasStore.h"
#include "core/SettledFile.h"
#include "support/DataFolder.h"
#include "support/OutsideShapes.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using OutsideShapes::Shape;
// QTest carries column values through Qt's meta type system, so a type used in addColumn and
// QFETCH has to be known there.
Q_DECLARE_METATYPE(OutsideShapes::Shape)
using CanvasEdit = std::function<void(CanvasDoc&)>;
Q_DECLARE_METATYPE(CanvasEdit)

namespace {

// Made the default before the first test, so the stores opened below run with it. The tests wait
// for its shortMs before their last finishWrites.
constexpr SettledFile::Timing kTiming {60, 500, 5'000};

// The number decides everything but x: box(2) and box(2, 99) are the same item by id, the second
// one moved. That is how the tables below write a change to an existing item.
CanvasItem box(int n, double x = 10)
{
    CanvasItem item;
    // Padded to twelve decimal digits, so 50 ends the id as 000000000050 and order() can read the
    // number back.
    item.id = QUuid(QStringLiteral("{00000000-0000-4000-8000-%1}").arg(n, 12, 10, QLatin1Char('0')));
    item.kind = CanvasKind::rect;
    item.x = x;
    item.y = 10 * n;
    item.w = 40;
    item.h = 30;
    // Wraps at eight, so box(50) gets colour 2.
    item.color = n % 8;
    return item;
}

// Takes the place of the id makeCanvasDoc gave: canvases built here count as versions of one
// canvas, share one file name, and can be compared whole without differing by id.
CanvasDoc canvasOf(const QList<CanvasItem>& items, const QString& name = QStringLiteral("Mood board"))
{
    CanvasDoc doc = makeCanvasDoc(name);
    doc.id = QUuid(QStringLiteral("{cccccccc-0000-4000-8000-000000000001}"));
    doc.items = items;
    return doc;
}

// Item ids, bottom to top, by their numbers.
QList<int> order(const CanvasDoc& doc)
{
    QList<int> numbers;
    // The last twelve characters are read as a decimal number, which holds only for ids made by
    // box().
    for (const CanvasItem& item : doc.items)
        numbers << item.id.toString(QUuid::WithoutBraces).right(12).toInt();
    return numbers;
}

// A file that can't be opened reads as empty. A poll that falls between a removal and the new file
// therefore just tries again instead of ending the test.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The rows for both tests that run a writer beside the store, so a shape added here is tried with
// and without edits of ours.
void addShapes()
{
    QTest::addColumn<Shape>("shape");
    QTest::newRow("renamed over") << Shape::renameOver;
    QTest::newRow("rewritten in place") << Shape::inPlace;
    QTest::newRow("emptied, a pause, written") << Shape::truncatePauseWrite;
    QTest::newRow("written in pieces") << Shape::pieces;
    QTest::newRow("backup rename, then written") << Shape::backupRename;
    QTest::newRow("removed and made again") << Shape::deleteRecreate;
}

// Another instance's version: renamed, one item added on top.
CanvasDoc theirsOf(const CanvasDoc& base)
{
    CanvasDoc theirs = base;
    theirs.name = QStringLiteral("Renamed outside");
    // 50 lies clear of the base's 1 to 3 and of the 10 to 14 the user adds below, so the ids of
    // the two sides never meet.
    theirs.items.append(box(50));
    return theirs;
}

} // namespace

class TestCanvasMerge : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before any test, so no store is opened with other timing.
    void initTestCase() { SettledFile::setDefaultTiming(kTiming); }
    void mergesByItemIdAndName_data();
    void mergesByItemIdAndName();
    void anotherProgramsVersionIsShown_data() { addShapes(); }
    void anotherProgramsVersionIsShown();
    void editsWhileAnotherProgramWritesKeepBoth_data() { addShapes(); }
    void editsWhileAnotherProgramWritesKeepBoth();
    void noCanvasIsKeptAsideAndTold_data();
    void noCanvasIsKeptAsideAndTold();
    void bothSidesChangedKeepsTheirsAsACanvas_data();
    void bothSidesChangedKeepsTheirsAsACanvas();
};

// Each row gives two descendants of the same base, items 1, 2, 3 named "Mood board", which the
// test itself supplies. A difference from that base is what counts as a change on that side.
void TestCanvasMerge::mergesByItemIdAndName_data()
{
    QTest::addColumn<CanvasDoc>("ours");
    QTest::addColumn<CanvasDoc>("theirs");
    QTest::addColumn<CanvasDoc>("merged");
    // Their order leads: 5 stays between 1 and 2 where they put it, and our 4 goes on top.
    QTest::newRow("each side adds an item") << canvasOf({box(1), box(2), box(3), box(4)})
                                            << canvasOf({box(1), box(5), box(2), box(3)})
                                            << canvasOf({box(1), box(5), box(2), box(3), box(4)});
    // Item 3 is as it was in the base on our side, so their removal stands, while our move of 2 to
    // 99 is kept.
    QTest::newRow("removed outside, another moved here") << canvasOf({box(1), box(2, 99), box(3)})
                                                         << canvasOf({box(1), box(2)})
                                                         << canvasOf({box(1), box(2, 99)});
    // A change outweighs a removal: item 2 comes back with x 99, and in its old place between 1
    // and 3 rather than on top.
    QTest::newRow("moved here, removed outside: kept") << canvasOf({box(1), box(2, 99), box(3)})
                                                       << canvasOf({box(1), box(3)})
                                                       << canvasOf({box(1), box(2, 99), box(3)});
    QTest::newRow("moved outside, another moved here") << canvasOf({box(1, 70), box(2), box(3)})
                                                       << canvasOf({box(1), box(2), box(3, 80)})
                                                       << canvasOf({box(1, 70), box(2), box(3, 80)});
    QTest::newRow("renamed outside, item added here") << canvasOf({box(1), box(2), box(3), box(4)})
                                                      << canvasOf({box(1), box(2), box(3)}, "Renamed")
                                                      << canvasOf({box(1), box(2), box(3), box(4)}, "Renamed");
    // They lifted 1 above 2 and 3. That order is taken over, and 4, which they never had, still
    // ends above it.
    QTest::newRow("brought to front outside, added here") << canvasOf({box(1), box(2), box(3), box(4)})
                                                          << canvasOf({box(2), box(3), box(1)})
                                                          << canvasOf({box(2), box(3), box(1), box(4)});
    // A name can hold only one of two changes, so ours wins here. The row before last shows that
    // their name is taken when we left ours alone.
    QTest::newRow("renamed on both sides keeps ours") << canvasOf({box(1), box(2), box(3)}, "Ours")
                                                      << canvasOf({box(1), box(2), box(3)}, "Theirs")
                                                      << canvasOf({box(1), box(2), box(3)}, "Ours");
}

void TestCanvasMerge::mergesByItemIdAndName()
{
    QFETCH(CanvasDoc, ours);
    QFETCH(CanvasDoc, theirs);
    QFETCH(CanvasDoc, merged);
    // The base comes first, then ours, then theirs. Swapping the last two would turn round who
    // wins in the rows where both sides changed the same thing.
    const CanvasDoc result = CanvasMerge::merged(canvasOf({box(1), box(2), box(3)}), ours, theirs);
    // Compared before the whole documents, so a wrong stacking order fails on plain item numbers.
    QCOMPARE(order(result), order(merged));
    QCOMPARE(result, merged);
}

// Nothing of ours waits: another program's canvas, whatever shape its
// write takes, is shown once it settles and not written back.
void TestCanvasMerge::anotherProgramsVersionIsShown()
{
    QFETCH(Shape, shape);
    DataFolder data;
    const CanvasDoc before = canvasOf({box(1), box(2), box(3)});
    const QByteArray beforeBytes = *CanvasFile::encode(before);
    // Written before the store is opened, so the store starts from this canvas and the later
    // change is one it has to notice.
    data.write(QStringLiteral("Canvas/") + CanvasFile::fileName(before.id), beforeBytes);
    CanvasStore store(data.path(), *data.defaults, data.trash());
    const QString path = data.filePath(QStringLiteral("Canvas/") + CanvasFile::fileName(before.id));
    const QByteArray theirs = *CanvasFile::encode(theirsOf(before));
    {
        OutsideShapes::Writer writer(shape, path, beforeBytes, theirs, 120);
    }
    // The name differs between the two versions, so it tells when theirs has been taken in. Only
    // then is the whole canvas compared.
    QTRY_COMPARE_WITH_TIMEOUT(store.current().name, QStringLiteral("Renamed outside"), 5000);
    QCOMPARE(store.current(), theirsOf(before));
    // Called before the bytes are read, so a late write of the older canvas would show in the
    // comparison.
    store.finishWrites();
    QCOMPARE(fileBytes(path), theirs);
}

// The user adds items while another instance renames the canvas and adds
// one: all of it ends up on disk and on screen, whatever the shape.
void TestCanvasMerge::editsWhileAnotherProgramWritesKeepBoth()
{
    QFETCH(Shape, shape);
    DataFolder data;
    const CanvasDoc before = canvasOf({box(1), box(2), box(3)});
    const QByteArray beforeBytes = *CanvasFile::encode(before);
    data.write(QStringLiteral("Canvas/") + CanvasFile::fileName(before.id), beforeBytes);
    const QString path = data.filePath(QStringLiteral("Canvas/") + CanvasFile::fileName(before.id));
    // Starts as their version and gains each edit of ours in the loop, so it ends with 1 to 3, 50
    // and 10 to 14: nine items.
    CanvasDoc expected = theirsOf(before);
    {
        CanvasStore store(data.path(), *data.defaults, data.trash());
        {
            OutsideShapes::Writer writer(shape, path, beforeBytes, *CanvasFile::encode(theirsOf(before)), 120);
            // Five edits 40 ms apart spread over about 200 ms while the writer exists, and qWait
            // keeps the event loop running so the store can react between them.
            for (int n = 10; n < 15; ++n) {
                store.update(true, [n](CanvasDoc& d) { d.items.append(box(n)); });
                expected.items.append(box(n));
                QTest::qWait(40);
            }
        }
        // How our additions and their item 50 end up stacked is left open here; only the set of
        // ids is compared.
        const auto sorted = [](QList<int> ids) {
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        QTRY_COMPARE_WITH_TIMEOUT(sorted(order(store.current())), sorted(order(expected)), 5000);
        QCOMPARE(store.current().name, expected.name);
        // A file caught missing or half written may not decode. It then counts as an empty canvas,
        // which doesn't match, so the poll goes on.
        QTRY_COMPARE_WITH_TIMEOUT(sorted(order(CanvasFile::decode(fileBytes(path)).value_or(CanvasDoc()))),
                                  sorted(order(expected)), 5000);
        QTest::qWait(kTiming.shortMs);
        store.finishWrites();
        // Until here only the ids had to agree. Now file and memory must be equal as documents,
        // stacking included.
        QCOMPARE(CanvasFile::decode(fileBytes(path)), std::optional(store.current()));
    }
    // The first store is gone by now, so what this one shows can come only from the folder.
    CanvasStore again(data.path(), *data.defaults, data.trash());
    QCOMPARE(again.current().name, QStringLiteral("Renamed outside"));
    QCOMPARE(again.current().items.size(), expected.items.size());
}

// Three kinds of file, each with and without an edit of ours: six rows. Without an edit the store
// has no change of the user's to write, yet the canvas must still get back to its place.
void TestCanvasMerge::noCanvasIsKeptAsideAndTold_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<bool>("editFollows");
    for (const char* left : {"not a canvas", "too large", "no permission"}) {
        QTest::addRow("%s, an edit follows", left) << QString::fromLatin1(left) << true;
        QTest::addRow("%s, left alone", left) << QString::fromLatin1(left) << false;
    }
}

// Another program left something at the canvas's name that is no canvas it
// can read: it goes aside beside the canvases, whole, and the user is told
// once; the canvas as it is here (with an edit made meanwhile) takes its
// place, so it is still there at the next start.
void TestCanvasMerge::noCanvasIsKeptAsideAndTold()
{
    QFETCH(QString, left);
    QFETCH(bool, editFollows);
    if (left == "no permission" && ::geteuid() == 0)
        QSKIP("the superuser reads a file of any mode");
    DataFolder data;
    const CanvasDoc before = canvasOf({box(1), box(2)});
    data.write(QStringLiteral("Canvas/") + CanvasFile::fileName(before.id), *CanvasFile::encode(before));
    const QString path = data.filePath(QStringLiteral("Canvas/") + CanvasFile::fileName(before.id));
    CanvasDoc expected = before;
    {
        CanvasStore store(data.path(), *data.defaults, data.trash());
        QSignalSpy aside(&store, &CanvasStore::outsideVersionKeptAside);
        // The large file is one byte over the limit. Of the other two, the SVG is readable with
        // mode 0644 but no canvas, while the file with mode 0 holds a proper canvas, so its
        // permission alone stands in the way.
        if (left == "too large")
            OutsideShapes::renameOverLarge(path, CanvasFile::kMaxFileBytes + 1);
        else
            OutsideShapes::write(Shape::renameOver, path, {},
                                 left == "not a canvas" ? QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n")
                                                        : *CanvasFile::encode(theirsOf(before)),
                                 0, left == "no permission" ? 0 : 0644);
        // Taken before the file is moved aside. The size stands for the content because a file of
        // mode 0 can't be read back to compare its bytes.
        const qint64 leftSize = QFileInfo(path).size();
        if (editFollows) {
            store.update(true, [](CanvasDoc& d) { d.items.append(box(9)); });
            expected.items.append(box(9));
        }
        QTRY_COMPARE_WITH_TIMEOUT(aside.count(), 1, 5000);
        // The signal carries the canvas's name first and the path of the file kept aside second.
        QCOMPARE(aside.first().at(0).toString(), QStringLiteral("Mood board"));
        const QString kept = aside.first().at(1).toString();
        QVERIFY2(QFileInfo(kept).fileName().startsWith(QStringLiteral("Unreadable canvas ")), qPrintable(kept));
        QCOMPARE(QFileInfo(kept).size(), leftSize);
        // The path was taken from the store by the other program's file, so a canvas that decodes
        // there again and equals ours has been written anew.
        QTRY_COMPARE_WITH_TIMEOUT(CanvasFile::decode(fileBytes(path)), std::optional(expected), 5000);
        QTest::qWait(kTiming.shortMs);
        store.finishWrites();
        // Counted again after the store has written its own file to the path, which must not be
        // taken for another outside version.
        QCOMPARE(aside.count(), 1);
    }
    CanvasStore again(data.path(), *data.defaults, data.trash());
    QCOMPARE(again.current(), expected);
}

namespace {

CanvasItem words(int n, const QString& text)
{
    CanvasItem item = box(n);
    item.kind = CanvasKind::text;
    item.text = text;
    return item;
}

// The common base for the rows below and for the test body. Index 1 is box(2) and index 2 the
// text, which the edits rely on.
const CanvasDoc kBoard = canvasOf({box(1), box(2), words(3, "Hello")});

// Edits a copy, so kBoard stays the base for every row. The same function gives their version in
// the rows and ours in the test.
CanvasDoc changed(const CanvasEdit& edit)
{
    CanvasDoc doc = kBoard;
    edit(doc);
    return doc;
}

} // namespace

void TestCanvasMerge::bothSidesChangedKeepsTheirsAsACanvas_data()
{
    QTest::addColumn<CanvasEdit>("ours");
    QTest::addColumn<CanvasDoc>("theirs");
    // What the user is told both changed; nothing when nothing was.
    QTest::addColumn<QStringList>("what");
    const CanvasEdit moveBox = [](CanvasDoc& d) { d.items[1].x = 99; };
    // Both move item 1, from 10 to 99 here and to 70 there, so the rectangle is reported. Their
    // added box(50) meets no change of ours and is not.
    QTest::newRow("an item") << moveBox << changed([](CanvasDoc& d) {
        d.items[1].x = 70;
        d.items.append(box(50));
    }) << QStringList {"rectangle"};
    // The label quotes our words, those the user sees on the canvas, not theirs.
    QTest::newRow("a text, by its words") << CanvasEdit([](CanvasDoc& d) { d.items[2].text = "Hello there"; })
                                          << changed([](CanvasDoc& d) { d.items[2].text = "Hello world"; })
                                          << QStringList {"text \u201cHello there\u201d"};
    // The merge alone keeps our moved box, as in the table above, but the user is still told and
    // gets their version as a copy.
    QTest::newRow("an item changed here, removed there")
        << moveBox << changed([](CanvasDoc& d) { d.items.removeAt(1); }) << QStringList {"rectangle"};
    QTest::newRow("the name") << CanvasEdit([](CanvasDoc& d) { d.name = "Ours"; })
                              << changed([](CanvasDoc& d) { d.name = "Theirs"; }) << QStringList {"the name"};
    QTest::newRow("the size") << CanvasEdit([](CanvasDoc& d) { d.width = 800; })
                              << changed([](CanvasDoc& d) { d.width = 1200; }) << QStringList {"the size"};
    QTest::newRow("the background") << CanvasEdit([](CanvasDoc& d) { d.background = 3; })
                                    << changed([](CanvasDoc& d) { d.background = 5; })
                                    << QStringList {"the background"};
    QTest::newRow("other items only: no copy") << CanvasEdit([](CanvasDoc& d) { d.items[0].x = 99; })
                                               << changed([](CanvasDoc& d) { d.items[1].x = 70; }) << QStringList();
    // Width and height are weighed apart, although a clash in either is reported as "the size".
    QTest::newRow("width here, height there: no copy") << CanvasEdit([](CanvasDoc& d) { d.width = 800; })
                                                       << changed([](CanvasDoc& d) { d.height = 700; })
                                                       << QStringList();
}

// Another program changes what the user changes at the same moment: the
// canvas shows ours, with every other change of theirs, and theirs is kept
// whole as a canvas of its own, with its own file, and told of once.
void TestCanvasMerge::bothSidesChangedKeepsTheirsAsACanvas()
{
    QFETCH(CanvasEdit, ours);
    QFETCH(CanvasDoc, theirs);
    QFETCH(QStringList, what);
    DataFolder data;
    data.write(QStringLiteral("Canvas/") + CanvasFile::fileName(kBoard.id), *CanvasFile::encode(kBoard));
    const QString path = data.filePath(QStringLiteral("Canvas/") + CanvasFile::fileName(kBoard.id));
    {
        CanvasStore store(data.path(), *data.defaults, data.trash());
        QSignalSpy told(&store, &CanvasStore::changedOnBothSides);
        // Their file is in place before our edit is made, and the event loop doesn't run in
        // between, so both versions descend from kBoard.
        OutsideShapes::write(Shape::renameOver, path, {}, *CanvasFile::encode(theirs), 0);
        store.update(true, ours);
        const CanvasDoc mine = changed(ours);
        QTest::qWait(kTiming.shortMs);
        store.finishWrites();
        // Ours is shown and on disk, with every change of theirs nobody
        // else made too.
        const CanvasDoc& shown = store.current();
        QCOMPARE(shown.id, kBoard.id);
        QCOMPARE(CanvasFile::decode(fileBytes(path)), std::optional(shown));
        // The same three documents are merged directly, so the store must reach the result the
        // plain merge gives.
        QCOMPARE(CanvasMerge::merged(kBoard, mine, theirs), shown);
        // Changes that don't meet leave one canvas and no message. The rest of the test is about
        // the copy, so it ends here.
        if (what.isEmpty()) {
            QCOMPARE(told.count(), 0);
            QCOMPARE(store.docs().size(), 1);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, 5000);
        QCOMPARE(told[0][0].toString(), shown.name);
        QCOMPARE(told[0][1].toStringList(), what);
        const QString copyName = told[0][2].toString();
        // Only the start of the name is fixed; the whole of it is compared with the stored copy's
        // name below.
        QVERIFY2(copyName.startsWith(theirs.name + " (changed elsewhere 20"), qPrintable(copyName));
        QCOMPARE(store.docs().size(), 2);
        // A copy of the document, since its id and name are overwritten below. The canvas kept
        // from them is expected last in the list.
        CanvasDoc copy = store.docs().last();
        QCOMPARE(copy.name, copyName);
        QVERIFY(copy.id != shown.id);
        // On disk in a file of its own: theirs, every field, under its own
        // id and name.
        const QString copyPath = data.filePath(QStringLiteral("Canvas/") + CanvasFile::fileName(copy.id));
        QCOMPARE(CanvasFile::decode(fileBytes(copyPath)), std::optional(copy));
        // Id and name are the two fields meant to differ. With theirs put back, one comparison
        // covers the rest.
        copy.id = theirs.id;
        copy.name = theirs.name;
        QCOMPARE(copy, theirs);
    }
    CanvasStore again(data.path(), *data.defaults, data.trash());
    // Called before counting, as this test needs the whole list of canvases and not just the
    // current one.
    again.finishLoading();
    QCOMPARE(again.docs().size(), 2);
}

// Gives the tests an event loop for their waits without needing a display.
QTEST_GUILESS_MAIN(TestCanvasMerge)
#include "tst_canvasmerge.moc"
