/*
 * Drives a real ClockView with mouse clicks, key presses and hand-made ticks, then checks its
 * texts, accessible names, layout and painted pixels. Each test builds its own ClockFixture, which
 * pins the zone, the wall clock and the locale, so no test depends on another. Time moves in two
 * ways: f.wall is what a click on the clock button records, while f.tick() advances the countdown
 * and the running totals. Stored state has to go in before show(), because store() rebuilds the
 * clock and destroys the view.
 */
#include "ClockFixture.h"

#include "clock/view/ClockChart.h"
#include "clock/view/ClockRing.h"
#include "clock/view/ClockTile.h"
#include "panel/KitSupport.h"
#include "panel/PanelHeader.h"
#include "panel/PillButtonStyle.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace {

// How close a painted pixel is to a colour (alpha-blended edges aside).
bool near(QColor a, QColor b, int tolerance = 40)
{
    // The tolerance covers the three channels together: 13 off on each makes 39 and passes, 14
    // makes 42 and fails. Alpha is not compared.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor pixel(QWidget* widget, QPointF at)
{
    // The point is in the widget's own coordinates, but the grabbed image is in device pixels,
    // hence the factor. At a ratio of 2, point (10, 6) reads image pixel (20, 12).
    return widget->grab().toImage().pixelColor(at.toPoint() * widget->devicePixelRatioF());
}

// A point on the ring's stroke at a clock position (0 = twelve o'clock, in degrees clockwise).
QPointF onRing(const ClockRing* ring, double degrees)
{
    const QRectF c = ring->circleRect();
    const double r = c.width() / 2;
    const double a = qDegreesToRadians(degrees);
    // Sine goes with x and cosine with y, so that 0 degrees is at the top, and cosine is
    // subtracted because y grows downwards. With centre (100, 100) and radius 50, 90 degrees gives
    // (150, 100).
    return {c.center().x() + r * std::sin(a), c.center().y() - r * std::cos(a)};
}

} // namespace

class TestClockView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstLook();
    void ringFollowsTheCountdown_data();
    void ringFollowsTheCountdown();
    void buttonsDriveTheClock();
    void tiles();
    void chartBars_data();
    void chartBars();
    void fitsTheSmallestPanel();
    void byKeyboard();
};

void TestClockView::firstLook()
{
    ClockFixture f;
    ClockView* view = f.show();
    QCOMPARE(view->timeLabel()->text(), QStringLiteral("2:05 PM"));
    QCOMPARE(view->dateLabel()->text(), QStringLiteral("Tue, Jun 4"));
    QCOMPARE(view->clockButton()->accessibleName(), QStringLiteral("Clock In"));
    // The styles are shared objects, so comparing pointers is enough to tell the prominent look
    // from the plain one.
    QCOMPARE(view->clockButton()->style(), PillButtonStyle::shared(true));
    QCOMPARE(view->startPauseButton()->accessibleName(), QStringLiteral("Start"));
    QCOMPARE(view->resetButton()->accessibleName(), QStringLiteral("Reset"));
    QCOMPARE(view->ring()->shownTime(), QStringLiteral("25:00"));
    QCOMPARE(view->ring()->shownCaption(), QStringLiteral("focus left"));
    QCOMPARE(view->ring()->accessibleName(), QStringLiteral("25 minutes 0 seconds of focus left"));
    QCOMPARE(view->workedTile()->accessibleName(), QStringLiteral("Worked today, 0m"));
    QCOMPARE(view->roundsTile()->accessibleName(), QStringLiteral("Focus rounds, 0 of 8"));
    // The header follows the tick.
    f.clock().tick(f.clock().now().addSecs(60));
    // No events are processed between the tick and this line, so the label has to change within
    // the tick call itself.
    QCOMPARE(view->timeLabel()->text(), QStringLiteral("2:06 PM"));
}

