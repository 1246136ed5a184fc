/*
 * Pins the demo canvas's items and their order; the size check comes first because a failed
 * QCOMPARE returns, keeping the indexing below in range.
 */
#include "canvas/CanvasDemo.h"

#include <QTest>

class TestCanvasDemo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void demoItems();
};

void TestCanvasDemo::demoItems()
{
    const QList<CanvasItem> items = canvasDemoItems();
    QCOMPARE(items.size(), 8);
    QStringList kinds;
    for (const CanvasItem& item : items)
        kinds << item.kind;
    QCOMPARE(kinds, (QStringList {"rect", "ellipse", "triangle", "line", "arrow", "draw", "text", "sticker"}));
    // Heights are signed: at -70 the arrow ends 70 above its start.
    QCOMPARE(items[4].h, -70.0);
    QCOMPARE(items[5].points->size(), 6);
    QCOMPARE(items[7].text.value(), QString::fromUcs4(U"\U0001F389"));
    QVERIFY(items[0].id != items[1].id);
    QVERIFY(!items[0].text && !items[0].points);
}

QTEST_GUILESS_MAIN(TestCanvasDemo)
#include "tst_canvasdemo.moc"
