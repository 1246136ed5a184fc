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
Q_DECLARE_METATYPE(OutsideShapes::Shape)

namespace {

constexpr SettledFile::Timing kTiming {60, 500, 5'000};

CanvasItem box(int n, double x = 10)
{
    CanvasItem item;
    item.id = QUuid(QStringLiteral("{00000000-0000-4000-8000-%1}").arg(n, 12, 10, QLatin1Char('0')));
    item.kind = CanvasKind::rect;
    item.x = x;
    item.y = 10 * n;
    item.w = 40;
    item.h = 30;
    item.color = n % 8;
    return item;
}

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
    for (const CanvasItem& item : doc.items)
        numbers << item.id.toString(QUuid::WithoutBraces).right(12).toInt();
    return numbers;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
    theirs.items.append(box(50));
    return theirs;
}

} // namespace

class TestCanvasMerge : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { SettledFile::setDefaultTiming(kTiming); }
    void mergesByItemIdAndName_data();
    void mergesByItemIdAndName();
    void anotherProgramsVersionIsShown_data() { addShapes(); }
    void anotherProgramsVersionIsShown();
    void editsWhileAnotherProgramWritesKeepBoth_data() { addShapes(); }
    void editsWhileAnotherProgramWritesKeepBoth();
    void noCanvasIsKeptAsideAndTold_data();
    void noCanvasIsKeptAsideAndTold();
};

void TestCanvasMerge::mergesByItemIdAndName_data()
{
    QTest::addColumn<CanvasDoc>("ours");
    QTest::addColumn<CanvasDoc>("theirs");
    QTest::addColumn<CanvasDoc>("merged");
    QTest::newRow("each side adds an item") << canvasOf({box(1), box(2), box(3), box(4)})
                                            << canvasOf({box(1), box(5), box(2), box(3)})
                                            << canvasOf({box(1), box(5), box(2), box(3), box(4)});
    QTest::newRow("removed outside, another moved here") << canvasOf({box(1), box(2, 99), box(3)})
                                                         << canvasOf({box(1), box(2)})
                                                         << canvasOf({box(1), box(2, 99)});
    QTest::newRow("moved here, removed outside: kept") << canvasOf({box(1), box(2, 99), box(3)})
                                                       << canvasOf({box(1), box(3)})
                                                       << canvasOf({box(1), box(2, 99), box(3)});
    QTest::newRow("moved outside, another moved here") << canvasOf({box(1, 70), box(2), box(3)})
                                                       << canvasOf({box(1), box(2), box(3, 80)})
                                                       << canvasOf({box(1, 70), box(2), box(3, 80)});
    QTest::newRow("renamed outside, item added here") << canvasOf({box(1), box(2), box(3), box(4)})
                                                      << canvasOf({box(1), box(2), box(3)}, "Renamed")
                                                      << canvasOf({box(1), box(2), box(3), box(4)}, "Renamed");
    QTest::newRow("brought to front outside, added here") << canvasOf({box(1), box(2), box(3), box(4)})
                                                          << canvasOf({box(2), box(3), box(1)})
                                                          << canvasOf({box(2), box(3), box(1), box(4)});
    QTest::newRow("renamed on both sides keeps ours") << canvasOf({box(1), box(2), box(3)}, "Ours")
                                                      << canvasOf({box(1), box(2), box(3)}, "Theirs")
                                                      << canvasOf({box(1), box(2), box(3)}, "Ours");
}

void TestCanvasMerge::mergesByItemIdAndName()
{
    QFETCH(CanvasDoc, ours);
    QFETCH(CanvasDoc, theirs);
    QFETCH(CanvasDoc, merged);
    const CanvasDoc result = CanvasMerge::merged(canvasOf({box(1), box(2), box(3)}), ours, theirs);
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
    data.write(QStringLiteral("Canvas/") + CanvasFile::fileName(before.id), beforeBytes);
    CanvasStore store(data.path(), *data.defaults, data.trash());
    const QString path = data.filePath(QStringLiteral("Canvas/") + CanvasFile::fileName(before.id));
    const QByteArray theirs = *CanvasFile::encode(theirsOf(before));
    {
        OutsideShapes::Writer writer(shape, path, beforeBytes, theirs, 120);
    }
    QTRY_COMPARE_WITH_TIMEOUT(store.current().name, QStringLiteral("Renamed outside"), 5000);
    QCOMPARE(store.current(), theirsOf(before));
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
    CanvasDoc expected = theirsOf(before);
    {
        CanvasStore store(data.path(), *data.defaults, data.trash());
        {
            OutsideShapes::Writer writer(shape, path, beforeBytes, *CanvasFile::encode(theirsOf(before)), 120);
            for (int n = 10; n < 15; ++n) {
                store.update(true, [n](CanvasDoc& d) { d.items.append(box(n)); });
                expected.items.append(box(n));
                QTest::qWait(40);
            }
        }
        const auto sorted = [](QList<int> ids) {
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        QTRY_COMPARE_WITH_TIMEOUT(sorted(order(store.current())), sorted(order(expected)), 5000);
        QCOMPARE(store.current().name, expected.name);
        QTRY_COMPARE_WITH_TIMEOUT(sorted(order(CanvasFile::decode(fileBytes(path)).value_or(CanvasDoc()))),
                                  sorted(order(expected)), 5000);
        QTest::qWait(kTiming.shortMs);
        store.finishWrites();
        QCOMPARE(CanvasFile::decode(fileBytes(path)), std::optional(store.current()));
    }
    CanvasStore again(data.path(), *data.defaults, data.trash());
    QCOMPARE(again.current().name, QStringLiteral("Renamed outside"));
    QCOMPARE(again.current().items.size(), expected.items.size());
}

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
        if (left == "too large")
            OutsideShapes::renameOverLarge(path, CanvasFile::kMaxFileBytes + 1);
        else
            OutsideShapes::write(Shape::renameOver, path, {},
                                 left == "not a canvas" ? QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n")
                                                        : *CanvasFile::encode(theirsOf(before)),
                                 0, left == "no permission" ? 0 : 0644);
        const qint64 leftSize = QFileInfo(path).size();
        if (editFollows) {
            store.update(true, [](CanvasDoc& d) { d.items.append(box(9)); });
            expected.items.append(box(9));
        }
        QTRY_COMPARE_WITH_TIMEOUT(aside.count(), 1, 5000);
        QCOMPARE(aside.first().at(0).toString(), QStringLiteral("Mood board"));
        const QString kept = aside.first().at(1).toString();
        QVERIFY2(QFileInfo(kept).fileName().startsWith(QStringLiteral("Unreadable canvas ")), qPrintable(kept));
        QCOMPARE(QFileInfo(kept).size(), leftSize);
        QTRY_COMPARE_WITH_TIMEOUT(CanvasFile::decode(fileBytes(path)), std::optional(expected), 5000);
        QTest::qWait(kTiming.shortMs);
        store.finishWrites();
        QCOMPARE(aside.count(), 1);
    }
    CanvasStore again(data.path(), *data.defaults, data.trash());
    QCOMPARE(again.current(), expected);
}

QTEST_GUILESS_MAIN(TestCanvasMerge)
#include "tst_canvasmerge.moc"