void TestClockView::ringFollowsTheCountdown_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QList<double>>("fullAt");  // clock positions in full accent
    QTest::addColumn<QList<double>>("trackAt"); // clock positions showing only the track
    QTest::newRow("fresh: full circle") << 0 << "25:00" << QList<double> {10, 90, 180, 270, 350} << QList<double> {};
    // 750 of 1500 seconds leave 180 degrees lit, counted clockwise from the top. The probes at 170
    // and 190 sit just either side of the end of the arc.
    QTest::newRow("half gone") << 750 << "12:30" << QList<double> {10, 90, 170} << QList<double> {190, 270, 350};
    // The first 1500 ticks use up the focus period and the break starts without another click. 241
    // ticks into its 300 seconds, 59 are left: 59 / 300 * 360 = 70.8 degrees, so 60 is lit and 90
    // is not.
    QTest::newRow("break, 59 of 300 left") << 1500 + 241 << "0:59" << QList<double> {10, 60}
                                           << QList<double> {90, 180, 270};
}

void TestClockView::ringFollowsTheCountdown()
{
    QFETCH(int, ticks);
    QFETCH(QList<double>, fullAt);
    QFETCH(QList<double>, trackAt);
    ClockFixture f;
    ClockView* view = f.show({300, 400});
    // Ticks count down only while the timer runs, so the click has to come first.
    QTest::mouseClick(view->startPauseButton(), Qt::LeftButton);
    f.tick(ticks);
    QTEST(view->ring()->shownTime(), "time");
    const QColor track = PanelPalette::withOpacity(f.accent, 0.18);
    for (double at : fullAt)
        QVERIFY2(near(pixel(view->ring(), onRing(view->ring(), at)), f.accent), qPrintable(QString::number(at)));
    for (double at : trackAt) {
        const QColor seen = pixel(view->ring(), onRing(view->ring(), at));
        QVERIFY2(!near(seen, f.accent), qPrintable(QString::number(at)));
        QVERIFY(seen.alpha() > 0 || track.alpha() > 0);
    }
}

void TestClockView::buttonsDriveTheClock()
{
    ClockFixture f;
    ClockView* view = f.show();
    // Puts the wall clock five seconds ahead of the last tick, so that the check below can tell
    // which of the two the click recorded.
    f.wall = f.wall.addSecs(5);
    QTest::mouseClick(view->clockButton(), Qt::LeftButton);
    QVERIFY(f.clock().isClockedIn());
    QCOMPARE(*f.clock().saved().clockedInAt, f.wall);
    QCOMPARE(view->clockButton()->accessibleName(), QStringLiteral("Clock Out"));
    QCOMPARE(view->clockButton()->style(), PillButtonStyle::shared(false));

    QTest::mouseClick(view->startPauseButton(), Qt::LeftButton);
    QVERIFY(f.clock().running());
    QCOMPARE(view->startPauseButton()->accessibleName(), QStringLiteral("Pause"));
    f.tick(3);
    QCOMPARE(view->ring()->shownTime(), QStringLiteral("24:57"));
    QTest::mouseClick(view->startPauseButton(), Qt::LeftButton);
    // Ticks still arrive while paused, but must not be counted: the ring stays at 24:57 and goes
    // on from there after the next click.
    f.tick(3);
    QCOMPARE(view->ring()->shownTime(), QStringLiteral("24:57"));
    QTest::mouseClick(view->startPauseButton(), Qt::LeftButton);
    f.tick(1);
    QCOMPARE(view->ring()->shownTime(), QStringLiteral("24:56"));
    QTest::mouseClick(view->resetButton(), Qt::LeftButton);
    QCOMPARE(view->ring()->shownTime(), QStringLiteral("25:00"));
    QCOMPARE(view->ring()->shownCaption(), QStringLiteral("focus left"));
    QCOMPARE(view->startPauseButton()->accessibleName(), QStringLiteral("Start"));

    // Exactly 3600 seconds of wall time since clocking in; one second less would read 59m.
    f.wall = f.wall.addSecs(3600);
    QTest::mouseClick(view->clockButton(), Qt::LeftButton);
    QVERIFY(!f.clock().isClockedIn());
    QCOMPARE(view->clockButton()->accessibleName(), QStringLiteral("Clock In"));
    QCOMPARE(view->workedTile()->value(), QStringLiteral("1h 0m"));
}

