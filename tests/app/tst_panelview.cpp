/*
 * Drives a real PanelView in a shown window: the tests change preferences or send mouse and key
 * events, then read back the dock, the grip, the tool view and rendered pixels. Each test starts
 * with a new model and no view. Preferences set before the view is built are its starting state,
 * and those set afterwards are live changes it must follow. Tests that need a controller plug a
 * fake one into the model's panel pointer, read the calls it recorded, and unplug it before it
 * goes out of scope.
 */
#include "support/FakePanelController.h"
#include "support/ModelFixture.h"

#include "app/Dock.h"
#include "app/Grip.h"
#include "app/PanelView.h"
#include "core/Tone.h"
#include "panel/KitSupport.h"
#include "panel/PanelHeader.h"
#include "panel/ToolPlaceholder.h"
#include "panel/ToolStrip.h"
#include "platform/Appearance.h"

#include <QAccessible>
#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

// Lets a Tone be stored in a test data column, which holds its values by metatype.
Q_DECLARE_METATYPE(Tone)
Q_DECLARE_METATYPE(ColorScheme)

namespace {

// A tool view that fills itself with the accent it is given.
class AccentTool : public QWidget
{
public:
    using QWidget::QWidget;
    // Starts at 0 in a new instance, so a value written by a test tells a kept view from a rebuilt
    // one.
    int built = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The squares sit side by side, x from 0 to 19 and from 20 to 39. The tone test samples
        // (10, 10), inside this first one.
        p.fillRect(QRect(0, 0, 20, 20), palette().color(QPalette::Highlight));
        p.fillRect(QRect(20, 0, 20, 20), palette().color(QPalette::HighlightedText));
    }
};

// The app's factory in miniature: the sheet tool exists, the rest are placeholders.
QWidget* factory(Tool tool, AppModel&, QWidget* parent)
{
    // On nullptr the panel shows a ToolPlaceholder for the tool, which the calendar test relies
    // on.
    if (tool != Tool::sheet)
        return nullptr;
    auto* w = new AccentTool(parent);
    w->setObjectName(QStringLiteral("sheetTool"));
    return w;
}

// Takes a screen position and maps it to the target as it stands now, so the local and global
// positions agree even if the window moved since the last event. Delivery is synchronous, so
// callers can check the effect on the next line. The buttons are those held after the event, hence
// NoButton for a release.
void sendMouse(QWidget* target, QEvent::Type type, QPointF global, Qt::MouseButtons buttons)
{
    const QPointF local = target->mapFromGlobal(global);
    QMouseEvent e(type, local, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

} // namespace

class TestPanelView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void showsTheCurrentToolOrAPlaceholder();
    void dockSwitchesAndRebuildsTools();
    void dockItemsCarryLabelsAndSelection();
    void dockGeometry_data();
    void dockGeometry();
    void dockBringsTheCurrentToolIntoView();
    void dockByKeyboard();
    void dockFocusMarkInTheAccent();
    void gripResizesWithinTheLimits();
    void gripMeasuresThePointerOnScreen();
    void gripWithoutPanelResizesNothing();
    void gripOnTheLeftWidensLeftward();
    void gripIsDecoration();
    void darkModeChangeReachesTheController();
    void insideAWindowTheWindowsAppearanceWins();
    void toneReachesToolsAndMenus_data();
    void toneReachesToolsAndMenus();
    void panelWashStaysPinkWhileTheDockTakesTheTone();
    void outlineHasSquareTopAndRoundBottomCorners();

private:
    // The view works on the fixture's model, so it must be destroyed first. Members are destroyed
    // in reverse order of declaration, and cleanup() keeps the same order.
    std::unique_ptr<ModelFixture> m_fixture;
    std::unique_ptr<PanelView> m_view;
    // The first star reaches the fixture, the second is the fixture's own dereference to its
    // AppModel.
    AppModel& model() { return **m_fixture; }
    // The returned pointer is borrowed: m_view owns the view, and a second call destroys the
    // earlier one. The default size is the smallest the panel may have, as the clamping in the
    // grip tests shows.
    PanelView* makeView(QSize size = {230, 280})
    {
        m_view = std::make_unique<PanelView>(model(), factory);
        m_view->resize(size);
        m_view->show();
        // Callers read geometry and pixels straight away, so the window is given time to appear
        // and pending events are drained first. A timeout does not stop the test; its own checks
        // decide.
        [[maybe_unused]] bool exposed = QTest::qWaitForWindowExposed(m_view.get());
        QCoreApplication::processEvents();
        return m_view.get();
    }
};

