/*
 * Checks the arithmetic that places a panel beside a tray icon and slides it open or closed.
 * Heights follow an eased progress, ticks are timed to a beat of sixty per second, and the frame
 * is derived from the icon, the available area and the full height. The functions under test get
 * their inputs as plain numbers and rectangles, so no window or running timer is involved. Most
 * expected values can be worked out by hand from a 6 point margin, widths of 230 to 400 and
 * heights of 280 to 480.
 */
#include "core/PanelSlide.h"

#include <QTest>

#include <cmath>

using namespace PanelSlide;

class TestPanelSlide : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void heightDuringSlide_data();
    void heightDuringSlide();
    void tickDelay_data();
    void tickDelay();
    void ticksPerSecond();
    void leftEdge_data();
    void leftEdge();
    void placeAtEveryEdge_data();
    void placeAtEveryEdge();
    void slideKeepsTheEdgeAtTheTray();
    void growDirection_data();
    void growDirection();
    void gripSize_data();
    void gripSize();
    void leftClick_data();
    void leftClick();
};

void TestPanelSlide::heightDuringSlide_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<double>("duration");
    QTest::addColumn<int>("height");

    QTest::newRow("opening starts closed") << 1.0 << 480.0 << 0.0 << kOpenSeconds << 1;
    // Half the time gives far more than half the way. The halfway rows agree with 1 - (1 - t)^4,
    // which is 0.9375 at t = 0.5: 1 + 479 * 0.9375 = 450.06, rounded to 450.
    QTest::newRow("halfway through opening is eased to 450") << 1.0 << 480.0 << 0.21 << kOpenSeconds << 450;
    QTest::newRow("opening ends at the full height") << 1.0 << 480.0 << 0.42 << kOpenSeconds << 480;
    // Progress stops at 1, so a tick that comes long after the end does not overshoot.
    QTest::newRow("late tick stops at the target") << 1.0 << 480.0 << 2.0 << kOpenSeconds << 480;
    QTest::newRow("closing never goes below one point") << 280.0 << 1.0 << 0.3 << kCloseSeconds << 1;
    // The same easing downwards: 280 - 279 * 0.9375 = 18.44, rounded to 18.
    QTest::newRow("closing halfway") << 280.0 << 1.0 << 0.15 << kCloseSeconds << 18;
    // A reversed close starts from the height it had reached, not from 1.
    QTest::newRow("reversal starts where the close stopped") << 200.0 << 280.0 << 0.0 << kOpenSeconds << 200;
    // Eased over the remaining 80 points only: 200 + 80 * 0.9375 = 275.
    QTest::newRow("reversal halfway") << 200.0 << 280.0 << 0.21 << kOpenSeconds << 275;
    // Chosen to land on an exact half: 1 + 8 * 0.9375 = 8.5, which must become 9.
    QTest::newRow("half a point rounds away from zero") << 1.0 << 9.0 << 0.5 << 1.0 << 9;
    // Elapsed and duration are both zero, and a plain division would give NaN, so progress() has
    // to treat this as finished.
    QTest::newRow("zero duration jumps to the target") << 1.0 << 300.0 << 0.0 << 0.0 << 300;
}

void TestPanelSlide::heightDuringSlide()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, elapsed);
    QFETCH(double, duration);
    QFETCH(int, height);
    QCOMPARE(heightAt(from, to, progress(elapsed, duration)), height);
}

void TestPanelSlide::tickDelay_data()
{
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<int>("delay");
    // A sixtieth of a second is 16.67 ms. Delays are whole milliseconds rounded up, hence 17.
    QTest::newRow("first tick one sixtieth in") << 0.0 << 17;
    // At 30 ms the next beat is at 33.33 ms, so 3.33 ms remain and round up to 4. Waiting a full
    // tick from here would let the lateness add up.
    QTest::newRow("a late tick waits only for the next beat") << 0.030 << 4;
    QTest::newRow("on the beat waits a whole tick") << 2.0 / 60 << 17;
    // Only 0.01 ms is left before the beat. Rounding down would give 0 and make the timer fire
    // again at once.
    QTest::newRow("never zero") << 1.0 / 60 - 1e-5 << 1;
}