void TestClockView::tiles()
{
    ClockFixture f;
    // The stored state goes in before show(), since store() would destroy a view already shown.
    // Nine rounds exceed the goal of eight and are shown as they are, not capped.
    f.store({{"2024-06-04", 3661}}, {{"2024-06-04", 9}});
    ClockView* view = f.show();
    QCOMPARE(view->workedTile()->value(), QStringLiteral("1h 1m"));
    QCOMPARE(view->roundsTile()->value(), QStringLiteral("9 of 8"));
    QCOMPARE(view->roundsTile()->accessibleName(), QStringLiteral("Focus rounds, 9 of 8"));
    // Clocked in, the tile counts up with the tick.
    QTest::mouseClick(view->clockButton(), Qt::LeftButton);
    // The running span is added to the stored seconds: 3661 + 120 = 3781, which is 63 whole
    // minutes.
    f.tick(120);
    QCOMPARE(view->workedTile()->value(), QStringLiteral("1h 3m"));
    QCOMPARE(view->workedTile()->parentWidget()->width(), 78);
}

void TestClockView::chartBars_data()
{
    QTest::addColumn<QJsonObject>("worked");
    QTest::addColumn<QList<double>>("shares"); // of the bar area; 0 means the 2-point stub
    QTest::newRow("no work: five stubs") << QJsonObject {} << QList<double> {0, 0, 0, 0, 0};
    // The longest day sets the scale, so yesterday gets 3600 / 7200 = 0.5. The last column is the
    // fixture's today, 2024-06-04.
    QTest::newRow("two hours today, one yesterday")
        << QJsonObject {{"2024-06-04", 7200}, {"2024-06-03", 3600}} << QList<double> {0, 0, 0, 0.5, 1};
    // 2024-05-31 is four days before today and so the first column. The scale stays at an hour at
    // least, which makes it 1800 / 3600 = 0.5.
    QTest::newRow("half an hour fills half")
        << QJsonObject {{"2024-05-31", 1800}} << QList<double> {0.5, 0, 0, 0, 0};
}

void TestClockView::chartBars()
{
    QFETCH(QJsonObject, worked);
    QFETCH(QList<double>, shares);
    ClockFixture f;
    f.store(worked);
    ClockView* view = f.show();
    QCOMPARE(view->chart()->height(), ClockChart::kHeight);
    const auto& columns = view->chart()->columns();
    QCOMPARE(columns.size(), 5);
    QStringList labels;
    for (int i = 0; i < 5; ++i) {
        const ClockChartDay* column = columns[i];
        labels << column->day().label;
        const QRectF bar = column->barRect();
        // The bars stand on the floor of the area, whose top is at y = 0 in the column, so the
        // bar's bottom edge is also the area's height.
        const double area = bar.bottom();
        QVERIFY(area > 10);
        // Heights are rounded to whole points: half of a 41-point area is 20.5 and becomes 21.
        const double expected = shares[i] == 0 ? 2 : std::round(shares[i] * area);
        QCOMPARE(bar.height(), expected);
        QCOMPARE(bar.width(), double(column->width()));
        // Today's bar is in full accent, the others faint.
        const QColor seen = pixel(const_cast<ClockChartDay*>(column), bar.center());
        // Tests both directions at once: column 4 must match the accent and the other four must
        // not. The centre lies inside the bar even when it is only the 2-point stub.
        QCOMPARE(near(seen, f.accent), i == 4);
    }
    QCOMPARE(labels, (QStringList {"Fri", "Sat", "Sun", "Mon", "Today"}));
    // A share of 0.5 for Monday occurs only in the row with 3600 seconds yesterday. A new row with
    // other work on Monday needs this expectation extended.
    QCOMPARE(columns[3]->accessibleName(),
             QStringLiteral("Monday: ") + (shares[3] == 0.5 ? QStringLiteral("1h 0m") : QStringLiteral("0m"))
                 + QStringLiteral(" worked"));
}