void TestPanelView::init()
{
    // The Appearance instance outlives a single test, so a dark setting left by one would carry
    // over into the next.
    Appearance::instance().setSystemDark(false);
    m_fixture = std::make_unique<ModelFixture>();
}

void TestPanelView::cleanup()
{
    m_view.reset();
    m_fixture.reset();
}

void TestPanelView::showsTheCurrentToolOrAPlaceholder()
{
    model().prefs->setTool(Tool::calendar);
    PanelView* view = makeView();
    auto* placeholder = qobject_cast<ToolPlaceholder*>(view->currentToolView());
    QVERIFY(placeholder);
    QCOMPARE(placeholder->tool(), Tool::calendar);
    QCOMPARE(placeholder->findChild<HeaderTitle*>()->text(), QStringLiteral("Calendar"));

    model().prefs->setTool(Tool::sheet);
    // The tool view is swapped inside the setter: no event loop runs between the two lines.
    QCOMPARE(view->currentToolView()->objectName(), QStringLiteral("sheetTool"));
}

void TestPanelView::dockSwitchesAndRebuildsTools()
{
    model().prefs->setTool(Tool::sheet);
    PanelView* view = makeView({400, 480});
    // A QPointer turns null when its widget is destroyed, so it can show that the old view was
    // deleted and not merely hidden.
    QPointer<QWidget> first = view->currentToolView();
    static_cast<AccentTool*>(first.data())->built = 7; // view-local state

    QTest::mouseClick(view->dock()->item(Tool::notes), Qt::LeftButton);
    QCOMPARE(model().prefs->tool(), Tool::notes);
    QCOMPARE(m_fixture->defaults.stringValue(QStringLiteral("tool")), QStringLiteral("notes"));
    // The retry runs the event loop, which allows for a deletion that is deferred until then.
    QTRY_VERIFY(first.isNull()); // the old view is gone

    QTest::mouseClick(view->dock()->item(Tool::sheet), Qt::LeftButton);
    auto* again = static_cast<AccentTool*>(view->currentToolView());
    QCOMPARE(again->built, 0); // built afresh

    // The current tool's icon: the preference is written again, nothing else changes.
    QSignalSpy changed(model().prefs, &Prefs::toolChanged);
    // With the key removed, a write becomes visible: if the click skipped it, the stored value
    // would stay absent although the tool is still the sheet.
    m_fixture->defaults.remove(QStringLiteral("tool"));
    QTest::mouseClick(view->dock()->item(Tool::sheet), Qt::LeftButton);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(view->currentToolView(), again);
    QCOMPARE(m_fixture->defaults.stringValue(QStringLiteral("tool")), QStringLiteral("sheet"));
}

void TestPanelView::dockItemsCarryLabelsAndSelection()
{
    model().prefs->setTool(Tool::todo);
    PanelView* view = makeView({400, 480});
    const QStringList labels {"Browser", "Calendar", "To Do", "Notes", "Sheet", "Canvas", "Work clock", "Settings"};
    const QList<QWidget*> items = view->dock()->strip()->items();
    QCOMPARE(items.size(), 8);
    for (int i = 0; i < 8; ++i) {
        auto* item = qobject_cast<DockItem*>(items[i]);
        // One index ties the strip, kAllTools and the labels together, so a new or moved tool has
        // to take the same place in all of them.
        QCOMPARE(item->tool(), kAllTools[i]);
        QCOMPARE(item->toolTip(), labels[i]);
        QCOMPARE(item->accessibleName(), labels[i]);
        // Assistive technology sees this interface and not the widget's properties, so name, role
        // and selection are checked here as well.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), labels[i]);
        QCOMPARE(iface->role(), QAccessible::Button);
        const bool current = kAllTools[i] == Tool::todo;
        QCOMPARE(item->isChecked(), current);
        // The state is a one-bit field, so it is turned into a bool to compare with one.
        QCOMPARE(bool(iface->state().selected), current);
    }
    model().prefs->setTool(Tool::clock);
    QVERIFY(view->dock()->item(Tool::clock)->isChecked());
    QVERIFY(!view->dock()->item(Tool::todo)->isChecked());
}

