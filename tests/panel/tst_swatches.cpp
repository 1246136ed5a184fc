/*
 * Checks a colour picker widget that lays out swatches in a grid: its measures, which swatch is
 * marked, what a click reports and what gets painted. The layout and marking cases are table
 * driven: Qt Test runs a _data slot first, then its partner once per row. Helpers build colour
 * lists of a chosen length and let a table express a missing selection. The last case renders the
 * widget and reads single pixels, so its coordinates rest on the grid measures that the layout
 * case pins down.
 */
#include "core/Tone.h"
#include "panel/PanelPalette.h"
#include "panel/SwatchPicker.h"

#include <QAccessible>
#include <QTest>

namespace {

// Takes a count from 0 to 12, since names has twelve entries and the index is not checked here.
// Hues step by 30 degrees, ending at 330, so no two colours share one.
QList<NamedColor> palette(int count)
{
    const QStringList names {"Red", "Orange", "Yellow", "Green", "Mint", "Teal", "Cyan", "Blue", "Indigo", "Purple",
                             "Pink", "Brown"};
    QList<NamedColor> out;
    for (int i = 0; i < count; ++i)
        out.append({names[i], QColor::fromHsv(i * 30, 200, 230)});
    return out;
}

std::optional<int> fromInt(int v)
{
    return v < 0 ? std::nullopt : std::optional<int>(v);
}

} // namespace

class TestSwatches : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rows_data();
    void rows();
    void rings_data();
    void rings();
    void tapsReportTheChoice();
    void ringIsDrawnAroundTheSelection();
};

void TestSwatches::rows_data()
{
    // Heights follow from five columns, an inset of 10, discs of 20 and gaps of 6: r rows need 20
    // + 20r + 6(r - 1), so one row gives 40, two 66 and three 92.
    QTest::addColumn<int>("colors");
    QTest::addColumn<bool>("withNone");
    QTest::addColumn<int>("height");
    QTest::addColumn<QPoint>("lastCell"); // column, row of the last swatch; (-1,-1) for none
    QTest::newRow("nothing but the inset") << 0 << false << 20 << QPoint(-1, -1);
    QTest::newRow("none choice alone in the first cell") << 0 << true << 40 << QPoint(0, 0);
    QTest::newRow("five fill one row") << 5 << false << 40 << QPoint(4, 0);
    QTest::newRow("a sixth starts the second row") << 6 << false << 66 << QPoint(0, 1);
    QTest::newRow("twelve and none take 5, 5 and 3") << 12 << true << 92 << QPoint(2, 2);
}

void TestSwatches::rows()
{
    QFETCH(int, colors);
    QFETCH(bool, withNone);
    QFETCH(QPoint, lastCell);
    SwatchPicker picker(palette(colors), std::nullopt,
                        withNone ? std::optional<QString>(QStringLiteral("No Fill")) : std::nullopt, {});
    // Fixed whatever the number of swatches: 10 + 5 * 20 + 4 * 6 + 10.
    QCOMPARE(picker.width(), 144);
    QTEST(picker.height(), "height");
    QCOMPARE(picker.swatches().size(), colors + (withNone ? 1 : 0));
    QCOMPARE(picker.noneSwatch() != nullptr, withNone);
    if (lastCell.x() < 0)
        return;
    QAbstractButton* last = picker.swatches().last();
    // The swatch's disc is its cell; the widget reaches 3 points further for the ring.
    const QRect disc = last->geometry().adjusted(3, 3, -3, -3);
    // Cells repeat every 26 points, disc plus gap, so cell (2, 2) starts at 10 + 2 * 26 = 62 both
    // ways.
    QCOMPARE(disc, QRect(10 + lastCell.x() * 26, 10 + lastCell.y() * 26, 20, 20));
    if (withNone)
        QCOMPARE(last, picker.noneSwatch());
}

