/*
 * Checks the canvas editing geometry with concrete numbers, without a window. Small helpers build
 * items and documents. Table-driven tests pass each row through one editing function and compare
 * the stored result, while the remaining tests call several functions in sequence. Coordinates run
 * with y downwards, and the expected values pin rules such as minimum sizes, snapping and how a
 * zero angle is stored. The last test feeds extreme numbers through the same functions and asks
 * only that the results stay finite, or the angle below 360.
 */
#include "canvas/CanvasEditing.h"

#include <QTest>

#include <limits>

using CanvasEditing::Drag;

// Lets the test tables carry these types as column values. The macro belongs at global scope,
// outside any namespace.
Q_DECLARE_METATYPE(CanvasItem)
Q_DECLARE_METATYPE(std::optional<double>)

// The editing geometry against the numbers a user would see: which handle is
// under the pointer, and what each drag, turn and scale stores.
class TestCanvasEditing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs slots by name: a slot ending in _data fills the table, and its namesake then
    // runs once for each row. Renaming one without the other breaks the pair.
    void hitTest_data();
    void hitTest();
    void drags_data();
    void drags();
    void dragRotation_data();
    void dragRotation();
    void quarterTurns_data();
    void quarterTurns();
    void duplicateScaleAndFit();
    void layerMoves();
    void resultsStayFinite();
};

namespace {

// Fixed ids keep expectations repeatable. kA is also the id that hitTest() selects, so a row that
// tests handles must give its item this id.
const QUuid kA = QUuid::fromString(QLatin1String("00000000-0000-0000-0000-00000000000A"));
const QUuid kB = QUuid::fromString(QLatin1String("00000000-0000-0000-0000-00000000000B"));

// Fields not passed here keep their CanvasItem defaults, so rotation and points are set afterwards
// where a test needs them. Width and height may be negative: a line running left has w < 0. Items
// that share a document need distinct ids, as the default is kA for all.
CanvasItem item(const char* kind, double x, double y, double w, double h, QUuid id = kA)
{
    CanvasItem it;
    it.id = id;
    it.kind = QString::fromLatin1(kind);
    it.x = x;
    it.y = y;
    it.w = w;
    it.h = h;
    return it;
}

CanvasDoc docOf(QList<CanvasItem> items)
{
    CanvasDoc doc;
    doc.items = std::move(items);
    return doc;
}

constexpr double kTolerance = 1e-9;

// The tolerance is absolute, not relative. A NaN on either side makes the comparison false, so it
// fails the check instead of slipping through.
bool near(double a, double b, double tolerance = kTolerance)
{
    return std::abs(a - b) <= tolerance;
}

} // namespace

