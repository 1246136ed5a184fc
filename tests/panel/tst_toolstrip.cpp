/*
 * Checks a horizontal strip of items that scrolls when its content is wider than itself, by
 * arrows, wheel, keyboard or a request to keep a named item in view. A helper window puts a plain
 * area directly above the strip, and items that count the wheel events reaching them, which
 * reveals whether the strip took an event or let it through. Most expected numbers come from one
 * layout: items 20 wide, 1 apart, with 20 of room at the end, in a window 200 wide. Scrolling may
 * be animated, so many checks poll for the final offset rather than reading it once.
 */
#include "panel/ToolStrip.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// An item that notes the wheel events that reach it.
class Item : public QWidget
{
public:
    explicit Item(int width)
    {
        setFixedSize(width, 16);
    }
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* e) override
    {
        // Accepting the event stops Qt from offering it to the parent widgets, so a wheel event is
        // counted by one item at most.
        ++wheels;
        e->accept();
    }
};

// A window with a plain area above a tool strip of `count` items 20 wide.
struct Host {
    explicit Host(int count, int width = 200, bool dock = false)
    {
        window.resize(width, 100);
        auto* layout = new QVBoxLayout(&window);
        // Without margins and spacing the strip's top edge touches the plain area, which the tests
        // just above the edge rely on.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        above = new Item(width);
        above->setFixedHeight(40);
        layout->addWidget(above);
        strip = new ToolStrip(dock, QStringLiteral("tools"));
        // Items are named i0, i1 and so on, the names that setKeepInView() is given later.
        for (int i = 0; i < count; ++i)
            strip->addItem(new Item(20), QStringLiteral("i%1").arg(i));
        layout->addWidget(strip);
        layout->addStretch(1);
        window.show();
        // Geometry and visibility are dependable once the window is up, so the constructor waits
        // and then runs pending events. The result is ignored: a timeout doesn't stop the test
        // here.
        [[maybe_unused]] bool exposed = QTest::qWaitForWindowExposed(&window);
        QCoreApplication::processEvents();
    }
    QWidget window;
    // The layout makes both widgets children of the window, so these pointers are valid as long as
    // the Host is and must not be deleted.
    Item* above;
    ToolStrip* strip;
};

bool sendWheel(QWidget* target, QPoint global, QPoint pixel, QPoint angle)
{
    // The local position is worked out from the global one, so the two agree even when the point
    // lies outside the target. sendEvent() delivers at once, so callers can check the outcome on
    // the next line.
    QWheelEvent e(target->mapFromGlobal(QPointF(global)), QPointF(global), pixel, angle, Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    return QApplication::sendEvent(target, &e);
}

} // namespace

class TestToolStrip : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void variants_data();
    void variants();
    void narrowContentNeverScrolls();
    void arrowsFollowTheOffset();
    void arrowsAreDrawnOnlyWhileHovering();
    void arrowClickStopsAtTheEnd();
    void wheelMapping_data();
    void wheelMapping();
    void wheelInAnotherWindowPassesOn();
    void keepInViewMovesJustEnough();
    void keptItemIsShownWhenTheStripAppears();
    void tabScrollsItemsIntoViewBetweenTheArrows();
};

void TestToolStrip::variants_data()
{
    QTest::addColumn<bool>("dock");
    QTest::addColumn<QString>("things");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("arrowHeight");
    QTest::addColumn<QString>("earlier");
    QTest::addColumn<QString>("more");
    QTest::newRow("dock") << true << "tools" << 32 << 24 << "Earlier widgets" << "More widgets";
    QTest::newRow("favorites") << false << "favorites" << 20 << 20 << "Earlier favorites" << "More favorites";
}