void TestPanelView::dockGeometry_data()
{
    QTest::addColumn<int>("panelWidth");
    QTest::addColumn<int>("stripWidth");
    QTest::addColumn<double>("itemWidth");
    QTest::addColumn<int>("farthest");
    // The strip is the panel less the dock's side margins of 8 and 13: 230 - 21 = 209. Eight items
    // of 30.5 need 244, which leaves 244 - 209 = 35 to scroll.
    QTest::newRow("smallest panel scrolls") << 230 << 209 << 30.5 << 35;
    QTest::newRow("265 fits exactly") << 265 << 244 << 30.5 << 0;
    // 400 - 21 = 379, and an eighth of that is 47.375. This is above the 30.5 the items keep in a
    // narrow panel, so they grow to fill the strip.
    QTest::newRow("widest panel shares the width") << 400 << 379 << 47.375 << 0;
}

void TestPanelView::dockGeometry()
{
    QFETCH(int, panelWidth);
    QFETCH(int, stripWidth);
    QFETCH(double, itemWidth);
    QFETCH(int, farthest);
    PanelView* view = makeView({panelWidth, 300});
    ToolStrip* strip = view->dock()->strip();
    QTRY_COMPARE(strip->width(), stripWidth);
    QCOMPARE(strip->mapTo(view, QPoint(0, 0)).x(), 8);
    QCOMPARE(strip->height(), 32);
    QCOMPARE(view->dock()->itemWidth(), itemWidth);
    // Compared as whole numbers: 8 * 30.5 is 244 and 8 * 47.375 is 379.
    QTRY_COMPARE(int(strip->contentWidth()), int(std::lround(8 * itemWidth)));
    QCOMPARE(int(strip->farthest()), farthest);
    // Items sit edge to edge, each within a point of the shared width.
    int x = 0;
    // Widget widths are whole numbers, so an item cannot be exactly 30.5 or 47.375 wide. Adding up
    // the real widths catches a gap or overlap that rounding each item on its own could cause.
    for (QWidget* item : strip->items()) {
        QCOMPARE(item->x(), x);
        QVERIFY(std::abs(item->width() - itemWidth) < 1);
        x += item->width();
    }
}

void TestPanelView::dockBringsTheCurrentToolIntoView()
{
    model().prefs->setTool(Tool::settings);
    PanelView* view = makeView({230, 280});
    ToolStrip* strip = view->dock()->strip();
    // Shown: the last icon is scrolled into view at once.
    QTRY_COMPARE(strip->offset(), strip->farthest());
    // Without something to scroll, the comparison above would hold with both sides at 0.
    QVERIFY(strip->farthest() > 0);

    // Another tool far to the left: scrolled back, animated.
    model().prefs->setTool(Tool::browser);
    // The offset has not moved yet, as no event loop has run since the change; a jump without
    // animation would fail here.
    QCOMPARE(strip->offset(), strip->farthest());
    QTRY_COMPARE(strip->offset(), 0.0);
}