void TestCanvasEditing::hitTest_data()
{
    QTest::addColumn<CanvasDoc>("doc");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("drag"); // -1: nothing
    QTest::addColumn<QUuid>("id");

    // Covers x 100 to 300 and y 100 to 200. With the radius of 18 used by hitTest(), the frame
    // grows by 10.8, so its left edge lies at 89.2: 89.5 still hits and 89 misses.
    const CanvasDoc rect = docOf({item("rect", 100, 100, 200, 100)});
    const int none = -1;
    QTest::newRow("rect: top-left corner rotates") << rect << true << QPointF(100, 100) << int(Drag::rotate) << kA;
    QTest::newRow("rect: bottom-right corner resizes") << rect << true << QPointF(300, 200) << int(Drag::resize) << kA;
    QTest::newRow("rect: resize square reaches r") << rect << true << QPointF(310, 210) << int(Drag::resize) << kA;
    QTest::newRow("rect: inside moves") << rect << true << QPointF(150, 150) << int(Drag::move) << kA;
    QTest::newRow("rect: frame grows by 0.6 r") << rect << true << QPointF(89.5, 150) << int(Drag::move) << kA;
    QTest::newRow("rect: just outside") << rect << true << QPointF(89, 150) << none << QUuid();
    // Handles exist only on the selected item. The same corner that rotates above merely moves the
    // item here.
    QTest::newRow("rect unselected: corner moves") << rect << false << QPointF(100, 100) << int(Drag::move) << kA;

    const CanvasDoc line = docOf({item("line", 0, 0, 100, 0)});
    // 11 units before the start is caught by the handle's reach of 18. The same distance beside
    // the shaft, two rows below, hits nothing.
    QTest::newRow("line: start handle") << line << true << QPointF(-11, 0) << int(Drag::resizeStart) << kA;
    QTest::newRow("line: end handle") << line << true << QPointF(111, 0) << int(Drag::resize) << kA;
    QTest::newRow("line: end point") << line << true << QPointF(100, 0) << int(Drag::resize) << kA;
    QTest::newRow("line: near the shaft") << line << true << QPointF(50, 5) << int(Drag::move) << kA;
    QTest::newRow("line: too far from the shaft") << line << true << QPointF(50, 11) << none << QUuid();
    // Both ends coincide, and the start handle is the one reported.
    QTest::newRow("zero-length line: handles on its end")
        << docOf({item("line", 10, 10, 0, 0)}) << true << QPointF(10, 10) << int(Drag::resizeStart) << kA;

    // Turned by 90 about its centre (100, 50), the 200 by 100 frame covers x 50 to 150 and y -50
    // to 150. Hence (100, 140) is inside although the unturned frame ends at y 100, and (190, 10)
    // is outside.
    CanvasItem turned = item("rect", 0, 0, 200, 100);
    turned.rotation = 90;
    QTest::newRow("turned rect: 90 below its centre")
        << docOf({turned}) << false << QPointF(100, 140) << int(Drag::move) << kA;
    QTest::newRow("turned rect: its unturned corner is empty")
        << docOf({turned}) << false << QPointF(190, 10) << none << QUuid();

    const CanvasDoc overlap = docOf({item("rect", 0, 0, 100, 100, kA), item("ellipse", 50, 50, 100, 100, kB)});
    QTest::newRow("overlap: the later item wins") << overlap << true << QPointF(75, 75) << int(Drag::move) << kB;
    // (100, 100) is the bottom-right corner of kA but also lies inside kB, which is on top. The
    // selected item's handles are tried before any item's body, or a covered handle could not be
    // grabbed.
    QTest::newRow("overlap: the selected item's handle first")
        << overlap << true << QPointF(100, 100) << int(Drag::resize) << kA;
    QTest::newRow("no items") << CanvasDoc() << false << QPointF(0, 0) << none << QUuid();
}

void TestCanvasEditing::hitTest()
{
    QFETCH(CanvasDoc, doc);
    QFETCH(bool, selected);
    QFETCH(QPointF, point);
    QFETCH(int, drag);
    QFETCH(QUuid, id);
    const auto hit = CanvasEditing::hit(doc, selected ? std::optional(kA) : std::nullopt, point, 18);
    // Comparing presence first matters: a failed QCOMPARE leaves the function, and a row with -1
    // expects no hit, so its id is not compared.
    QCOMPARE(hit.has_value(), drag >= 0);
    if (hit) {
        QCOMPARE(int(hit->drag), drag);
        QCOMPARE(hit->item.id, id);
    }
}