void TestPanelSlide::tickDelay()
{
    QFETCH(double, elapsed);
    QFETCH(int, delay);
    QCOMPARE(nextTickDelayMs(elapsed), delay);
}

void TestPanelSlide::ticksPerSecond()
{
    // Following the delays from zero gives sixty ticks in one second.
    double t = 0;
    // Counts ticks the way a timer would make them, each delay computed from the time reached so
    // far. Rounding up therefore does not pile up: fixed steps of 17 ms would give only 58 ticks
    // in a second.
    int ticks = 0;
    while (true) {
        t += nextTickDelayMs(t) / 1000.0;
        // The tiny slack absorbs the error of adding many fractions, so a tick landing on one
        // second still counts.
        if (t > 1.0 + 1e-9)
            break;
        ++ticks;
    }
    // 59 is allowed because the last beat falls on the second itself, and rounding its delay up
    // can carry it just past the end.
    QVERIFY2(ticks >= 59 && ticks <= 60, qPrintable(QString::number(ticks)));
}

void TestPanelSlide::leftEdge_data()
{
    QTest::addColumn<QRectF>("anchor");
    QTest::addColumn<QRectF>("screen");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("currentLeft");
    QTest::addColumn<double>("left");

    const QRectF screen(0, 0, 1440, 900);
    // A double column cannot hold an empty optional, so NaN stands for "no left edge to keep";
    // leftEdge() turns it back into nullopt.
    const double none = std::nan("");
    // The icon's centre is 712, and half the width is 115: 712 - 115 = 597.
    QTest::newRow("centred under the item") << QRectF(700, 0, 24, 24) << screen << 230.0 << none << 597.0;
    // Centring would give 1328 - 200 = 1128, but the right margin allows 1440 - 6 - 400 = 1034 at
    // most.
    QTest::newRow("item 100 from the right edge, 400 wide")
        << QRectF(1316, 0, 24, 24) << screen << 400.0 << none << 1440.0 - 406;
    QTest::newRow("item at the far left") << QRectF(0, 0, 24, 24) << screen << 230.0 << none << 6.0;
    QTest::newRow("exactly at the left margin is kept at it") << QRectF(121, 0, 0, 0) << screen << 230.0 << none << 6.0;
    // Both margins cannot be kept: the left one asks for 6, the right one for 300 - 6 - 400 =
    // -106. The right limit has the last word.
    QTest::newRow("too narrow a screen: the right edge wins")
        << QRectF(100, 0, 20, 20) << QRectF(0, 0, 300, 300) << 400.0 << none << -106.0;
    // Margins count from the screen's own left edge: centring gives 1397, which is raised to 1440
    // + 6.
    QTest::newRow("second screen to the right") << QRectF(1500, 0, 24, 24) << QRectF(1440, 0, 1920, 1080) << 230.0
                                                 << none << 1446.0;
    // Centring the new width would give 712 - 150 = 562 and shift the panel under the user's hand;
    // the kept edge stays at 597.
    QTest::newRow("kept left edge while resized") << QRectF(700, 0, 24, 24) << screen << 300.0 << 597.0 << 597.0;
    QTest::newRow("kept left edge still clamped") << QRectF(700, 0, 24, 24) << screen << 400.0 << 1200.0 << 1034.0;
    QTest::newRow("fractional centre stays fractional") << QRectF(700, 0, 25, 24) << screen << 230.0 << none << 597.5;
}

void TestPanelSlide::leftEdge()
{
    QFETCH(QRectF, anchor);
    QFETCH(QRectF, screen);
    QFETCH(double, width);
    QFETCH(double, currentLeft);
    QFETCH(double, left);
    const std::optional<double> kept = std::isnan(currentLeft) ? std::nullopt : std::optional(currentLeft);
    QCOMPARE(panelLeft(anchor, screen, width, kept), left);
}