void TestPanelView::gripResizesWithinTheLimits()
{
    PanelView* view = makeView({230, 280});
    FakePanelController panel(model().prefs);
    model().panel = &panel;
    Grip* grip = view->grip();
    const QPointF start = grip->mapToGlobal(QPointF(8, 8));

    sendMouse(grip, QEvent::MouseButtonPress, start, Qt::LeftButton);
    sendMouse(grip, QEvent::MouseMove, start, Qt::LeftButton);
    QVERIFY(panel.resizes.isEmpty()); // not a drag yet
    sendMouse(grip, QEvent::MouseMove, start + QPointF(500, 500), Qt::LeftButton);
    // The controller gets the unclamped size, 230 + 500 by 280 + 500, while the stored preference
    // is held to 400 by 480. The grip itself therefore must not clamp.
    QCOMPARE(panel.resizes.last(), QSizeF(730, 780));
    QCOMPARE(model().prefs->panelSize(), QSizeF(400, 480));
    // Back 100 without releasing: still past the limits.
    sendMouse(grip, QEvent::MouseMove, start + QPointF(400, 400), Qt::LeftButton);
    QCOMPARE(panel.resizes.last(), QSizeF(630, 680));
    QCOMPARE(model().prefs->panelSize(), QSizeF(400, 480));
    // Back within the limits: the size under the pointer, no accumulated clamping.
    sendMouse(grip, QEvent::MouseMove, start + QPointF(20, -10), Qt::LeftButton);
    // Offsets count from the press, not from the previous move: 230 + 20 = 250, and 280 - 10 = 270
    // is raised to the minimum of 280. Each axis is clamped on its own.
    QCOMPARE(model().prefs->panelSize(), QSizeF(250, 280));
    sendMouse(grip, QEvent::MouseMove, start + QPointF(40, 31), Qt::LeftButton);
    QCOMPARE(model().prefs->panelSize(), QSizeF(270, 311));
    sendMouse(grip, QEvent::MouseButtonRelease, start + QPointF(40, 30), Qt::NoButton);
    // The start size lasts only as long as the drag; were it kept, the next drag would measure
    // from an old size.
    QVERIFY(!grip->startSize());

    // A new drag starts from the stored size.
    const QPointF second = grip->mapToGlobal(QPointF(8, 8));
    sendMouse(grip, QEvent::MouseButtonPress, second, Qt::LeftButton);
    sendMouse(grip, QEvent::MouseMove, second + QPointF(10, 10), Qt::LeftButton);
    // 270 + 10 by 311 + 10. The release above came at a vertical offset of 30, not 31, yet the
    // height of 311 from the last move stands, so a release does not resize.
    QCOMPARE(panel.resizes.last(), QSizeF(280, 321));
    sendMouse(grip, QEvent::MouseButtonRelease, second, Qt::NoButton);
    model().panel = nullptr;
}

void TestPanelView::gripMeasuresThePointerOnScreen()
{
    // The controller keeps the panel on screen: growing near the screen's
    // edge moves the window left while the pointer travels right.
    PanelView* view = makeView({230, 280});
    view->move(600, 100);
    FakePanelController panel(model().prefs);
    model().panel = &panel;
    // The window shifts 15 left on every resize while the pointer goes 10 right. A grip measuring
    // in its own coordinates would add that shift: at step 2 it would see 20 + 15 = 35 instead of
    // 20.
    panel.onResize = [&] { view->move(view->x() - 15, view->y()); };
    Grip* grip = view->grip();
    const QPointF start = grip->mapToGlobal(QPointF(8, 8));

    sendMouse(grip, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        sendMouse(grip, QEvent::MouseMove, start + QPointF(10 * step, 10 * step), Qt::LeftButton);
    // Every step follows the pointer's travel on screen, however the window moved.
    QCOMPARE(panel.resizes.size(), 4);
    for (int step = 1; step <= 4; ++step)
        QCOMPARE(panel.resizes[step - 1], QSizeF(230 + 10 * step, 280 + 10 * step));
    sendMouse(grip, QEvent::MouseButtonRelease, start + QPointF(40, 40), Qt::NoButton);
    model().panel = nullptr;
}

void TestPanelView::dockByKeyboard()
{
    // A fresh start on the calendar placeholder: nothing has the keyboard yet.
    model().prefs->setTool(Tool::calendar);
    PanelView* view = makeView({400, 480});
    view->activateWindow();
    // While no window of the application is active, focusWidget() is null and the key clicks below
    // would have no target.
    QVERIFY(QTest::qWaitForWindowActive(view));
    Dock* dock = view->dock();
    // Looks the focus up anew on each call. The cast gives nullptr when the focus is elsewhere or
    // nowhere, so the result also tells whether the dock has the keyboard.
    const auto focused = [] { return qobject_cast<DockItem*>(QApplication::focusWidget()); };

    // Opening the panel quietly gives the current tool's item the keyboard
    // (no mark for it: a mouse user did nothing), so the keys work at once.
    QVERIFY(focused());
    QCOMPARE(focused()->tool(), Tool::calendar);
    QVERIFY(!Kit::showsFocusMark(focused()));
    // The arrows move along it without choosing; Return chooses.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    // Two steps right of Calendar, past To Do.
    QCOMPARE(focused()->tool(), Tool::notes);
    QVERIFY(Kit::showsFocusMark(focused()));
    QCOMPARE(model().prefs->tool(), Tool::calendar);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(model().prefs->tool(), Tool::notes);
    // Space chooses too; the ends hold.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QCOMPARE(focused()->tool(), Tool::settings);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QCOMPARE(focused()->tool(), Tool::browser);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(model().prefs->tool(), Tool::browser);

    // The dock is one stop: Tab leaves it for the tool, Shift+Tab comes back
    // on the current tool.
    model().prefs->setTool(Tool::sheet);
    // The sheet tool has nothing that takes the keyboard, so the test adds a field. It belongs to
    // the current view and would be deleted with it, so the tool has to be switched first.
    auto* field = new QLineEdit(view->currentToolView());
    // A child added to a parent that is already visible stays hidden until shown, and a hidden
    // widget is skipped by Tab.
    field->show();
    // Switching the tool through the preference leaves the keyboard where it was, on an item that
    // is no longer current.
    QCOMPARE(focused()->tool(), Tool::browser);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), field);
    // The stop has to move from Browser to the current tool before Shift+Tab is sent, since that
    // is where the key will land.
    QTRY_COMPARE(dock->tabStop(), dock->item(Tool::sheet));
    QTest::keyClick(field, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(focused());
    QCOMPARE(focused()->tool(), Tool::sheet);
}