void TestCanvasEditing::drags_data()
{
    QTest::addColumn<CanvasItem>("before");
    QTest::addColumn<int>("drag");
    QTest::addColumn<QPointF>("travel");
    QTest::addColumn<bool>("snap");
    // QRectF serves only as a carrier for four numbers. It does not normalise, so a line's
    // negative width survives.
    QTest::addColumn<QRectF>("expected"); // x, y, w, h as stored

    QTest::newRow("move") << item("rect", 10, 20, 30, 40) << int(Drag::move) << QPointF(5, -5) << false
                          << QRectF(15, 15, 30, 40);
    QTest::newRow("rect resized below the minimum") << item("rect", 0, 0, 100, 50) << int(Drag::resize)
                                                    << QPointF(-200, 0) << false << QRectF(0, 0, 20, 50);
    // The larger of the two ratios wins: 150/100 = 1.5 against 110/100 = 1.1, so both sides become
    // 150.
    QTest::newRow("sticker keeps its proportions") << item("sticker", 0, 0, 100, 100) << int(Drag::resize)
                                                   << QPointF(50, 10) << false << QRectF(0, 0, 150, 150);
    // The minimum applies to the shorter side and the other follows in proportion: 50 shrinks to
    // 20, a factor of 0.4, so 100 becomes 40.
    QTest::newRow("sticker never below 20") << item("sticker", 0, 0, 100, 50) << int(Drag::resize)
                                            << QPointF(-500, -500) << false << QRectF(0, 0, 40, 20);
    QTest::newRow("image keeps its proportions") << item("image", 0, 0, 200, 100) << int(Drag::resize)
                                                 << QPointF(20, 20) << false << QRectF(0, 0, 240, 120);
    CanvasItem free = item("image", 0, 0, 200, 100);
    free.keepRatio = false;
    QTest::newRow("image with keepRatio false") << free << int(Drag::resize) << QPointF(20, 20) << false
                                                << QRectF(0, 0, 220, 120);
    CanvasItem turned = item("rect", 0, 0, 100, 100);
    turned.rotation = 90;
    // The travel is turned into the item's own axes. At 90 degrees, 30 downwards on the canvas is
    // 30 along its width, giving 130 by 100.
    QTest::newRow("turned rect resizes along its own axes") << turned << int(Drag::resize) << QPointF(0, 30)
                                                            << false << QRectF(0, 0, 130, 100);
    // Lines have no minimum and may change direction: the end goes from 100 to -50 and w is stored
    // negative.
    QTest::newRow("line end follows") << item("line", 0, 0, 100, 0) << int(Drag::resize) << QPointF(-150, 20)
                                      << false << QRectF(0, 0, -50, 20);
    // The end lands on (100, 90), about 42 degrees and 134.536 long. Snapping keeps the length and
    // moves the angle to 45, so each part is 134.536 / √2, stored as 95.131.
    QTest::newRow("line end snapped to 45°") << item("line", 0, 0, 100, 0) << int(Drag::resize) << QPointF(0, 90)
                                             << true << QRectF(0, 0, 95.131, 95.131);
    // The end (100, 0) stays fixed while the start moves to (-10, -60). The length √15700 at 45
    // degrees gives 88.6 each way, so the start becomes (100 - 88.6, -88.6).
    QTest::newRow("line start snapped to 45°") << item("line", 0, 0, 100, 0) << int(Drag::resizeStart)
                                               << QPointF(-10, -60) << true << QRectF(11.4, -88.6, 88.6, 88.6);
    QTest::newRow("line start unsnapped") << item("line", 0, 0, 100, 0) << int(Drag::resizeStart)
                                          << QPointF(-10, -60) << false << QRectF(-10, -60, 110, 60);
    QTest::newRow("draw and rotate change nothing") << item("rect", 1, 2, 3, 4) << int(Drag::rotate)
                                                    << QPointF(50, 50) << false << QRectF(1, 2, 3, 4);
}

void TestCanvasEditing::drags()
{
    QFETCH(CanvasItem, before);
    QFETCH(int, drag);
    QFETCH(QPointF, travel);
    QFETCH(bool, snap);
    QFETCH(QRectF, expected);
    const CanvasItem after = CanvasEditing::apply(Drag(drag), before, travel.x(), travel.y(), snap);
    // The expected values have at most three decimals, and 1e-6 is tight enough to reject an
    // unrounded 95.13149.
    QVERIFY2(near(after.x, expected.x(), 1e-6) && near(after.y, expected.y(), 1e-6)
                 && near(after.w, expected.width(), 1e-6) && near(after.h, expected.height(), 1e-6),
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(after.x).arg(after.y).arg(after.w).arg(after.h)));
    QCOMPARE(after.id, before.id);
    QCOMPARE(after.rotation, before.rotation);
}

