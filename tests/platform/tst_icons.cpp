/*
 * Renders symbols by name and checks the pixels that come back: coverage, tint, size at a given
 * pixel ratio, and an empty result for an unknown name. The tests hold no state of their own and
 * need no order among themselves; a request repeated within one test is expected to come out of
 * the cache that Icons keeps.
 */
#include "platform/Icons.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

class TestIcons : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyToolSymbolHasAnImage_data();
    void everyToolSymbolHasAnImage();
    void glyphIsTintedWithTheGivenColour();
    void pixmapScalesWithPixelRatio();
    void cacheReusesRenderedPixmaps();
    void unknownNameDrawsNothing();
};

void TestIcons::everyToolSymbolHasAnImage_data()
{
    QTest::addColumn<QString>("name");
    // The dock, the shared controls and a sample from every tool's toolbar.
    for (const char* n : {"globe", "calendar", "checklist", "doc.text", "tablecells", "paintpalette",
                          "timer", "gearshape", "chevron.left", "chevron.right", "chevron.down",
                          "plus.circle", "xmark", "moon.fill", "sun.max.fill", "bold", "italic",
                          "text.alignleft", "dollarsign", "percent", "sum", "rectangle.split.3x3",
                          "paintbrush.pointed", "textformat", "eraser", "triangle", "arrow.right",
                          "lineweight", "lock.open", "star", "star.fill", "bell", "arrow.clockwise",
                          "checkmark.circle.fill", "square.2.layers.3d.top.filled"})
        QTest::newRow(n) << QString::fromLatin1(n);
}

void TestIcons::everyToolSymbolHasAnImage()
{
    QFETCH(QString, name);
    QVERIFY(Icons::exists(name));
    const QPixmap pm = Icons::pixmap(name, 16, 1, Qt::black);
    QVERIFY(!pm.isNull());
    // Something is drawn, and with real coverage (no dimmed theme outline).
    const QImage img = pm.toImage();
    // Two measures, since either alone would let a bad glyph through: a few solid specks reach a
    // high alpha, and a faint shape covers many pixels.
    int maxAlpha = 0, covered = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int a = qAlpha(img.pixel(x, y));
            maxAlpha = std::max(maxAlpha, a);
            covered += a > 0;
        }
    QVERIFY2(covered > 8, qPrintable(name));
    // A glyph drawn at half opacity would peak near 128 of 255 and fail here.
    QVERIFY2(maxAlpha > 200, qPrintable(name));
}

void TestIcons::glyphIsTintedWithTheGivenColour()
{
    const QColor tint(0x4B, 0x4F, 0xC4);
    const QImage img = Icons::pixmap(QStringLiteral("plus"), 32, 1, tint).toImage();
    // The centre of the plus is fully covered.
    const QColor c = img.pixelColor(16, 16);
    // Alpha comes first: only a fully covered pixel is sure to hold the exact tint.
    QCOMPARE(c.alpha(), 255);
    QCOMPARE(c.rgb(), tint.rgb());
    // A corner is empty.
    QCOMPARE(qAlpha(img.pixel(1, 1)), 0);
}

void TestIcons::pixmapScalesWithPixelRatio()
{
    const QPixmap pm = Icons::pixmap(QStringLiteral("gearshape"), 12, 2, Qt::red);
    // 12 units at ratio 2 make 24 device pixels, and 24 / 2 gives the 12 checked below.
    QCOMPARE(pm.width(), 24);
    QCOMPARE(pm.devicePixelRatio(), 2.0);
    QCOMPARE(pm.deviceIndependentSize(), QSizeF(12, 12));
}

void TestIcons::cacheReusesRenderedPixmaps()
{
    const QPixmap a = Icons::pixmap(QStringLiteral("globe"), 14, 1, Qt::blue);
    const QPixmap b = Icons::pixmap(QStringLiteral("globe"), 14, 1, Qt::blue);
    // Equal keys mean shared pixmap data; a second rendering would get a new key even with
    // identical pixels.
    QCOMPARE(a.cacheKey(), b.cacheKey());
    const QPixmap other = Icons::pixmap(QStringLiteral("globe"), 14, 1, Qt::green);
    QVERIFY(other.cacheKey() != a.cacheKey());
}

void TestIcons::unknownNameDrawsNothing()
{
    QVERIFY(!Icons::exists(QStringLiteral("no.such.symbol")));
    QVERIFY(Icons::pixmap(QStringLiteral("no.such.symbol"), 16, 1, Qt::black).isNull());
    QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised memory, so the zero expected below needs this fill.
    img.fill(Qt::transparent);
    QPainter p(&img);
    Icons::paint(p, img.rect(), QStringLiteral("no.such.symbol"), 12, Qt::black);
    p.end();
    QCOMPARE(img.pixel(10, 10), 0u);
}

// QPixmap needs a QGuiApplication, so the guiless main won't do here.
QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