void TestPanelView::dockFocusMarkInTheAccent()
{
    model().prefs->setTool(Tool::calendar);
    PanelView* view = makeView({400, 480});
    view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view));
    DockItem* notes = view->dock()->item(Tool::notes);
    const QColor accent = notes->palette().color(QPalette::Highlight);
    // Renders the item anew on each call and counts the pixels near the accent, so the same item
    // can be compared before and after it gets the focus.
    const auto accentPixels = [&] {
        const QImage image = notes->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The sum is worked out before the comparison, so each pixel adds 0 or 1. The
                // tolerance of 40 over three channels admits shades slightly off the accent, such
                // as blended edges.
                count += std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green())
                                 + std::abs(c.blue() - accent.blue()) < 40;
            }
        return count;
    };
    QCOMPARE(accentPixels(), 0); // not the current tool: nothing in the accent
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), notes);
    // The item is focused but still not the current tool, so the accent can come only from the
    // focus mark. The count is repeated in the failure message.
    QVERIFY2(accentPixels() > 40, qPrintable(QString::number(accentPixels())));
}

void TestPanelView::gripOnTheLeftWidensLeftward()
{
    PanelView* view = makeView({230, 280});
    FakePanelController panel(model().prefs);
    model().panel = &panel;
    view->setGripOnLeft(true);
    Grip* grip = view->grip();
    // Bottom left corner, in the view's coordinates.
    QCOMPARE(grip->geometry(), QRect(0, 280 - 16, 16, 16));
    // The dock leaves the grip its room on the left.
    QCOMPARE(view->dock()->layout()->contentsMargins(), QMargins(13, 0, 8, 0));

    const QPointF start = grip->mapToGlobal(QPointF(8, 8));
    sendMouse(grip, QEvent::MouseButtonPress, start, Qt::LeftButton);
    sendMouse(grip, QEvent::MouseMove, start + QPointF(-170, 20), Qt::LeftButton);
    // On this side leftward travel widens: 230 + 170 = 400, exactly the maximum. The vertical
    // direction is unchanged, 280 + 20 = 300.
    QCOMPARE(model().prefs->panelSize(), QSizeF(400, 300));
    sendMouse(grip, QEvent::MouseMove, start + QPointF(30, 0), Qt::LeftButton);
    // 30 to the right of the start would give 230 - 30 = 200, which is held at the minimum of 230.
    QCOMPARE(model().prefs->panelSize(), QSizeF(230, 280));
    sendMouse(grip, QEvent::MouseButtonRelease, start, Qt::NoButton);

    view->setGripOnLeft(false);
    QCOMPARE(grip->geometry(), QRect(230 - 16, 280 - 16, 16, 16));
    QCOMPARE(view->dock()->layout()->contentsMargins(), QMargins(8, 0, 13, 0));
    model().panel = nullptr;
}