void TestCanvasEditing::dragRotation_data()
{
    QTest::addColumn<CanvasItem>("before");
    QTest::addColumn<double>("degrees"); // how far the pointer turns about the centre
    QTest::addColumn<bool>("snap");
    QTest::addColumn<std::optional<double>>("expected");

    CanvasItem ten = item("rect", -50, -50, 100, 100);
    ten.rotation = 10;
    // An angle that ends within half a degree or so of a full turn is stored as absent, from
    // either side, so an upright item carries no rotation.
    QTest::newRow("ends at 0.4° stores nothing") << item("rect", -50, -50, 100, 100) << 0.4 << false
                                                 << std::optional<double>();
    QTest::newRow("ends at 359.6° stores nothing") << item("rect", -50, -50, 100, 100) << -0.4 << false
                                                   << std::optional<double>();
    // Snapping acts on the resulting angle, not on the travel: 10 + 30 = 40 goes to 45.
    QTest::newRow("30° further from 10° with Shift") << ten << 30.0 << true << std::optional<double>(45);
    QTest::newRow("30° further from 10°") << ten << 30.0 << false << std::optional<double>(40);
    QTest::newRow("backwards wraps to 350°") << item("rect", -50, -50, 100, 100) << -10.0 << false
                                             << std::optional<double>(350);
    QTest::newRow("line snaps to 45°") << item("line", -50, 0, 100, 0) << 30.0 << true << std::optional<double>(45);
}

void TestCanvasEditing::dragRotation()
{
    QFETCH(CanvasItem, before);
    QFETCH(double, degrees);
    QFETCH(bool, snap);
    QFETCH(std::optional<double>, expected);
    const QPointF c = centreOf(before);
    // The pointer starts 100 to the right of the centre and is turned by the row's angle, so the
    // swept angle is known exactly.
    const QPointF from = c + QPointF(100, 0);
    const QPointF to = CanvasEditing::turned(from, c, degrees);
    const std::optional<double> angle = CanvasEditing::dragRotation(before, from, to, snap);
    QCOMPARE(angle.has_value(), expected.has_value());
    if (angle)
        QVERIFY2(near(*angle, *expected, 1e-9), qPrintable(QString::number(*angle)));
}

void TestCanvasEditing::quarterTurns_data()
{
    QTest::addColumn<std::optional<double>>("before");
    QTest::addColumn<std::optional<double>>("after");
    using O = std::optional<double>;
    // The result is the next multiple of 90 strictly above the current angle, so 45 gives 90 but
    // 90 gives 180. Reaching 0 or 360 clears the rotation, and -100 gives -90 without wrapping to
    // 270.
    QTest::newRow("absent") << O() << O(90);
    QTest::newRow("90") << O(90) << O(180);
    QTest::newRow("180") << O(180) << O(270);
    QTest::newRow("270") << O(270) << O();
    QTest::newRow("45") << O(45) << O(90);
    QTest::newRow("350") << O(350) << O();
    QTest::newRow("-45") << O(-45) << O();
    QTest::newRow("-100") << O(-100) << O(-90);
}

void TestCanvasEditing::quarterTurns()
{
    QFETCH(std::optional<double>, before);
    QFETCH(std::optional<double>, after);
    CanvasItem it = item("rect", 0, 0, 10, 10);
    it.rotation = before;
    QCOMPARE(CanvasEditing::rotated90(it).rotation, after);
}