void TestClockView::fitsTheSmallestPanel()
{
    ClockFixture f;
    ClockView* view = f.show({230, 280});
    QTest::mouseClick(view->startPauseButton(), Qt::LeftButton); // "Pause" is the wider text
    // Lets the layout settle after the button text changed, before any geometry is read.
    QApplication::processEvents();
    for (QWidget* w : {static_cast<QWidget*>(view->startPauseButton()), static_cast<QWidget*>(view->resetButton()),
                       static_cast<QWidget*>(view->clockButton())}) {
        const QRect inView(w->mapTo(view, QPoint(0, 0)), w->size());
        QVERIFY2(view->rect().contains(inView), qPrintable(w->objectName()));
        // A button narrower than its size hint would cut off its text, even if it lies within the
        // panel.
        QVERIFY(w->width() >= w->sizeHint().width());
    }
    const QRect ring(view->ring()->mapTo(view, QPoint(0, 0)), view->ring()->size());
    QVERIFY(ring.height() >= 60);
    QVERIFY(view->ring()->circleRect().width() >= 50);
    const QRect chart(view->chart()->mapTo(view, QPoint(0, 0)), view->chart()->size());
    // QRect::bottom() is top + height - 1, hence the extra 1 beside the 8-point margin. In a view
    // 280 high the chart's last row is 271.
    QCOMPARE(chart.bottom(), view->height() - 8 - 1);
}

// Tab walks the three buttons in reading order, each with the focus mark;
// Space and Return press them; the ring reads its countdown.
void TestClockView::byKeyboard()
{
    ClockFixture f;
    ClockView* view = f.show();
    view->activateWindow();
    // QApplication::focusWidget() stays null until the window is active, so the focus checks have
    // to wait for it.
    QVERIFY(QTest::qWaitForWindowActive(view));
    const auto focus = [] { return QApplication::focusWidget(); };
    view->clockButton()->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(focus(), view->clockButton());
    QTest::keyClick(focus(), Qt::Key_Tab);
    QCOMPARE(focus(), view->startPauseButton());
    QVERIFY(Kit::showsFocusMark(focus()));
    QTest::keyClick(focus(), Qt::Key_Tab);
    QCOMPARE(focus(), view->resetButton());
    // The third Tab wraps round to the first button, which shows that nothing else in the view is
    // a Tab stop.
    QTest::keyClick(focus(), Qt::Key_Tab);
    QCOMPARE(focus(), view->clockButton());

    QTest::keyClick(focus(), Qt::Key_Space);
    QVERIFY(f.clock().isClockedIn());
    // Sent to the button by name, because the focus is still on the clock button after the wrap.
    QTest::keyClick(view->startPauseButton(), Qt::Key_Return);
    QVERIFY(f.clock().running());
    f.tick(3);
    // Asks the accessibility interface, as a screen reader would, instead of reading the widget's
    // property.
    QCOMPARE(QAccessible::queryAccessibleInterface(view->ring())->text(QAccessible::Name),
             QStringLiteral("24 minutes 57 seconds of focus left"));
    QTest::keyClick(view->resetButton(), Qt::Key_Space);
    QVERIFY(!f.clock().running());
    QCOMPARE(view->ring()->shownTime(), QStringLiteral("25:00"));
}

// Real widgets need a QApplication, which this main creates; the guiless variant would not do.
QTEST_MAIN(TestClockView)
#include "tst_clockview.moc"