void TestSwatches::rings_data()
{
    QTest::addColumn<int>("selected"); // -1: absent
    QTest::addColumn<bool>("withNone");
    QTest::addColumn<int>("ringed"); // index into swatches(), -1: nothing ringed
    // Three colours take indexes 0 to 2, so the none choice, which comes last, is 3, and 9 is past
    // the end.
    QTest::newRow("selected colour") << 2 << true << 2;
    QTest::newRow("absent rings the none choice") << -1 << true << 3;
    QTest::newRow("absent without a none choice rings nothing") << -1 << false << -1;
    QTest::newRow("outside the list rings nothing") << 9 << true << -1;
}

void TestSwatches::rings()
{
    QFETCH(int, selected);
    QFETCH(bool, withNone);
    QFETCH(int, ringed);
    SwatchPicker picker(palette(3), fromInt(selected),
                        withNone ? std::optional<QString>(QStringLiteral("No Outline")) : std::nullopt, {});
    const auto swatches = picker.swatches();
    for (int i = 0; i < swatches.size(); ++i) {
        QCOMPARE(swatches[i]->isChecked(), i == ringed);
        QCOMPARE(bool(QAccessible::queryAccessibleInterface(swatches[i])->state().selected), i == ringed);
    }
    QCOMPARE(swatches[0]->toolTip(), QStringLiteral("Red"));
    QCOMPARE(swatches[0]->accessibleName(), QStringLiteral("Red"));
    if (withNone) {
        QCOMPARE(picker.noneSwatch()->toolTip(), QStringLiteral("No Outline"));
        QCOMPARE(picker.noneSwatch()->accessibleName(), QStringLiteral("No Outline"));
    }
}

void TestSwatches::tapsReportTheChoice()
{
    QList<std::optional<int>> picks;
    SwatchPicker picker(palette(6), 1, QStringLiteral("Transparent"), [&](std::optional<int> i) { picks.append(i); });
    picker.show();
    // A swatch widget is 26 wide, the disc plus 3 on either side, so (13, 13) is its centre.
    QTest::mouseClick(picker.swatches()[5], Qt::LeftButton, {}, QPoint(13, 13));
    QTest::mouseClick(picker.swatches()[1], Qt::LeftButton, {}, QPoint(13, 13)); // already selected
    QTest::mouseClick(picker.noneSwatch(), Qt::LeftButton, {}, QPoint(13, 13));
    QTest::mouseClick(picker.swatches()[0], Qt::LeftButton, {}, QPoint(1, 1)); // the ring's room takes no click
    // A click on the selected swatch is reported again, and the none choice arrives as nullopt.
    QCOMPARE(picks, (QList<std::optional<int>> {5, 1, std::nullopt}));
    // The picker never changes its own choice.
    QVERIFY(picker.swatches()[1]->isChecked());
    picker.setSelected(5);
    QVERIFY(picker.swatches()[5]->isChecked());
    QVERIFY(!picker.swatches()[1]->isChecked());
}

void TestSwatches::ringIsDrawnAroundTheSelection()
{
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SwatchPicker picker(palette(2), 0, std::nullopt, {});
        picker.setPalette(PanelPalette::forScheme(scheme, Qt::red, Qt::white));
        QImage img(picker.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, so pixels nobody paints keep the
        // transparent fill.
        picker.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        const QColor primary = PanelPalette::primary(picker.palette());
        // 12 points right of a disc's centre: on the ring for the selected one, empty for the other.
        const QPoint first(10 + 10 + 12, 10 + 10), second(10 + 26 + 10 + 12, 10 + 10);
        // The discs are centred at (20, 20) and (46, 20), so the probes are (32, 20) and (58, 20):
        // outside the radius of 10, inside the 13 the widget covers. rgb() ignores alpha, which is
        // why opacity is checked separately.
        QCOMPARE(img.pixelColor(first).rgb(), primary.rgb());
        QVERIFY(img.pixelColor(first).alpha() >= primary.alpha() * 0.9); // all but the edge smoothing
        QCOMPARE(img.pixelColor(second).alpha(), 0);
        // The disc itself shows its colour at the centre.
        QCOMPARE(img.pixelColor(QPoint(20, 20)).rgb(), palette(1).first().color.rgb());
    }
}

QTEST_MAIN(TestSwatches)
#include "tst_swatches.moc"