void TestToolStrip::variants()
{
    QFETCH(bool, dock);
    QFETCH(QString, things);
    ToolStrip strip(dock, things);
    QTEST(strip.height(), "height");
    QTEST(strip.earlierArrow()->height(), "arrowHeight");
    QCOMPARE(strip.earlierArrow()->width(), 16);
    QTEST(strip.earlierArrow()->toolTip(), "earlier");
    QTEST(strip.earlierArrow()->accessibleName(), "earlier");
    QTEST(strip.moreArrow()->toolTip(), "more");
    // Items sit 1 apart in a tool strip and touch in the dock; tool strips keep 20 of room at the end.
    strip.addItem(new Item(20));
    strip.addItem(new Item(20));
    // Dock: 20 + 20 = 40. Tool strip: 20 + 1 + 20 and the 20 of room = 61. The width is polled
    // because it may settle after addItem() returns.
    QTRY_COMPARE(int(strip.contentWidth()), dock ? 40 : 61);
}

void TestToolStrip::narrowContentNeverScrolls()
{
    Host host(3);
    ToolStrip* strip = host.strip;
    // Three items need 3 * 20 + 2 + 20 = 82 of the 200 available, so there is nowhere to scroll
    // to.
    QCOMPARE(strip->farthest(), 0.0);
    QVERIFY(!strip->earlierArrow()->isVisible());
    QVERIFY(!strip->moreArrow()->isVisible());
    auto* item = static_cast<Item*>(strip->items().first());
    sendWheel(item, item->mapToGlobal(QPoint(5, 5)), {}, {0, -120});
    QCOMPARE(item->wheels, 1); // passed through untouched
    QCOMPARE(strip->offset(), 0.0);
}

void TestToolStrip::arrowsFollowTheOffset()
{
    Host host(20); // 20 x 20 + 19 + 20 of room = 439 in 200
    ToolStrip* strip = host.strip;
    // 439 of content less the 200 visible.
    QCOMPARE(strip->farthest(), 239.0);
    QVERIFY(!strip->earlierArrow()->isVisible());
    QVERIFY(strip->moreArrow()->isVisible());
    strip->scrollBy(1, false);
    QVERIFY(!strip->earlierArrow()->isVisible()); // at 1 or less
    strip->scrollBy(0.5, false);
    QVERIFY(strip->earlierArrow()->isVisible());
    // The offset is 1.5 here, so this lands on 1.5 + 236.5 = 238, where the more arrow goes away.
    // Half a point back, at 237.5, it returns.
    strip->scrollBy(238 - 1.5, false); // farthest - 1
    QCOMPARE(strip->offset(), 238.0);
    QVERIFY(!strip->moreArrow()->isVisible());
    strip->scrollBy(-0.5, false);
    QVERIFY(strip->moreArrow()->isVisible());
    // A request far past the start is clamped to 0.
    strip->scrollBy(-1000, false);
    QCOMPARE(strip->offset(), 0.0);
    // The arrows sit at the two ends.
    QCOMPARE(strip->moreArrow()->geometry().right(), strip->width() - 1);
}