// Lets Side be used as a column type with addColumn and QFETCH. It has to stand at global scope
// and before the first use below.
Q_DECLARE_METATYPE(PanelSlide::Side)

// The panel's place for a tray at each edge of a 1280 by 1024 screen (the
// tray's strip taken off the available area, or not, as desktops differ):
// below the icon where the panel fits, above it otherwise, always inside the
// available area.
void TestPanelSlide::placeAtEveryEdge_data()
{
    QTest::addColumn<QRectF>("anchor");
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<double>("height");
    QTest::addColumn<int>("kept"); // -1 placed afresh, else the side kept
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<Side>("side");

    const int fresh = -1;
    QTest::newRow("tray at the top: below the icon") << QRectF(1100, 0, 24, 24) << QRectF(0, 24, 1280, 1000) << 480.0
                                                     << fresh << QRectF(997, 24, 230, 480) << Side::below;
    // The side is chosen by the full height of 480, not by the current height of 1. Otherwise a
    // slide could start on a side where the open panel does not fit.
    QTest::newRow("tray at the top, opening slide starts one point tall")
        << QRectF(1100, 0, 24, 24) << QRectF(0, 24, 1280, 1000) << 1.0 << fresh << QRectF(997, 24, 230, 1)
        << Side::below;
    QTest::newRow("tray at the bottom: above the icon") << QRectF(1100, 1000, 24, 24) << QRectF(0, 0, 1280, 1000)
                                                        << 480.0 << fresh << QRectF(997, 520, 230, 480) << Side::above;
    // The bottom edge rests on the icon's top at 1000, so a panel one point tall starts at 999.
    QTest::newRow("tray at the bottom, opening slide rises from the tray")
        << QRectF(1100, 1000, 24, 24) << QRectF(0, 0, 1280, 1000) << 1.0 << fresh << QRectF(997, 999, 230, 1)
        << Side::above;
    // The area reaches down to 1024, but the icon ends there too. No room is left below it, so the
    // result matches the row where the strip was taken off.
    QTest::newRow("tray at the bottom, its strip not taken off the area")
        << QRectF(1100, 1000, 24, 24) << QRectF(0, 0, 1280, 1024) << 480.0 << fresh << QRectF(997, 520, 230, 480)
        << Side::above;
    // Centring gives 1268 - 115 = 1153; the right margin pulls it back to 1280 - 236 = 1044.
    QTest::newRow("icon in the bottom-right corner: above, clamped left")
        << QRectF(1256, 1000, 24, 24) << QRectF(0, 0, 1280, 1000) << 480.0 << fresh << QRectF(1280 - 236, 520, 230, 480)
        << Side::above;
    QTest::newRow("icon in the bottom-left corner: above, clamped right")
        << QRectF(0, 1000, 24, 24) << QRectF(0, 0, 1280, 1000) << 480.0 << fresh << QRectF(6, 520, 230, 480)
        << Side::above;
    // The margin is measured from the area, which starts at 24, so the panel begins at 30. Below
    // the icon it ends at 524 + 480 = 1004, within 1024.
    QTest::newRow("tray on the left edge: beside the strip, below the icon")
        << QRectF(0, 500, 24, 24) << QRectF(24, 0, 1256, 1024) << 480.0 << fresh << QRectF(30, 524, 230, 480)
        << Side::below;
    QTest::newRow("tray on the right edge: beside the strip, below the icon")
        << QRectF(1256, 500, 24, 24) << QRectF(0, 0, 1256, 1024) << 480.0 << fresh << QRectF(1256 - 236, 524, 230, 480)
        << Side::below;
    // Below would end at 924 + 480 = 1404, past 1024, so the panel goes above: 900 - 480 = 420.
    QTest::newRow("tray on the right edge, icon low: above it")
        << QRectF(1256, 900, 24, 24) << QRectF(0, 0, 1256, 1024) << 480.0 << fresh << QRectF(1256 - 236, 420, 230, 480)
        << Side::above;
    // There are 250 points above the icon and 326 below, both short of 480. Below wins, and the
    // top moves from 274 up to 600 - 480 = 120, over the icon.
    QTest::newRow("fits neither side: the roomier one, pushed inside")
        << QRectF(400, 250, 24, 24) << QRectF(0, 0, 800, 600) << 480.0 << fresh << QRectF(297, 120, 230, 480)
        << Side::below;
    // Above has more room, 380 points against none, but the top would be at -100. It is held at 0,
    // and the panel runs past the bottom instead.
    QTest::newRow("area shorter than the panel: its top edge is kept")
        << QRectF(400, 380, 24, 20) << QRectF(0, 0, 800, 400) << 480.0 << fresh << QRectF(297, 0, 230, 480)
        << Side::above;
    QTest::newRow("second screen, tray at its bottom") << QRectF(3000, 1050, 24, 30) << QRectF(1280, 0, 1920, 1050)
                                                       << 480.0 << fresh << QRectF(2897, 570, 230, 480) << Side::above;
    // Placed afresh this panel would go below, since 524 + 480 = 1004 fits. The kept side prevents
    // a jump across the icon in the middle of a resize.
    QTest::newRow("open above and resized: stays above")
        << QRectF(600, 500, 24, 24) << QRectF(0, 0, 1280, 1024) << 480.0 << int(Side::above)
        << QRectF(497, 20, 230, 480) << Side::above;
    // Above would have room, but the side is kept, and the top moves from 624 to 1024 - 480 = 544.
    QTest::newRow("open below and resized taller than fits: pushed up, stays below")
        << QRectF(600, 600, 24, 24) << QRectF(0, 0, 1280, 1024) << 480.0 << int(Side::below)
        << QRectF(497, 544, 230, 480) << Side::below;
}

