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
    void frameHangsFromAnchor();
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
    QTest::newRow("halfway through opening is eased to 450") << 1.0 << 480.0 << 0.21 << kOpenSeconds << 450;
    QTest::newRow("opening ends at the full height") << 1.0 << 480.0 << 0.42 << kOpenSeconds << 480;
    QTest::newRow("late tick stops at the target") << 1.0 << 480.0 << 2.0 << kOpenSeconds << 480;
    QTest::newRow("closing never goes below one point") << 280.0 << 1.0 << 0.3 << kCloseSeconds << 1;
    QTest::newRow("closing halfway") << 280.0 << 1.0 << 0.15 << kCloseSeconds << 18;
    // A reversed close starts from the height it had reached, not from 1.
    QTest::newRow("reversal starts where the close stopped") << 200.0 << 280.0 << 0.0 << kOpenSeconds << 200;
    QTest::newRow("reversal halfway") << 200.0 << 280.0 << 0.21 << kOpenSeconds << 275;
    QTest::newRow("half a point rounds away from zero") << 1.0 << 9.0 << 0.5 << 1.0 << 9;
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
    QTest::newRow("first tick one sixtieth in") << 0.0 << 17;
    QTest::newRow("a late tick waits only for the next beat") << 0.030 << 4;
    QTest::newRow("on the beat waits a whole tick") << 2.0 / 60 << 17;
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
    int ticks = 0;
    while (true) {
        t += nextTickDelayMs(t) / 1000.0;
        if (t > 1.0 + 1e-9)
            break;
        ++ticks;
    }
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
    const double none = std::nan("");
    QTest::newRow("centred under the item") << QRectF(700, 0, 24, 24) << screen << 230.0 << none << 597.0;
    QTest::newRow("item 100 from the right edge, 400 wide")
        << QRectF(1316, 0, 24, 24) << screen << 400.0 << none << 1440.0 - 406;
    QTest::newRow("item at the far left") << QRectF(0, 0, 24, 24) << screen << 230.0 << none << 6.0;
    QTest::newRow("exactly at the left margin is kept at it") << QRectF(121, 0, 0, 0) << screen << 230.0 << none << 6.0;
    QTest::newRow("too narrow a screen: the right edge wins")
        << QRectF(100, 0, 20, 20) << QRectF(0, 0, 300, 300) << 400.0 << none << -106.0;
    QTest::newRow("second screen to the right") << QRectF(1500, 0, 24, 24) << QRectF(1440, 0, 1920, 1080) << 230.0
                                                 << none << 1446.0;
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

void TestPanelSlide::frameHangsFromAnchor()
{
    const QRectF frame = panelFrame(QRectF(700, 0, 24, 30), QRectF(0, 0, 1440, 900), 230, 1);
    QCOMPARE(frame, QRectF(597, 30, 230, 1));
}

void TestPanelSlide::growDirection_data()
{
    QTest::addColumn<double>("left");
    QTest::addColumn<QRectF>("screen");
    QTest::addColumn<bool>("leftward");

    const QRectF screen(0, 0, 1440, 900);
    QTest::newRow("centred on a wide screen grows right") << 597.0 << screen << false;
    QTest::newRow("room for the largest width exactly plus slack") << 1440.0 - 6 - 400 - 1 << screen << false;
    QTest::newRow("largest width against the right margin grows left") << 1440.0 - 406 << screen << true;
    QTest::newRow("narrow panel against the right margin grows left") << 1440.0 - 236 << screen << true;
    QTest::newRow("tray near the right edge grows left") << 1440.0 - 150 - 115 << screen << true;
    QTest::newRow("second screen: measured on its own right edge") << 1446.0 << QRectF(1440, 0, 1920, 1080) << false;
}

void TestPanelSlide::growDirection()
{
    QFETCH(double, left);
    QFETCH(QRectF, screen);
    QFETCH(bool, leftward);
    QCOMPARE(PanelSlide::growDirection(left, screen) == PanelSlide::GrowDirection::left, leftward);
}

void TestPanelSlide::gripSize_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<QSizeF>("size");
    QTest::newRow("too big and too small") << 1000.0 << 100.0 << QSizeF(400, 280);
    QTest::newRow("halves round away from zero") << 300.5 << 300.5 << QSizeF(301, 301);
    QTest::newRow("limits themselves") << 230.0 << 480.0 << QSizeF(230, 480);
    QTest::newRow("just over the top height") << 399.4 << 480.4 << QSizeF(399, 480);
    QTest::newRow("negative") << -5.0 << -5.0 << QSizeF(230, 280);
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
    QTest::newRow("closing panel opens again") << true << true << true;
}

void TestPanelSlide::leftClick()
{
    QFETCH(bool, visible);
    QFETCH(bool, closing);
    QFETCH(bool, opens);
    QCOMPARE(leftClickAction(visible, closing) == ClickAction::open, opens);
}

QTEST_GUILESS_MAIN(TestPanelSlide)
#include "tst_panelslide.moc"