void TestToolStrip::arrowsAreDrawnOnlyWhileHovering()
{
    Host host(20);
    ToolStrip* strip = host.strip;
    QCOMPARE(strip->arrowOpacity(), 0.0);
    // The events are made by hand, so the result doesn't depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), strip->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(strip, &enter);
    QVERIFY(strip->isHovering());
    QTRY_COMPARE(strip->arrowOpacity(), 1.0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(strip, &leave);
    QTRY_COMPARE(strip->arrowOpacity(), 0.0);
}

void TestToolStrip::arrowClickStopsAtTheEnd()
{
    Host host(20);
    ToolStrip* strip = host.strip;
    // Starts 50 short of the end, at 189. An arrow step is 110, so an unlimited one would reach
    // 299; the scroll must stop at 239. The click back then has room for its full step and ends at
    // 129.
    strip->scrollBy(strip->farthest() - 50, false);
    QTest::mouseClick(strip->moreArrow(), Qt::LeftButton);
    QTRY_COMPARE(strip->offset(), strip->farthest());
    QTest::mouseClick(strip->earlierArrow(), Qt::LeftButton);
    QTRY_COMPARE(strip->offset(), strip->farthest() - 110);
}

void TestToolStrip::wheelMapping_data()
{
    QTest::addColumn<int>("aboveStrip"); // points above the strip's top edge, or -1 for on it
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<double>("offset");
    QTest::addColumn<bool>("swallowed");
    // Each row starts from an offset of 50. A notch is an angle of 120 and a negative y scrolls
    // on, so the rows expect 60 and 40.
    QTest::newRow("one notch down scrolls 10 on") << -1 << QPoint() << QPoint(0, -120) << 60.0 << true;
    QTest::newRow("one notch up scrolls 10 back") << -1 << QPoint() << QPoint(0, 120) << 40.0 << true;
    // Pixel distances win over the angle when both are given: 7 points on is 57, while an angle of
    // 56 at the notch rate would add less than 5.
    QTest::newRow("trackpad moves point for point") << -1 << QPoint(0, -7) << QPoint(0, -56) << 57.0 << true;
    QTest::newRow("mainly sideways is left alone") << -1 << QPoint(8, -3) << QPoint(64, -24) << 50.0 << false;
    // These two rows mark the boundary: the strip reacts up to 3 points above its edge, although
    // the event is addressed to the area above.
    QTest::newRow("3 points above still counts") << 3 << QPoint() << QPoint(0, -120) << 60.0 << true;
    QTest::newRow("4 points above passes on") << 4 << QPoint() << QPoint(0, -120) << 50.0 << false;
}

void TestToolStrip::wheelMapping()
{
    QFETCH(int, aboveStrip);
    QFETCH(QPoint, pixel);
    QFETCH(QPoint, angle);
    QFETCH(bool, swallowed);
    Host host(20);
    ToolStrip* strip = host.strip;
    strip->scrollBy(50, false);
    // Item 4 starts at 4 * 21 = 84, so at an offset of 50 it appears at x 34, well inside the
    // visible part.
    Item* target = aboveStrip < 0 ? static_cast<Item*>(strip->items().at(4)) : host.above;
    const QPoint global = aboveStrip < 0 ? target->mapToGlobal(QPoint(5, 5))
                                         : strip->mapToGlobal(QPoint(30, -aboveStrip));
    sendWheel(target, global, pixel, angle);
    QTEST(strip->offset(), "offset");
    // A swallowed event must not reach the widget it was sent to, and one left alone must reach it
    // once.
    QCOMPARE(target->wheels, swallowed ? 0 : 1);
}

void TestToolStrip::wheelInAnotherWindowPassesOn()
{
    Host host(20);
    Host other(1);
    // Placing the windows over each other makes the global position match the strip, so the window
    // is what tells the two cases apart.
    other.window.move(host.window.pos());
    host.strip->scrollBy(50, false);
    // Same place on screen, another window.
    sendWheel(other.above, host.strip->mapToGlobal(QPoint(30, 5)), {}, {0, -120});
    QCOMPARE(host.strip->offset(), 50.0);
    QCOMPARE(other.above->wheels, 1);
}

void TestToolStrip::keepInViewMovesJustEnough()
{
    Host host(20);
    ToolStrip* strip = host.strip;
    // Item 15 spans 315 to 335: just enough to show its right edge.
    strip->setKeepInView(QStringLiteral("i15"));
    QCOMPARE(strip->offset(), 0.0); // on the next turn, animated
    // The right edge at 335 less the visible 200 gives 135.
    QTRY_COMPARE(strip->offset(), 135.0);
    strip->setKeepInView(QStringLiteral("i2"));
    // Item 2 lies to the left of the view, so its left edge decides: 2 * 21 = 42.
    QTRY_COMPARE(strip->offset(), 42.0);
    // Item 3 spans 63 to 83, inside the visible 42 to 242.
    strip->setKeepInView(QStringLiteral("i3")); // already visible
    // Since a scroll starts later, an immediate check would pass even if one were on its way; the
    // wait gives it time to show.
    QTest::qWait(50);
    QCOMPARE(strip->offset(), 42.0);
    // A name that no item has leaves the offset as it is.
    strip->setKeepInView(QStringLiteral("nobody"));
    QTest::qWait(50);
    QCOMPARE(strip->offset(), 42.0);
}

void TestToolStrip::keptItemIsShownWhenTheStripAppears()
{
    QWidget window;
    window.resize(200, 40);
    auto* strip = new ToolStrip(false, QStringLiteral("tools"), &window);
    strip->setGeometry(0, 0, 200, 20);
    for (int i = 0; i < 20; ++i)
        strip->addItem(new Item(20), QStringLiteral("i%1").arg(i));
    // Asked for while the window is still hidden: the request has to be kept until the strip
    // appears. It ends at 419 - 200 = 219, short of the farthest offset of 239.
    strip->setKeepInView(QStringLiteral("i19"));
    window.show();
    // Item 19 spans 399 to 419; the room after it stays hidden.
    QTRY_COMPARE(strip->offset(), 219.0);
}

// Tab goes through the items (each scrolled into view as it takes the
// keyboard) and on to the arrow at the end; Space on an arrow scrolls.
void TestToolStrip::tabScrollsItemsIntoViewBetweenTheArrows()
{
    // Items that take Tab, as a toolbar's buttons do from the start.
    Host host(0);
    ToolStrip* strip = host.strip;
    for (int i = 0; i < 20; ++i) {
        auto* item = new Item(20);
        item->setFocusPolicy(Qt::TabFocus);
        strip->addItem(item);
    }
    const QList<QWidget*> items = strip->items();
    host.window.activateWindow();
    // Qt gives keyboard focus to widgets of the active window, so without activation the focus
    // checks below mean nothing.
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    QCoreApplication::processEvents();
    QVERIFY(!strip->earlierArrow()->isVisible());
    // True when the whole item, from its left to its right edge, lies within the strip; a partly
    // hidden item doesn't count.
    const auto shown = [strip](QWidget* item) {
        const int left = item->mapTo(strip, QPoint(0, 0)).x();
        return left >= 0 && left + item->width() <= strip->width();
    };
    items.first()->setFocus(Qt::TabFocusReason);
    for (int i = 1; i < items.size(); ++i) {
        // The key goes to whichever widget has the focus, so one wrong step makes the next
        // comparison fail at that item.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), items[i]);
        QTRY_VERIFY2(shown(items[i]), qPrintable(QString::number(i)));
    }
    // Past the last item: the more arrow (the strip's room at the end is
    // still hidden); Space scrolls to the end, where the arrow goes.
    QVERIFY(strip->earlierArrow()->isVisible());
    // With the last item just in view the offset is about 219, below the 238 at which this arrow
    // disappears, so it can still take the focus.
    QVERIFY(strip->moreArrow()->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), strip->moreArrow());
    QTest::keyClick(strip->moreArrow(), Qt::Key_Space);
    QTRY_COMPARE(strip->offset(), strip->farthest());
    QVERIFY(!strip->moreArrow()->isVisible());
    // Shift+Tab from the first item reaches the earlier arrow before it.
    items.first()->setFocus(Qt::TabFocusReason);
    // Focus brings the first item back into view, and the offset has to return to 0 for the check
    // on the next line.
    QTRY_VERIFY(shown(items.first()));
    QVERIFY(!strip->earlierArrow()->isVisible()); // at the start nothing lies before
    // A hidden widget can't take focus by Shift+Tab, so the order is read from the focus chain
    // instead.
    QCOMPARE(strip->earlierArrow()->nextInFocusChain(), items.first());
}

QTEST_MAIN(TestToolStrip)
#include "tst_toolstrip.moc"
