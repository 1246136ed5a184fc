/*
 * Samples single pixels of the drawn status icon and of the export picture and compares them with
 * what the shape should show there. The rows name points in icon coordinates, and at() turns them
 * into pixels for both pictures. The export picture has a fixed size, so kScale has to go on
 * matching it. The last test looks at size and alpha channel for a screen of double density.
 */
#include "core/StatusIcon.h"

#include <QTest>

// Points on the 18-point grid, checked on a picture eight times as large.
class TestStatusIcon : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pixels_data();
    void pixels();
    void exportIconOnWhite_data();
    void exportIconOnWhite();
    void smallIconSize();
};

namespace {
constexpr double kScale = 8;
// The cast drops the fraction, which picks the pixel holding the point: (9, 2.7) becomes (72, 21),
// from 21.6.
QPoint at(double x, double y)
{
    return {static_cast<int>(x * kScale), static_cast<int>(y * kScale)};
}
} // namespace

void TestStatusIcon::pixels_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("inked");

    QTest::newRow("middle of the rim") << QPointF(9, 2.7) << true;
    QTest::newRow("rim's rounded end") << QPointF(1.7, 2.7) << true;
    QTest::newRow("beyond the rim's end") << QPointF(0.6, 2.7) << false;
    QTest::newRow("left side of the panel") << QPointF(3, 8) << true;
    QTest::newRow("right side of the panel") << QPointF(15, 8) << true;
    QTest::newRow("bottom edge") << QPointF(9, 15.3) << true;
    // A square corner would lie here, between the left side inked at x 3 and the bottom inked at y
    // 15.3.
    QTest::newRow("rounded corner is cut") << QPointF(3.2, 15.1) << false;
    QTest::newRow("bottom-left arc itself") << QPointF(3.88, 14.42) << true;
    QTest::newRow("first text line") << QPointF(9, 6) << true;
    QTest::newRow("first line ends at 12.5") << QPointF(13.4, 6) << false;
    QTest::newRow("second text line") << QPointF(7, 8.3) << true;
    QTest::newRow("second line is shorter") << QPointF(11.5, 8.3) << false;
    QTest::newRow("between rim and text") << QPointF(9, 4.3) << false;
    QTest::newRow("first dot") << QPointF(6, 11.9) << true;
    QTest::newRow("second dot") << QPointF(9, 11.9) << true;
    QTest::newRow("third dot") << QPointF(12, 11.9) << true;
    QTest::newRow("gap between dots") << QPointF(7.5, 11.9) << false;
    QTest::newRow("inside the panel bottom") << QPointF(9, 14) << false;
    QTest::newRow("outside below the panel") << QPointF(9, 17) << false;
    QTest::newRow("top-left corner") << QPointF(0.2, 0.2) << false;
}

void TestStatusIcon::pixels()
{
    QFETCH(QPointF, point);
    QFETCH(bool, inked);
    const QImage icon = statusIconImage(kStatusIconPoints * kScale);
    const QColor c = icon.pixelColor(at(point.x(), point.y()));
    // Ink needs an alpha above 200 and a clear point exactly 0. A half-covered edge pixel meets
    // neither, so a row has to name a point well inside or well outside a shape.
    if (inked) {
        QVERIFY2(c.alpha() > 200, qPrintable(QString::number(c.alpha())));
        QCOMPARE(c.red(), 0);
    } else {
        QCOMPARE(c.alpha(), 0);
    }
}

void TestStatusIcon::exportIconOnWhite_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QColor>("color");
    QTest::newRow("background is white") << QPointF(0.5, 0.5) << QColor(Qt::white);
    // The status icon is clear at this point, so the white is that of the background.
    QTest::newRow("inside the panel is white") << QPointF(9, 14) << QColor(Qt::white);
    QTest::newRow("rim is black") << QPointF(9, 2.7) << QColor(Qt::black);
    QTest::newRow("dot is black") << QPointF(9, 11.9) << QColor(Qt::black);
}

void TestStatusIcon::exportIconOnWhite()
{
    QFETCH(QPointF, point);
    QFETCH(QColor, color);
    const QImage icon = exportIconImage();
    QCOMPARE(icon.size(), QSize(144, 144));
    // The export picture is the status icon scaled by eight.
    QCOMPARE(icon.pixelColor(at(point.x(), point.y())), color);
}

void TestStatusIcon::smallIconSize()
{
    // 18 points at a ratio of 2 make 36 pixels a side; the device-independent size divides by the
    // ratio and is 18 again.
    const QImage icon = statusIconImage(kStatusIconPoints, 2);
    QCOMPARE(icon.size(), QSize(36, 36));
    QCOMPARE(icon.deviceIndependentSize(), QSizeF(18, 18));
    QVERIFY(icon.hasAlphaChannel());
}

QTEST_GUILESS_MAIN(TestStatusIcon)
#include "tst_statusicon.moc"
