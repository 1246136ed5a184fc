/*
 * Builds bare CanvasItem values in memory, passes them to CanvasInspector's static functions and
 * compares the returned labels, symbols and flags with literal expectations. No widget, store or
 * file takes part, and the tests share no state, so they can run in any order. Where a slot has a
 * _data partner, Qt Test runs it once for each row, and QFETCH reads the columns by the names and
 * types declared there.
 */
#include "canvas/view/CanvasInspector.h"

#include <QTest>

#include <limits>

// The element bar's rules: which controls each kind of item gets, in order,
// with their labels and on states; the Rotate label; alignment steps; colour
// names read clamped.
class TestCanvasInspector : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void controlsByKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("rect") << "rect"
                              << QStringList {"Fill, Blue", "Outline, None", "Outline width", "Rounded corners"};
        QTest::newRow("ellipse") << "ellipse" << QStringList {"Fill, Blue", "Outline, None", "Outline width"};
        QTest::newRow("draw") << "draw" << QStringList {"Color, Blue", "Thickness", "Dashed"};
        QTest::newRow("text") << "text"
                              << QStringList {"Edit text", "Font, Rounded", "Bold", "Italic", "Alignment, Left",
                                              "Text color, Blue", "Smaller", "Larger"};
        QTest::newRow("image") << "image" << QStringList {"Keep proportions", "Border, None", "Border width"};
        QTest::newRow("sticker") << "sticker" << QStringList {"Change sticker", "Smaller", "Larger"};
        // A kind the inspector doesn't know gets an empty list, not an error or a default set of
        // controls.
        QTest::newRow("unknown kind") << "hexagon" << QStringList {};
    }
    void controlsByKind()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, labels);
        CanvasItem item;
        item.kind = kind;
        // Colour 7 is what makes the rows above read Blue. Outline, font and alignment are left
        // unset, so the rows also fix the labels for absent values: None, Rounded and Left.
        item.color = 7;
        QStringList got;
        for (const CanvasInspector::Control& c : CanvasInspector::controls(item, false, false))
            got.append(c.label);
        // Comparing whole lists makes a missing, extra or reordered control fail. The tests below
        // pick controls by index and rely on this order.
        QCOMPARE(got, labels);
    }

    void defaultsShowAsStored()
    {
        CanvasItem text;
        text.kind = "text";
        text.font = "comic"; // not in the list: titled Rounded, nothing checked
        text.align = "center";
        const QList<CanvasInspector::Control> c = CanvasInspector::controls(text, true, false);
        QVERIFY(c[0].on); // Edit text while editing
        QCOMPARE(c[1].label, QString("Font, Rounded"));
        for (const CanvasInspector::MenuEntry& e : c[1].entries)
            QVERIFY(!e.checked);
        QVERIFY(c[2].on); // bold when absent
        QVERIFY(!c[3].on);
        QCOMPARE(c[4].symbol, QString("text.aligncenter"));
        QCOMPARE(c[4].label, QString("Alignment, Center"));

        CanvasItem image;
        image.kind = "image";
        // An absent keepRatio counts as locked; only an explicit false opens the lock.
        QCOMPARE(CanvasInspector::controls(image, false, false)[0].symbol, QString("lock"));
        // Index 2 is Border width, which stays disabled until the item has an outline.
        QVERIFY(!CanvasInspector::controls(image, false, false)[2].enabled);
        image.keepRatio = false;
        image.outline = 3;
        QCOMPARE(CanvasInspector::controls(image, false, false)[0].symbol, QString("lock.open"));
        QVERIFY(CanvasInspector::controls(image, false, false)[2].enabled);
    }

    void rotateLabel_data()
    {
        QTest::addColumn<double>("rotation");
        QTest::addColumn<QString>("label");
        QTest::newRow("unturned") << 0.0 << "Rotate 90°, now 0°";
        QTest::newRow("fraction dropped") << 45.9 << "Rotate 90°, now 45°";
        QTest::newRow("towards zero") << -30.5 << "Rotate 90°, now -30°";
        QTest::newRow("beyond a turn") << 400.0 << "Rotate 90°, now 400°";
        // fmod first brings the angle within one turn, because converting 1e300 straight to qint64
        // is undefined. The 400° row shows that an angle which fits is not reduced.
        QTest::newRow("too large for a whole number") << 1e300 << QString("Rotate 90°, now %1°").arg(qint64(std::trunc(std::fmod(1e300, 360.0))));
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "Rotate 90°, now 0°";
    }
    void rotateLabel()
    {
        QFETCH(double, rotation);
        QFETCH(QString, label);
        CanvasItem item;
        item.kind = "rect";
        item.rotation = rotation;
        QCOMPARE(CanvasInspector::rotateLabel(item), label);
        // Action 1 is the rotate button, which must carry the same text.
        QCOMPARE(CanvasInspector::actions(item)[1].label, label);
    }

    void alignmentAndColourNames()
    {
        QCOMPARE(CanvasInspector::nextAlignment("left"), QString("center"));
        QCOMPARE(CanvasInspector::nextAlignment("center"), QString("right"));
        // No value stands for left, so the step after right clears the field and closes the cycle.
        // An unlisted name such as justify also goes back to left.
        QCOMPARE(CanvasInspector::nextAlignment("right"), std::nullopt);
        QCOMPARE(CanvasInspector::nextAlignment("justify"), std::nullopt);
        QCOMPARE(CanvasInspector::colourName(-3), QString("Black"));
        QCOMPARE(CanvasInspector::colourName(25), QString("Navy"));
        QCOMPARE(CanvasInspector::colourName(7), QString("Blue"));
    }
};

// The guiless main creates only a QCoreApplication, so a test added here must not create widgets.
QTEST_GUILESS_MAIN(TestCanvasInspector)
#include "tst_canvasinspector.moc"