void TestCanvasEditing::duplicateScaleAndFit()
{
    // A line without a turn swaps its ends about the midpoint.
    const CanvasItem line = CanvasEditing::rotated90(item("line", 0, 0, 100, 0));
    QCOMPARE(QRectF(line.x, line.y, line.w, line.h), QRectF(50, -50, 0, 100));
    QVERIFY(!line.rotation);
    // Once a line carries a rotation, the turn changes that angle instead of its ends: 30 goes to
    // the next quarter, 90.
    CanvasItem turnedLine = item("arrow", 0, 0, 100, 0);
    turnedLine.rotation = 30;
    QCOMPARE(CanvasEditing::rotated90(turnedLine).rotation, std::optional<double>(90));

    CanvasDoc doc;
    doc.width = 1080;
    doc.height = 1350;
    CanvasItem stroke = item("draw", 10, 10, 5, 5);
    stroke.points = QList<CanvasPoint> {{10, 10, {7}}, {15, 15, {}}};
    const CanvasItem copy = CanvasEditing::duplicate(stroke, doc);
    QVERIFY(copy.id != stroke.id && !copy.id.isNull());
    // The copy is shifted by 43.2 both ways, which is 4% of the width 1080. The height 1350 would
    // give 54.
    QVERIFY(near(copy.x, 53.2) && near(copy.y, 53.2));
    QCOMPARE(copy.points->size(), 2);
    QVERIFY(near(copy.points->at(1).x, 58.2) && near(copy.points->at(1).y, 58.2));
    QVERIFY(copy.points->at(0).extra.isEmpty()); // rewritten as two numbers

    // Scaling keeps the centre, here (115, 115). 30 * 0.5 = 15 is below the minimum of 20, so the
    // side becomes 20 and the corner 115 - 10 = 105.
    const CanvasItem smaller = CanvasEditing::scaled(item("sticker", 100, 100, 30, 30), 0.5);
    QCOMPARE(QRectF(smaller.x, smaller.y, smaller.w, smaller.h), QRectF(105, 105, 20, 20));
    const CanvasItem larger = CanvasEditing::scaled(item("text", 0, 0, 100, 50), 1.18);
    QVERIFY(near(larger.w, 118) && near(larger.h, 59) && near(larger.x, -9) && near(larger.y, -4.5));

    // Coinciding points span nothing, so the fitted frame gets a size of 1 by 1. An item without
    // points comes back unchanged.
    CanvasItem dot = item("draw", 0, 0, 0, 0);
    dot.points = QList<CanvasPoint> {{40, 30, {}}, {40, 30, {}}};
    const CanvasItem fitted = CanvasEditing::fittedToPoints(dot);
    QCOMPARE(QRectF(fitted.x, fitted.y, fitted.w, fitted.h), QRectF(40, 30, 1, 1));
    QCOMPARE(CanvasEditing::fittedToPoints(item("draw", 1, 2, 3, 4)), item("draw", 1, 2, 3, 4));

    // Resizing a stroke scales its points about the frame's corner.
    CanvasItem zigzag = item("draw", 0, 0, 100, 100);
    zigzag.points = QList<CanvasPoint> {{0, 0, {}}, {100, 100, {}}};
    const CanvasItem wide = CanvasEditing::apply(Drag::resize, zigzag, 100, 0, false);
    QCOMPARE(*wide.points, (QList<CanvasPoint> {{0, 0, {}}, {200, 100, {}}}));

    // A line's rotate handle sits above its middle, 14 over the top of its box: 10 - 14 = -4. A
    // rectangle uses its top-left corner, found after allowing for a negative width.
    QCOMPARE(CanvasEditing::rotateHandle(item("line", 0, 10, 100, 20), 14), QPointF(50, -4));
    QCOMPARE(CanvasEditing::rotateHandle(item("rect", 0, 10, -100, 20), 14), QPointF(-100, 10));
    // For a line the handle is its end, wherever that lies. For a rectangle it is the bottom-right
    // corner of the covered area, so with w = -100 it is at x 0.
    QCOMPARE(CanvasEditing::resizeHandle(item("line", 0, 10, -100, 20)), QPointF(-100, 30));
    QCOMPARE(CanvasEditing::resizeHandle(item("rect", 0, 10, -100, 20)), QPointF(0, 30));
}