void TestPanelSlide::placeAtEveryEdge()
{
    QFETCH(QRectF, anchor);
    QFETCH(QRectF, area);
    QFETCH(double, height);
    QFETCH(int, kept);
    QFETCH(QRectF, frame);
    QFETCH(Side, side);
    const double width = 230;
    const double full = 480;
    // Works only while the values of Side are not negative, as any negative number means that no
    // side is kept.
    const std::optional<Side> keptSide = kept < 0 ? std::nullopt : std::optional(Side(kept));
    const PanelPlace place = panelPlace(anchor, area, width, height, full, std::nullopt, keptSide);
    QCOMPARE(place.frame, frame);
    QCOMPARE(place.side, side);
    // Fully open, the panel lies inside the area, 6 points from its sides.
    const QRectF open = frameAtHeight(place.frame, place.side, place.fixedEdge, full);
    // For a panel that was pushed inside, this also checks fixedEdge: growing from the icon's edge
    // at 274 instead of from 120 would end at 754 in an area 600 tall.
    QVERIFY(open.left() >= area.left() + kScreenMargin && open.right() <= area.right() - kScreenMargin);
    if (area.height() >= full)
        QVERIFY2(open.top() >= area.top() && open.bottom() <= area.bottom(),
                 qPrintable(QStringLiteral("%1..%2").arg(open.top()).arg(open.bottom())));
    else
        QCOMPARE(open.top(), area.top());
}

// Every height of a slide keeps the edge at the tray where it is.
void TestPanelSlide::slideKeepsTheEdgeAtTheTray()
{
    const QRectF area(0, 0, 1280, 1000);
    // Both panels are placed at a height of 1, as at the start of an opening slide, with 480 as
    // the full height that decides the side.
    const PanelPlace above = panelPlace(QRectF(1100, 1000, 24, 24), area, 230, 1, 480);
    const PanelPlace below = panelPlace(QRectF(1100, 0, 24, 24), QRectF(0, 24, 1280, 1000), 230, 1, 480);
    for (double h : {1.0, 200.0, 450.0, 480.0}) {
        // The panel above the icon grows upwards: at a height of 200 its top is at 800 while its
        // bottom stays at 1000. The panel below keeps its top at 24 and grows down.
        QCOMPARE(frameAtHeight(above.frame, above.side, above.fixedEdge, h).bottom(), 1000.0);
        QCOMPARE(frameAtHeight(below.frame, below.side, below.fixedEdge, h).top(), 24.0);
        QCOMPARE(frameAtHeight(above.frame, above.side, above.fixedEdge, h).height(), h);
    }
}

