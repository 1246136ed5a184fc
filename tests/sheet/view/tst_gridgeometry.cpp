/*
 * Checks the arithmetic between points, cells and scroll offsets of a grid of 26 columns and 100
 * rows. By default a column is 62 wide and a row 20 high, with row headers 24 wide and column
 * headers 16 high. cellAt and cellRect work in cell space, which starts at the corner of A1.
 * hitTest, scrollTarget and the visible ranges start from the viewport, so they take the headers
 * off and add the offset. Columns count from zero and rows from one throughout.
 */
#include "sheet/view/GridGeometry.h"

#include <QTest>

using namespace SheetRefs;
using Hit = GridGeometry::Hit;

// Lets Hit pass through the test's data table, which stores its values as QVariant.
Q_DECLARE_METATYPE(Hit)

class TestGridGeometry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cellAt_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QString>("ref");
        // 130 / 62 gives column index 2, which is C, and 45 / 20 gives two full rows above, so row
        // 3.
        QTest::newRow("inside C3") << QPointF(130, 45) << "C3";
        // C starts at 2 * 62 = 124 and row 3 at 2 * 20 = 40. A shared edge belongs to the cell
        // that starts there, not to the one that ends there.
        QTest::newRow("left edge belongs to the cell") << QPointF(124, 40) << "C3";
        QTest::newRow("above and left clamps to A1") << QPointF(-5, -5) << "A1";
        QTest::newRow("far beyond clamps to Z100") << QPointF(10000, 10000) << "Z100";
    }
    void cellAt()
    {
        QFETCH(QPointF, point);
        QFETCH(QString, ref);
        QCOMPARE(refText(GridGeometry().cellAt(point)), ref);
    }

    void cellRectInContent()
    {
        // B3 spans x 86…148 and y 56…76 of the scrolled content.
        const QRectF cell = GridGeometry().cellRect(1, 3).translated(24, 16);
        QCOMPARE(cell, QRectF(86, 56, 62, 20));
    }

    void storedSizes()
    {
        std::array<double, kColumnCount> widths;
        widths.fill(62);
        // Both arrays start at index 0, so widths[0] is column A while heights[1] is row 2. B then
        // starts at 100 and row 3 at 20 + 40 = 60.
        widths[0] = 100;
        std::array<double, kLastRow> heights;
        heights.fill(20);
        heights[1] = 40;
        const GridGeometry g(widths, heights);
        QCOMPARE(g.cellRect(1, 3), QRectF(100, 60, 62, 20));
        // One point short of both edges is still A2, which shows that the search uses the stored
        // sizes and not the defaults.
        QCOMPARE(refText(g.cellAt({99, 59})), QString("A2"));
        QCOMPARE(g.contentSize(), QSizeF(24 + 100 + 25 * 62, 16 + 40 + 99 * 20));
    }

    void scrollTarget_data()
    {
        QTest::addColumn<QString>("ref");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<QSizeF>("viewport");
        QTest::addColumn<bool>("scrolls");
        QTest::addColumn<QPointF>("target");
        const QSizeF vp(300, 200);
        // K spans 620 to 682. The headers leave 300 - 24 = 276 points for cells, so the smallest
        // scroll that shows all of K is 682 - 276 = 406.
        QTest::newRow("K1 beyond the right edge") << "K1" << QPointF(0, 0) << vp << true << QPointF(406, 0);
        QTest::newRow("back to A1 from the right") << "A1" << QPointF(406, 0) << vp << true << QPointF(0, 0);
        QTest::newRow("a visible cell scrolls nothing") << "B2" << QPointF(0, 0) << vp << false << QPointF();
        // Row 10 ends at 200 and 200 - 16 = 184 points are free for rows, so the grid moves by 16.
        QTest::newRow("row below the bottom edge") << "A10" << QPointF(0, 0) << vp << true << QPointF(0, 16);
        // With no room for cells there is no meaningful target, so the result is empty and the
        // offset is left as it was.
        QTest::newRow("before the grid reported its size") << "K1" << QPointF(0, 0) << QSizeF(0, 0) << false
                                                           << QPointF();
        QTest::newRow("a viewport no wider than the headers") << "K1" << QPointF(0, 0) << QSizeF(24, 200) << false
                                                              << QPointF();
    }
    void scrollTarget()
    {
        QFETCH(QString, ref);
        QFETCH(QPointF, offset);
        QFETCH(QSizeF, viewport);
        QFETCH(bool, scrolls);
        QFETCH(QPointF, target);
        const auto result = GridGeometry().scrollTarget(parseRef(ref), offset, viewport);
        QCOMPARE(result.has_value(), scrolls);
        // The optional may be read just when it holds a target; the rows that don't scroll carry a
        // dummy point.
        if (scrolls)
            QCOMPARE(*result, target);
    }

    void hitTest_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<Hit>("hit");
        const QPointF none(0, 0);
        // A hit holds its kind, column and row. A part that does not apply keeps its start value,
        // column 0 or row 1.
        QTest::newRow("corner") << QPointF(10, 8) << none << Hit{Hit::corner, 0, 1};
        QTest::newRow("column header B") << QPointF(24 + 62 + 10, 8) << none << Hit{Hit::columnHeader, 1, 1};
        // A is 62 wide, so its last 7 points begin at 55. The next row, at 54.9, pins the other
        // side of that limit.
        QTest::newRow("rightmost 7 points of A are its handle") << QPointF(24 + 55, 8) << none
                                                                << Hit{Hit::columnHandle, 0, 1};
        QTest::newRow("just left of the handle is the header") << QPointF(24 + 54.9, 8) << none
                                                               << Hit{Hit::columnHeader, 0, 1};
        QTest::newRow("row header 2") << QPointF(10, 16 + 25) << none << Hit{Hit::rowHeader, 0, 2};
        QTest::newRow("bottom 5 points of row 1 are its handle") << QPointF(10, 16 + 15) << none
                                                                 << Hit{Hit::rowHandle, 0, 1};
        QTest::newRow("cell C3") << QPointF(24 + 130, 16 + 45) << none << Hit{Hit::cell, 2, 3};
        // Taking off the headers leaves (1, 1); adding the offset gives (125, 41), just inside C3.
        QTest::newRow("cell under a scrolled grid") << QPointF(24 + 1, 16 + 1) << QPointF(124, 40)
                                                    << Hit{Hit::cell, 2, 3};
        // A column header follows the horizontal offset alone; the vertical 40 does not change its
        // row.
        QTest::newRow("header follows the scroll") << QPointF(24 + 1, 8) << QPointF(124, 40)
                                                   << Hit{Hit::columnHeader, 2, 1};
        // The columns end at 26 * 62 = 1612. Unlike cellAt, which clamps, hitTest reports nothing
        // out there.
        QTest::newRow("past the last column") << QPointF(24 + 26 * 62 + 3, 30) << none << Hit{Hit::none, 0, 1};
    }
    void hitTest()
    {
        QFETCH(QPointF, point);
        QFETCH(QPointF, offset);
        QFETCH(Hit, hit);
        QCOMPARE(GridGeometry().hitTest(point, offset), hit);
    }

    void visibleRange()
    {
        const GridGeometry g;
        // 400 wide: 376 points of cells show A…G (G starts at 372).
        QCOMPARE(g.visibleColumns({0, 0}, {400, 480}), (Span{0, 6}));
        // 464 points of rows: 1…24 (row 24 starts at 460).
        QCOMPARE(g.visibleRows({0, 0}, {400, 480}), (Span{1, 24}));
        // Cells from 70 to 446 are in view. B (62 to 124) is cut on the left and H (434 to 496) on
        // the right, and both count as visible.
        QCOMPARE(g.visibleColumns({70, 0}, {400, 480}), (Span{1, 7}));
    }

    void clampOffset()
    {
        const GridGeometry g;
        QCOMPARE(g.clampOffset({-10, -10}, {400, 480}), QPointF(0, 0));
        // The largest offset is the content size, headers included, less the viewport: 1636 - 400
        // = 1236 across and 2016 - 480 = 1536 down.
        QCOMPARE(g.clampOffset({1e6, 1e6}, {400, 480}), QPointF(24 + 26 * 62 - 400, 16 + 2000 - 480));
    }

    void lineLimit_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("lines");
        QTest::newRow("default height") << 20.0 << 1;
        QTest::newRow("27 still one") << 27.0 << 1;
        QTest::newRow("28 gives two") << 28.0 << 2;
        QTest::newRow("the tallest row") << 120.0 << 8;
        // However low the row, one line is the least, so a cell's text never gets a limit of zero
        // lines.
        QTest::newRow("a tiny hand-edited height") << 3.0 << 1;
    }
    void lineLimit()
    {
        QFETCH(double, height);
        QFETCH(int, lines);
        QCOMPARE(GridGeometry::lineLimit(height), lines);
    }
};

QTEST_GUILESS_MAIN(TestGridGeometry)
#include "tst_gridgeometry.moc"