void TestCanvasEditing::layerMoves()
{
    const QUuid c = QUuid::createUuid();
    QList<CanvasItem> items {item("rect", 0, 0, 1, 1, kA), item("rect", 0, 0, 1, 1, kB), item("rect", 0, 0, 1, 1, c)};
    // Reads the list anew at each call. The steps below build on one another, so each expected
    // order depends on the moves before it.
    auto order = [&] {
        QList<QUuid> ids;
        for (const CanvasItem& i : items)
            ids << i.id;
        return ids;
    };
    CanvasEditing::moveItem(c, +1, items);
    QCOMPARE(order(), (QList<QUuid> {kA, kB, c}));
    CanvasEditing::moveItem(kA, -1, items);
    QCOMPARE(order(), (QList<QUuid> {kA, kB, c}));
    CanvasEditing::moveItem(kA, +1, items);
    QCOMPARE(order(), (QList<QUuid> {kB, kA, c}));
    // From B, A, c the target index clamps to 0 and the two items trade places, giving c, A, B.
    // Shifting the others along would give c, B, A.
    CanvasEditing::moveItem(c, -5, items);
    QCOMPARE(order(), (QList<QUuid> {c, kA, kB})); // exchanged with the first, clamped
    CanvasEditing::moveItem(QUuid::createUuid(), 1, items);
    QCOMPARE(order(), (QList<QUuid> {c, kA, kB}));
}

void TestCanvasEditing::resultsStayFinite()
{
    // Adding or doubling this value overflows to infinity, so each call below must bound its
    // result.
    const double huge = std::numeric_limits<double>::max();
    const CanvasItem big = item("rect", huge, huge, huge, huge);
    QVERIFY(isFinite(CanvasEditing::apply(Drag::move, big, huge, huge, false)));
    QVERIFY(isFinite(CanvasEditing::apply(Drag::resize, big, huge, huge, false)));
    QVERIFY(isFinite(CanvasEditing::scaled(item("sticker", 0, 0, 10, 10), huge)));
    QVERIFY(isFinite(CanvasEditing::scaled(item("sticker", 0, 0, 10, 10), std::numeric_limits<double>::quiet_NaN())));
    // Dividing by so small a side overflows, which makes the ratio of a proportional resize
    // infinite unless it is limited.
    QVERIFY(isFinite(CanvasEditing::apply(Drag::resize, item("sticker", 0, 0, 1e-320, 1e-320), 5, 5, false)));
    // A line of no length has no direction to snap.
    QVERIFY(isFinite(CanvasEditing::apply(Drag::resize, item("line", 0, 0, 0, 0), 0, 0, true)));
    QVERIFY(isFinite(CanvasEditing::apply(Drag::resizeStart, item("arrow", 0, 0, 0, 0), 0, 0, true)));
    QVERIFY(isFinite(CanvasEditing::rotated90(item("line", huge, huge, -huge, huge))));
    CanvasItem spread = item("draw", 0, 0, 1, 1);
    // Each coordinate is finite, but the width between them, twice the maximum, is not.
    spread.points = QList<CanvasPoint> {{-huge, 0, {}}, {huge, 0, {}}};
    QVERIFY(isFinite(CanvasEditing::fittedToPoints(spread)));
    CanvasDoc wide;
    wide.width = wide.height = huge;
    QVERIFY(isFinite(CanvasEditing::duplicate(big, wide)));
    CanvasItem spun = item("rect", 0, 0, 10, 10);
    spun.rotation = huge;
    // The centre is (5, 5), so the pointer makes a half turn on top of an enormous angle. A NaN
    // would fail the comparison too.
    QVERIFY(CanvasEditing::dragRotation(spun, {0, 0}, {10, 10}, true).value_or(0) < 360);
}

// Runs the tests with a core application, so no display is needed. The moc include must follow
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCanvasEditing)
#include "tst_canvasediting.moc"