void TestPanelView::gripWithoutPanelResizesNothing()
{
    PanelView* view = makeView({230, 280});
    Grip* grip = view->grip();
    const QPointF start = grip->mapToGlobal(QPointF(8, 8));
    sendMouse(grip, QEvent::MouseButtonPress, start, Qt::LeftButton);
    sendMouse(grip, QEvent::MouseMove, start + QPointF(50, 50), Qt::LeftButton);
    // The press records the start size even without a controller; only the resize has nowhere to
    // go. The expected size is wrapped because QCOMPARE wants the same type on both sides.
    QCOMPARE(grip->startSize(), std::optional<QSizeF>(QSizeF(230, 280)));
    QCOMPARE(model().prefs->panelSize(), QSizeF(230, 280));
    sendMouse(grip, QEvent::MouseButtonRelease, start, Qt::NoButton);
}

void TestPanelView::gripIsDecoration()
{
    PanelView* view = makeView({300, 300});
    Grip* grip = view->grip();
    QCOMPARE(grip->geometry(), QRect(300 - 16, 300 - 16, 16, 16));
    QCOMPARE(grip->toolTip(), QStringLiteral("Drag to resize"));
    // This cursor runs from top left to bottom right, the diagonal that suits the right-hand
    // corner.
    QCOMPARE(grip->cursor().shape(), Qt::SizeFDiagCursor);
    // The grip is drawn for the mouse but reported as invisible to assistive technology.
    QVERIFY(QAccessible::queryAccessibleInterface(grip)->state().invisible);
}

void TestPanelView::darkModeChangeReachesTheController()
{
    PanelView* view = makeView();
    FakePanelController panel(model().prefs);
    model().panel = &panel;
    QCOMPARE(view->scheme(), ColorScheme::light);

    // The system switching while the preference is absent: followed, controller not called.
    Appearance::instance().setSystemDark(true);
    QCOMPARE(view->scheme(), ColorScheme::dark);
    Appearance::instance().setSystemDark(false);
    QCOMPARE(view->scheme(), ColorScheme::light);
    // Both switches of the system were followed without a call, so the count below starts from a
    // known zero.
    QCOMPARE(panel.appearanceCalls, 0);

    model().prefs->setDarkMode(true);
    QCOMPARE(panel.appearanceCalls, 1);
    QCOMPARE(view->scheme(), ColorScheme::dark);
    model().prefs->setDarkMode(true);
    // Setting the value it already has is no change, so no second call is made.
    QCOMPARE(panel.appearanceCalls, 1);

    // Without a controller the change still recolours the view.
    model().panel = nullptr;
    model().prefs->setDarkMode(false);
    QCOMPARE(view->scheme(), ColorScheme::light);
}

void TestPanelView::insideAWindowTheWindowsAppearanceWins()
{
    // The snapshot run gives the window an appearance without touching the preference.
    model().prefs->setDarkMode(false);
    QWidget window;
    window.resize(230, 280);
    // The window owns this view, so it does not go into m_view. Both are gone at the end of this
    // function, before cleanup() destroys the model.
    auto* view = new PanelView(model(), factory, &window);
    QCOMPARE(view->scheme(), ColorScheme::light);
    window.setProperty("colorScheme", QStringLiteral("dark"));
    // Sent by hand so that the view looks at its window's property again. sendEvent is synchronous
    // and takes no ownership, so the event can live on the stack.
    QEvent change(QEvent::ThemeChange);
    QCoreApplication::sendEvent(view, &change);
    QCOMPARE(view->scheme(), ColorScheme::dark);
    // Still set to false, so the dark scheme came from the window. The optional also tells false
    // from a preference that was never set.
    QCOMPARE(model().prefs->darkMode(), std::optional<bool>(false));
}