void TestPanelSlide::growDirection_data()
{
    QTest::addColumn<double>("left");
    QTest::addColumn<QRectF>("screen");
    QTest::addColumn<bool>("leftward");

    const QRectF screen(0, 0, 1440, 900);
    QTest::newRow("centred on a wide screen grows right") << 597.0 << screen << false;
    // With the left edge at 1033 the widest panel ends at 1433, one point inside the margin at
    // 1434. The next row, at 1034, meets the margin exactly and already grows left.
    QTest::newRow("room for the largest width exactly plus slack") << 1440.0 - 6 - 400 - 1 << screen << false;
    QTest::newRow("largest width against the right margin grows left") << 1440.0 - 406 << screen << true;
    // The current width does not matter: from 1204 the panel could not reach 400 points rightward,
    // so it grows left.
    QTest::newRow("narrow panel against the right margin grows left") << 1440.0 - 236 << screen << true;
    QTest::newRow("tray near the right edge grows left") << 1440.0 - 150 - 115 << screen << true;
    // The right edge is 1440 + 1920 = 3360, far beyond 1446 + 400. Measured by the width of 1920
    // alone, there would seem to be too little room.
    QTest::newRow("second screen: measured on its own right edge") << 1446.0 << QRectF(1440, 0, 1920, 1080) << false;
}

void TestPanelSlide::growDirection()
{
    QFETCH(double, left);
    QFETCH(QRectF, screen);
    QFETCH(bool, leftward);
    // The qualified name is needed: inside this class, plain growDirection means the test slot,
    // despite the using directive.
    QCOMPARE(PanelSlide::growDirection(left, screen) == PanelSlide::GrowDirection::left, leftward);
}

void TestPanelSlide::gripSize_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<QSizeF>("size");
    // Each side is limited on its own: the width comes down to 400 while the height goes up to
    // 280.
    QTest::newRow("too big and too small") << 1000.0 << 100.0 << QSizeF(400, 280);
    QTest::newRow("halves round away from zero") << 300.5 << 300.5 << QSizeF(301, 301);
    QTest::newRow("limits themselves") << 230.0 << 480.0 << QSizeF(230, 480);
    QTest::newRow("just over the top height") << 399.4 << 480.4 << QSizeF(399, 480);
    QTest::newRow("negative") << -5.0 << -5.0 << QSizeF(230, 280);
    // Comparisons with NaN are false, so an ordinary clamp could let it through; it has to end up
    // at the lower limits.
    QTest::newRow("not a number counts as the smallest") << std::nan("") << std::nan("") << QSizeF(230, 280);
    QTest::newRow("infinity counts as the largest") << HUGE_VAL << HUGE_VAL << QSizeF(400, 480);
}

void TestPanelSlide::gripSize()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(QSizeF, size);
    QCOMPARE(clampPanelSize(width, height), size);
}

void TestPanelSlide::leftClick_data()
{
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("closing");
    QTest::addColumn<bool>("opens");
    QTest::newRow("hidden panel opens") << false << false << true;
    QTest::newRow("open panel closes") << true << false << false;
    // A closing panel is still visible, so visibility alone would ask for another close. The click
    // turns the slide round instead.
    QTest::newRow("closing panel opens again") << true << true << true;
}

void TestPanelSlide::leftClick()
{
    QFETCH(bool, visible);
    QFETCH(bool, closing);
    QFETCH(bool, opens);
    QCOMPARE(leftClickAction(visible, closing) == ClickAction::open, opens);
}

// QRectF and QSizeF belong to Qt's core module, so the geometry can be tested without a display.
QTEST_GUILESS_MAIN(TestPanelSlide)
#include "tst_panelslide.moc"