void TestPanelView::toneReachesToolsAndMenus_data()
{
    QTest::addColumn<Tone>("tone");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("accentColor");
    QTest::addColumn<QColor>("onAccentColor");
    QTest::newRow("indigo light") << Tone::indigo << false << QColor(0x4B, 0x4F, 0xC4) << QColor(Qt::white);
    // On this pale accent the text is black at 85 percent opacity, where the darker indigo above
    // takes white.
    QTest::newRow("graphite dark") << Tone::graphite << true << QColor(0xD0, 0xD2, 0xDA)
                                   << QColor::fromRgbF(0, 0, 0, 0.85f);
    QTest::newRow("citrus light") << Tone::citrus << false << QColor(0xE3, 0xB8, 0x00)
                                  << QColor::fromRgbF(0, 0, 0, 0.85f);
}

void TestPanelView::toneReachesToolsAndMenus()
{
    QFETCH(Tone, tone);
    QFETCH(bool, dark);
    QFETCH(QColor, accentColor);
    QFETCH(QColor, onAccentColor);
    model().prefs->setTool(Tool::sheet);
    PanelView* view = makeView({300, 300});
    // Made before the tone changes, so the checks below cover an existing menu being updated, not
    // just a new one built with the right colours.
    QMenu* menu = Kit::menu(view->currentToolView());

    model().prefs->setTone(tone);
    model().prefs->setDarkMode(dark);
    QWidget* tool = view->currentToolView();
    QCOMPARE(tool->palette().color(QPalette::Highlight), accentColor);
    QCOMPARE(tool->palette().color(QPalette::HighlightedText), onAccentColor);
    QCOMPARE(menu->palette().color(QPalette::Highlight), accentColor);
    QCOMPARE(menu->font().family(), view->content()->font().family());

    // What the tool paints with its accent is what lands on screen.
    const QImage shot = view->grab().toImage();
    const QPoint origin = tool->mapTo(view, QPoint(0, 0));
    // The point lies in the first square painted by AccentTool. rgb() reduces both colours to
    // 8-bit opaque values, so how each QColor stores its channels does not matter.
    QCOMPARE(shot.pixelColor(origin + QPoint(10, 10)).rgb(), accentColor.rgb());
    // The dock draws the current tool in the accent.
    QVERIFY(view->dock()->item(Tool::sheet)->isChecked());
}

void TestPanelView::panelWashStaysPinkWhileTheDockTakesTheTone()
{
    model().prefs->setTool(Tool::calendar);
    PanelView* view = makeView({300, 300});
    auto sample = [&](Tone tone) {
        model().prefs->setTone(tone);
        const QImage shot = view->grab().toImage();
        // Middle of the tool area (a placeholder paints nothing there), and
        // the dock's background between two icons' plates.
        return std::pair {shot.pixelColor(150, 150), shot.pixelColor(view->dock()->mapTo(view, QPoint(2, 2)))};
    };
    const auto [graphiteTool, graphiteDock] = sample(Tone::graphite);
    const auto [mintTool, mintDock] = sample(Tone::mint);
    // Only the tone differs between the two samples. The dock's pixels must differ as well, or
    // equal pixels here could simply mean that the tone was never applied.
    QCOMPARE(graphiteTool, mintTool);
    QVERIFY(graphiteDock != mintDock);

    // The dark appearance darkens the same spot.
    model().prefs->setDarkMode(true);
    const QImage dark = view->grab().toImage();
    QVERIFY(dark.pixelColor(150, 150).lightness() < mintTool.lightness() - 60);
}

void TestPanelView::outlineHasSquareTopAndRoundBottomCorners()
{
    // The outline depends on the size alone, so no view or window is needed.
    const QPainterPath shape = PanelView::shape(QSizeF(230, 280));
    QVERIFY(shape.contains(QPointF(0.5, 0.5)));
    QVERIFY(shape.contains(QPointF(229.5, 0.5)));
    QVERIFY(!shape.contains(QPointF(1, 279)));
    QVERIFY(!shape.contains(QPointF(229, 279)));
    // 13 along the bottom edge, and in the next check 13 up the side (280 - 267), the outline has
    // all but reached the straight edge. With the points cut off at 1 from both edges, this bounds
    // the rounding from both sides.
    QVERIFY(shape.contains(QPointF(13, 279.5)));
    QVERIFY(shape.contains(QPointF(0.5, 267)));
}

// Creates a full QApplication, which widgets, palettes and focus need.
QTEST_MAIN(TestPanelView)
#include "tst_panelview.moc"
