#include "root/AppModel.h"
#include "app/Grip.h"
#include "app/PanelView.h"
#include "app/PanelWindow.h"
#include "app/Snapshot.h"
#include "app/TrayPanelController.h"
#include "core/PanelSlide.h"
#include "core/Prefs.h"
#include "core/Storage.h"
#include "platform/Appearance.h"
#include "platform/Defaults.h"
#include "platform/StatusItem.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>
#include <sys/resource.h>

Q_DECLARE_METATYPE(std::optional<QPoint>)
Q_DECLARE_METATYPE(std::optional<QRect>)
Q_DECLARE_METATYPE(std::optional<QRectF>)

namespace {

// Each tool shows a field, so the caret can be checked.
QWidget* makeTestTool(Tool tool, AppModel&, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("tool.") + rawValue(tool));
    field->setText(QStringLiteral("some text"));
    return field;
}

// Calls back on every event of one type that reaches the watched object.
class EventCallback : public QObject
{
public:
    EventCallback(QEvent::Type type, std::function<void()> callback)
        : m_type(type)
        , m_callback(std::move(callback))
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            m_callback();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_callback;
};

} // namespace

class TestTrayPanel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void slideSwitch_data();
    void slideSwitch();
    void anchor_data();
    void anchor();
    void statusMenu();
    void settingsItemOpensSettings();
    void quitKeys_data();
    void quitKeys();
    void panelWindowFlags();
    void showAndHideWithoutSlide_data();
    void showAndHideWithoutSlide();
    void slidesOpenAndShut();
    void clickWhileClosingReverses();
    void clickWhileOpeningCloses();
    void placedUnderTheAnchor();
    void trayAtTheBottomOpensAbove();
    void gripResizeClampsAndKeepsLeftEdge();
    void gripNearTheRightEdgeReachesEveryWidthInOneDrag();
    void appearanceFollowsPreference();
    void roundedCorners_data();
    void roundedCorners();
    void caretMovesToEnd();
    void snapshotsEveryToolLightThenDark();
    void snapshotPicturesCutShortAreNamedAndRemoved_data();
    void snapshotPicturesCutShortAreNamedAndRemoved();
    void panelComesBackInsideAChangedArea_data();
    void panelComesBackInsideAChangedArea();
    void screenChangesBringThePanelBack_data();
    void screenChangesBringThePanelBack();

private:
    void setNoSlide(bool on) { Storage::defaults().setValue(QStringLiteral("testNoSlide"), on); }
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<TrayPanelController> m_controller;
};

void TestTrayPanel::initTestCase()
{
    // The slide switch and the file answers are read only in a test run.
    QVERIFY(Storage::isTesting());
    QVERIFY(QGuiApplication::primaryScreen());
}

void TestTrayPanel::init()
{
    // The slide must not depend on the desktop the tests happen to run on.
    Appearance::instance().setReduceMotion(false);
    Storage::defaults().clear();
    m_model = std::make_unique<AppModel>(Storage::defaults(), &Storage::dataDirectory, true);
    m_controller = std::make_unique<TrayPanelController>(*m_model, &makeTestTool);
    m_model->panel = m_controller.get();
}

void TestTrayPanel::cleanup()
{
    m_controller.reset();
    m_model.reset();
}

void TestTrayPanel::slideSwitch_data()
{
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<bool>("testing");
    QTest::addColumn<QJsonValue>("key");
    QTest::addColumn<bool>("off");
    QTest::newRow("ordinary run slides") << false << false << QJsonValue() << false;
    QTest::newRow("ordinary run ignores the test key") << false << false << QJsonValue(true) << false;
    QTest::newRow("test run with the key set") << false << true << QJsonValue(true) << true;
    QTest::newRow("test run with the key false") << false << true << QJsonValue(false) << false;
    QTest::newRow("test run with a text is no switch") << false << true << QJsonValue("true") << false;
    QTest::newRow("reduce motion always wins") << true << false << QJsonValue() << true;
}

void TestTrayPanel::slideSwitch()
{
    QFETCH(bool, reduceMotion);
    QFETCH(bool, testing);
    QFETCH(QJsonValue, key);
    QFETCH(bool, off);
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("suite.json")));
    defaults.setValue(QStringLiteral("testNoSlide"), key);
    QCOMPARE(slidesAreOff(reduceMotion, testing, defaults), off);
}

void TestTrayPanel::anchor_data()
{
    QTest::addColumn<QRect>("tray");
    QTest::addColumn<std::optional<QPoint>>("click");
    QTest::addColumn<std::optional<QRect>>("area");
    QTest::addColumn<std::optional<QRectF>>("anchor");
    const std::optional<QRect> area = QRect(0, 30, 1280, 994);
    QTest::newRow("tray reports the icon") << QRect(1200, 0, 24, 24) << std::optional(QPoint(5, 5)) << area
                                           << std::optional(QRectF(1200, 0, 24, 24));
    QTest::newRow("empty geometry: the click") << QRect() << std::optional(QPoint(900, 12)) << area
                                               << std::optional(QRectF(900, 12, 0, 0));
    QTest::newRow("zero-sized geometry: the click") << QRect(0, 0, 0, 0) << std::optional(QPoint(900, 12)) << area
                                                    << std::optional(QRectF(900, 12, 0, 0));
    QTest::newRow("no tray: top right of the free area") << QRect() << std::optional<QPoint>() << area
                                                         << std::optional(QRectF(1280, 30, 0, 0));
    QTest::newRow("nothing at all") << QRect() << std::optional<QPoint>() << std::optional<QRect>()
                                    << std::optional<QRectF>();
}

void TestTrayPanel::anchor()
{
    QFETCH(QRect, tray);
    QFETCH(std::optional<QPoint>, click);
    QFETCH(std::optional<QRect>, area);
    QFETCH(std::optional<QRectF>, anchor);
    QCOMPARE(StatusItem::anchorFor(tray, click, area), anchor);
}

void TestTrayPanel::statusMenu()
{
    QMenu* menu = m_controller->statusItem()->menu();
    // Built anew each time it opens: opening twice does not add items.
    for (int i = 0; i < 2; ++i) {
        Q_EMIT menu->aboutToShow();
        const QList<QAction*> actions = menu->actions();
        QCOMPARE(actions.size(), 4);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("Settings\u2026"));
        QCOMPARE(actions.at(1)->text(), QStringLiteral("Check for Updates\u2026"));
        QVERIFY(actions.at(2)->isSeparator());
        QCOMPARE(actions.at(3)->text(), QStringLiteral("Quit Tindelle"));
        QCOMPARE(actions.at(3)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        QVERIFY(actions.at(0)->shortcut().isEmpty());
    }
    // The menu never opens or closes the panel.
    QVERIFY(!m_controller->panel()->isVisible());
}

void TestTrayPanel::settingsItemOpensSettings()
{
    setNoSlide(true);
    QMenu* menu = m_controller->statusItem()->menu();
    Q_EMIT menu->aboutToShow();
    menu->actions().at(0)->trigger();
    QCOMPARE(m_model->prefs->tool(), Tool::settings);
    QVERIFY(m_controller->panel()->isVisible());
    QVERIFY(m_controller->panel()->findChild<QWidget*>(QStringLiteral("tool.settings")));
}

// "Quit Tindelle" shows Ctrl+Q: that key quits wherever the panel has the
// keyboard, and "q" chooses the item while the status menu is open.
void TestTrayPanel::quitKeys_data()
{
    QTest::addColumn<bool>("inMenu");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("q in the status menu") << true << int(Qt::NoModifier);
    QTest::newRow("Ctrl+Q in the status menu") << true << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+Q in the panel") << false << int(Qt::ControlModifier);
}

void TestTrayPanel::quitKeys()
{
    QFETCH(bool, inMenu);
    QFETCH(int, modifiers);
    setNoSlide(true);
    QMenu* menu = m_controller->statusItem()->menu();
    QAction* quit = nullptr;
    QWidget* target = nullptr;
    if (inMenu) {
        menu->popup(QPoint(20, 20));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        quit = menu->actions().last();
        target = menu;
    } else {
        m_controller->show();
        QVERIFY(QTest::qWaitForWindowActive(m_controller->panel()));
        const QList<QAction*> actions = m_controller->panel()->actions();
        const auto it = std::find_if(actions.begin(), actions.end(), [](QAction* action) {
            return action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Q);
        });
        QVERIFY(it != actions.end());
        quit = *it;
        target = m_controller->panel()->content();
    }
    QCOMPARE(quit->text(), QStringLiteral("Quit Tindelle"));
    QSignalSpy chosen(quit, &QAction::triggered);
    QTest::keyClick(target, Qt::Key_Q, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(chosen.count(), 1);
    QVERIFY(!menu->isVisible());
}

void TestTrayPanel::panelWindowFlags()
{
    const Qt::WindowFlags flags = m_controller->panel()->windowFlags();
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QCOMPARE(m_controller->panel()->objectName(), QStringLiteral("TindellePanel"));
    // Built hidden, around the root view.
    QVERIFY(!m_controller->panel()->isVisible());
    QVERIFY(m_controller->panel()->content());
}

void TestTrayPanel::showAndHideWithoutSlide_data()
{
    QTest::addColumn<bool>("noSlideKey");
    QTest::addColumn<bool>("reduceMotion");
    QTest::newRow("test key set") << true << false;
    QTest::newRow("desktop reduces motion") << false << true;
}

void TestTrayPanel::showAndHideWithoutSlide()
{
    QFETCH(bool, noSlideKey);
    QFETCH(bool, reduceMotion);
    setNoSlide(noSlideKey);
    Appearance::instance().setReduceMotion(reduceMotion);
    const auto restore = qScopeGuard([] { Appearance::instance().setReduceMotion(false); });
    TindellePanel* panel = m_controller->panel();
    m_controller->show();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->height(), 280);
    QVERIFY(!m_controller->isSliding());
    QVERIFY(m_controller->statusItem()->isHighlighted());
    m_controller->clicked();
    QVERIFY(!panel->isVisible());
    QVERIFY(!m_controller->isClosing());
    QVERIFY(!m_controller->statusItem()->isHighlighted());
    m_controller->clicked();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->height(), 280);
}

void TestTrayPanel::slidesOpenAndShut()
{
    setNoSlide(false);
    TindellePanel* panel = m_controller->panel();
    m_controller->show();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->height(), 1);
    QVERIFY(m_controller->isSliding());
    // The content keeps its full size, anchored to the bottom edge.
    QCOMPARE(panel->content()->size(), QSize(230, 280));
    QCOMPARE(panel->content()->y(), 1 - 280);
    QTRY_COMPARE_WITH_TIMEOUT(panel->height(), 280, 2000);
    QTRY_VERIFY(!m_controller->isSliding());
    QCOMPARE(panel->content()->y(), 0);
    const int top = panel->y();

    m_controller->clicked();
    QVERIFY(m_controller->isClosing());
    QVERIFY(panel->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(panel->height() < 280, 1000);
    QCOMPARE(panel->y(), top);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 2000);
    QVERIFY(!m_controller->isClosing());
}

void TestTrayPanel::clickWhileClosingReverses()
{
    setNoSlide(false);
    TindellePanel* panel = m_controller->panel();
    m_controller->show();
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isSliding(), 2000);
    m_controller->clicked();
    QTRY_VERIFY_WITH_TIMEOUT(panel->height() < 250, 1000);
    const int reached = panel->height();
    QVERIFY(reached > 1);

    m_controller->clicked();
    QVERIFY(!m_controller->isClosing());
    // No jump back to one point: the opening slide starts from where it was.
    QVERIFY(panel->height() >= reached);
    QTRY_COMPARE_WITH_TIMEOUT(panel->height(), 280, 2000);
    // The dropped close never hides the panel afterwards.
    QTest::qWait(400);
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->height(), 280);
}

void TestTrayPanel::clickWhileOpeningCloses()
{
    setNoSlide(false);
    TindellePanel* panel = m_controller->panel();
    m_controller->show();
    QTRY_VERIFY_WITH_TIMEOUT(panel->height() > 20, 1000);
    QVERIFY(m_controller->isSliding());
    m_controller->clicked();
    QVERIFY(m_controller->isClosing());
    QVERIFY(panel->height() > 1);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 2000);
    QVERIFY(panel->height() < 280);
}

void TestTrayPanel::placedUnderTheAnchor()
{
    setNoSlide(true);
    m_controller->show();
    // No tray here: the panel hangs from the top right of the free area.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = m_controller->panel()->geometry();
    QCOMPARE(frame.top(), area.top());
    QCOMPARE(frame.left(), screen.x() + screen.width() - 230 - 6);
    QCOMPARE(frame.size(), QSize(230, 280));
}

// A tray at the bottom of the screen: the panel rises above the icon,
// inside the available area, its bottom edge at the tray from the first
// frame of the slide to the last, and its content hanging from its top.
void TestTrayPanel::trayAtTheBottomOpensAbove()
{
    setNoSlide(false);
    m_model->prefs->setPanelSize({230, 480});
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int trayTop = area.y() + area.height();
    m_controller->statusItem()->setLastClick(QPoint(area.x() + area.width() / 2, trayTop));
    TindellePanel* panel = m_controller->panel();
    m_controller->show();
    QCOMPARE(m_controller->side(), PanelSlide::Side::above);
    QCOMPARE(panel->height(), 1);
    QCOMPARE(panel->y() + panel->height(), trayTop);
    QVERIFY(panel->opensUpward());
    QVERIFY(qobject_cast<PanelView*>(panel->content())->opensUpward());
    QCOMPARE(panel->content()->y(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(panel->height() > 100 && panel->height() < 480, 2000);
    QCOMPARE(panel->y() + panel->height(), trayTop);
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isSliding(), 2000);
    QCOMPARE(panel->geometry(), QRect(area.x() + area.width() / 2 - 115, trayTop - 480, 230, 480));
    QVERIFY(area.contains(panel->geometry()));

    // Resized while open it stays above, its bottom edge at the tray.
    m_controller->resize(300, 400);
    QCOMPARE(m_controller->side(), PanelSlide::Side::above);
    QCOMPARE(panel->geometry().bottom() + 1, trayTop);
    QCOMPARE(panel->height(), 400);
    // Below the screen's edge there is no room to drag: the grip grows the
    // panel upward as the pointer moves up.
    auto* view = qobject_cast<PanelView*>(panel->content());
    QVERIFY(view && view->grip()->growsUp());
    view->grip()->dragChanged(QPointF(0, -50));
    view->grip()->dragEnded();
    QCOMPARE(panel->height(), 450);
    QCOMPARE(panel->geometry().bottom() + 1, trayTop);

    m_controller->clicked();
    QTRY_VERIFY_WITH_TIMEOUT(panel->height() < 300, 1000);
    QCOMPARE(panel->y() + panel->height(), trayTop);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 2000);

    // A click at the top again: below the icon, growing downward.
    m_controller->statusItem()->setLastClick(QPoint(area.x() + area.width() / 2, area.y()));
    setNoSlide(true);
    m_controller->show();
    QCOMPARE(m_controller->side(), PanelSlide::Side::below);
    QVERIFY(!panel->opensUpward());
    QVERIFY(!view->grip()->growsUp());
    QVERIFY(!view->opensUpward());
    QCOMPARE(panel->y(), area.y());
}

void TestTrayPanel::gripResizeClampsAndKeepsLeftEdge()
{
    setNoSlide(true);
    m_model->prefs->setPanelSize({400, 300});
    // A tray near the left of the screen: the panel has room to grow right.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    m_controller->statusItem()->setLastClick(QPoint(screen.x() + 250, screen.y()));
    m_controller->show();
    QVERIFY(!m_controller->growsLeft());
    TindellePanel* panel = m_controller->panel();
    const int left = panel->x();

    QSignalSpy changed(m_model->prefs, &Prefs::panelSizeChanged);
    m_controller->resize(1000, 100);
    QCOMPARE(m_model->prefs->panelSize(), QSizeF(400, 280));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(Storage::defaults().value(QStringLiteral("panelWidth")).toDouble(), 400.0);
    QCOMPARE(Storage::defaults().value(QStringLiteral("panelHeight")).toDouble(), 280.0);

    // The same size again writes the keys but tells nobody.
    Storage::defaults().remove(QStringLiteral("panelWidth"));
    m_controller->resize(1000, 100);
    QCOMPARE(changed.size(), 1);
    QVERIFY(Storage::defaults().contains(QStringLiteral("panelWidth")));

    // Narrower while open: the left edge stays, the content takes the full size.
    m_controller->resize(300.5, 300.5);
    QCOMPARE(panel->geometry(), QRect(left, panel->y(), 301, 301));
    QCOMPARE(panel->content()->size(), QSize(301, 301));
}

void TestTrayPanel::gripNearTheRightEdgeReachesEveryWidthInOneDrag()
{
    // No tray here: the panel hangs from the screen's top-right corner, held
    // 6 points from the edge, where there is no room to its right.
    setNoSlide(true);
    m_controller->show();
    TindellePanel* panel = m_controller->panel();
    auto* view = qobject_cast<PanelView*>(panel->content());
    QVERIFY(view);
    QVERIFY(m_controller->growsLeft());
    QVERIFY(view->gripOnLeft());
    Grip* grip = view->grip();
    QCOMPARE(grip->geometry().topLeft(), QPoint(0, 280 - 16));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int right = screen.x() + screen.width() - 6;
    QCOMPARE(panel->geometry().right() + 1, right);

    const auto send = [grip](QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
        const QPointF local = grip->mapFromGlobal(global);
        QMouseEvent e(type, local, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(grip, &e);
    };
    // One drag, left and down, in small steps; the grip stays under the pointer.
    const QPointF start = grip->mapToGlobal(QRectF(grip->rect()).center());
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int step = 1; step <= 20; ++step) {
        const QPointF at = start + QPointF(-10.0 * step, 5.0 * step);
        send(QEvent::MouseMove, at, Qt::LeftButton);
        if (step <= 17) {
            const QRect gripOnScreen(grip->mapToGlobal(QPoint(0, 0)), grip->size());
            QVERIFY2(gripOnScreen.contains(at.toPoint()), qPrintable(QStringLiteral("step %1").arg(step)));
        }
    }
    // 200 points left asks for 430: the largest width, 400; the right edge stays.
    QCOMPARE(m_model->prefs->panelSize(), QSizeF(400, 380));
    QCOMPARE(panel->geometry(), QRect(right - 400, panel->y(), 400, 380));
    // Back to the right in the same drag: narrower down to the smallest width.
    send(QEvent::MouseMove, start + QPointF(300, 0), Qt::LeftButton);
    QCOMPARE(m_model->prefs->panelSize(), QSizeF(230, 280));
    QCOMPARE(panel->geometry(), QRect(right - 230, panel->y(), 230, 280));
    send(QEvent::MouseButtonRelease, start + QPointF(300, 0), Qt::NoButton);
}

void TestTrayPanel::appearanceFollowsPreference()
{
    TindellePanel* panel = m_controller->panel();
    int themeChanges = 0;
    EventCallback counter(QEvent::ThemeChange, [&] { ++themeChanges; });
    panel->content()->installEventFilter(&counter);

    QCOMPARE(panel->appearance(), std::nullopt);
    m_model->prefs->setDarkMode(true);
    m_controller->applyAppearance();
    QCOMPARE(panel->appearance(), std::optional(ColorScheme::dark));
    QCOMPARE(panel->effectiveScheme(), ColorScheme::dark);
    QCOMPARE(panel->property(TindellePanel::kSchemeProperty).toString(), QStringLiteral("dark"));
    QVERIFY(panel->palette().color(QPalette::Window).lightness() < 128);
    QVERIFY(themeChanges >= 1);

    m_model->prefs->setDarkMode(false);
    m_controller->applyAppearance();
    QCOMPARE(panel->effectiveScheme(), ColorScheme::light);
    QCOMPARE(panel->property(TindellePanel::kSchemeProperty).toString(), QStringLiteral("light"));
    QVERIFY(panel->palette().color(QPalette::Window).lightness() >= 128);

    // Pinned to light, the desktop turning dark changes nothing.
    Appearance::instance().setSystemDark(true);
    QCOMPARE(panel->effectiveScheme(), ColorScheme::light);

    // Following the desktop again.
    m_model->prefs->setDarkMode(std::nullopt);
    m_controller->applyAppearance();
    QCOMPARE(panel->appearance(), std::nullopt);
    QCOMPARE(panel->effectiveScheme(), ColorScheme::dark);
    const int before = themeChanges;
    Appearance::instance().setSystemDark(false);
    QCOMPARE(panel->effectiveScheme(), ColorScheme::light);
    QCOMPARE(panel->property(TindellePanel::kSchemeProperty).toString(), QStringLiteral("light"));
    QVERIFY(themeChanges > before);
}

void TestTrayPanel::roundedCorners_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("upward");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("inside");
    const QSize full(230, 280);
    QTest::newRow("top-left corner is square") << full << false << QPoint(0, 0) << true;
    QTest::newRow("top-right corner is square") << full << false << QPoint(229, 0) << true;
    QTest::newRow("bottom edge") << full << false << QPoint(115, 279) << true;
    QTest::newRow("bottom-left corner is cut") << full << false << QPoint(0, 279) << false;
    QTest::newRow("bottom-right corner is cut") << full << false << QPoint(229, 279) << false;
    QTest::newRow("just inside the radius") << full << false << QPoint(13, 276) << true;
    QTest::newRow("right side above the corner") << full << false << QPoint(229, 266) << true;
    QTest::newRow("a sliver of panel is still there") << QSize(230, 4) << false << QPoint(115, 1) << true;
    // Above a tray at the bottom the panel is the other way up.
    QTest::newRow("upward: top-left corner is cut") << full << true << QPoint(0, 0) << false;
    QTest::newRow("upward: top-right corner is cut") << full << true << QPoint(229, 0) << false;
    QTest::newRow("upward: bottom corners are square") << full << true << QPoint(0, 279) << true;
    QTest::newRow("upward: bottom-right corner is square") << full << true << QPoint(229, 279) << true;
    QTest::newRow("upward: just inside the radius") << full << true << QPoint(13, 3) << true;
}

void TestTrayPanel::roundedCorners()
{
    QFETCH(QSize, size);
    QFETCH(bool, upward);
    QFETCH(QPoint, point);
    QFETCH(bool, inside);
    QCOMPARE(TindellePanel::roundedShape(size, upward).contains(point), inside);
}

void TestTrayPanel::caretMovesToEnd()
{
    setNoSlide(true);
    m_controller->show();
    auto* field = m_controller->panel()->findChild<QLineEdit*>();
    QVERIFY(field);
    field->setFocus();
    field->setCursorPosition(0);
    m_controller->moveCaretToEnd();
    // Deferred: the caret has not moved yet.
    QCOMPARE(field->cursorPosition(), 0);
    QTRY_COMPARE(field->cursorPosition(), field->text().size());
    QVERIFY(!field->hasSelectedText());
}

void TestTrayPanel::snapshotsEveryToolLightThenDark()
{
    setNoSlide(true);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("not/there/yet"));
    QList<Tool> selected;
    connect(m_model->prefs, &Prefs::toolChanged, this, [&] { selected << m_model->prefs->tool(); });
    // The appearances the root view is told about, in order, without repeats.
    QStringList schemesTold;
    TindellePanel* panel = m_controller->panel();
    EventCallback told(QEvent::ThemeChange, [&] {
        const QString scheme = panel->property(TindellePanel::kSchemeProperty).toString();
        if (schemesTold.isEmpty() || schemesTold.last() != scheme)
            schemesTold << scheme;
    });
    panel->content()->installEventFilter(&told);
    m_model->prefs->setDarkMode(true);
    m_controller->applyAppearance();
    schemesTold.clear();

    SnapshotRun* run = m_controller->startSnapshots(folder, [](Tool) { return 0.0; });
    QSignalSpy finished(run, &SnapshotRun::finished);
    QVERIFY(finished.wait(10000));

    QStringList expected {QStringLiteral("menubar-icon.png")};
    for (const SnapshotShot& shot : snapshotShots())
        expected << snapshotFileName(shot);
    QCOMPARE(expected.size(), 17);
    QCOMPARE(expected.at(1), QStringLiteral("light-browser.png"));
    QCOMPARE(expected.at(16), QStringLiteral("dark-settings.png"));
    for (const QString& name : expected)
        QVERIFY2(QFile::exists(QDir(folder).filePath(name)), qPrintable(name));

    QCOMPARE(QImage(QDir(folder).filePath(QStringLiteral("menubar-icon.png"))).size(), QSize(144, 144));
    const QImage light(QDir(folder).filePath(QStringLiteral("light-sheet.png")));
    const QImage dark(QDir(folder).filePath(QStringLiteral("dark-sheet.png")));
    QCOMPARE(light.size(), QSize(230, 280));
    QCOMPARE(dark.size(), QSize(230, 280));
    // Light pictures first, then dark ones: the window was given each
    // appearance and the root view told so, whatever the preference says.
    QCOMPARE(schemesTold.first(), QStringLiteral("light"));
    QCOMPARE(schemesTold.last(), QStringLiteral("dark"));
    QCOMPARE(schemesTold.indexOf(QStringLiteral("dark")), schemesTold.size() - 1);
    QCOMPARE(m_controller->panel()->appearance(), std::optional(ColorScheme::dark));

    // The appearance was given to the panel only; the tool is left at settings.
    QCOMPARE(m_model->prefs->darkMode(), std::optional(true));
    QCOMPARE(Storage::defaults().boolValue(QStringLiteral("darkMode")), std::optional(true));
    QCOMPARE(m_model->prefs->tool(), Tool::settings);
    QCOMPARE(Storage::defaults().stringValue(QStringLiteral("tool")), QStringLiteral("settings"));
    QVERIFY(selected.contains(Tool::browser));
}

// A disk that takes only so many bytes per file: the pictures larger than
// that fail on their last bytes, which a PNG saved straight to a file only
// hands over when the file is closed.
void TestTrayPanel::snapshotPicturesCutShortAreNamedAndRemoved_data()
{
    QTest::addColumn<bool>("belowEvery");
    QTest::newRow("no picture fits") << true;
    QTest::newRow("the larger pictures do not fit") << false;
}

void TestTrayPanel::snapshotPicturesCutShortAreNamedAndRemoved()
{
    QFETCH(bool, belowEvery);
    setNoSlide(true);
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const auto runOnce = [&] {
        SnapshotRun* run = m_controller->startSnapshots(folder.path(), [](Tool) { return 0.0; });
        QSignalSpy finished(run, &SnapshotRun::finished);
        if (!finished.wait(10000))
            qFatal("the snapshot run did not finish");
        return run;
    };
    // A first run on a roomy disk says how large each picture is; its
    // pictures stay for the second run to replace.
    const SnapshotRun* roomy = runOnce();
    QVERIFY(roomy->failed().isEmpty());
    QMap<QString, qint64> sizes;
    for (const QString& name : folder.entryList(QDir::Files))
        sizes.insert(name, QFileInfo(folder.filePath(name)).size());
    QCOMPARE(sizes.size(), 17);
    QList<qint64> sorted = sizes.values();
    std::sort(sorted.begin(), sorted.end());
    // Pictures differ by a few hundred bytes from run to run (a caret, the
    // time), so the cut goes in the widest gap between sizes, well away
    // from any one picture.
    qsizetype widest = 0;
    for (qsizetype i = 1; i + 1 < sorted.size(); ++i) {
        if (sorted.at(i + 1) - sorted.at(i) > sorted.at(widest + 1) - sorted.at(widest))
            widest = i;
    }
    QVERIFY(sorted.at(widest + 1) - sorted.at(widest) > sorted.at(widest + 1) / 10);
    const qint64 limit = belowEvery ? sorted.first() / 2 : (sorted.at(widest) + sorted.at(widest + 1)) / 2;

    rlimit old = {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = rlim_t(limit);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const SnapshotRun* cramped = nullptr;
    {
        const auto restore = qScopeGuard([&] {
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
        });
        cramped = runOnce();
    }

    // Every picture is either named and gone (the earlier run's too) or
    // there whole; nothing else is left behind. A caret may blink between
    // the runs, so a picture's size can differ a little from the first run's.
    const QStringList named = cramped->failed();
    QVERIFY(!named.isEmpty());
    QVERIFY(!cramped->firstReason().isEmpty());
    if (belowEvery)
        QCOMPARE(named.size(), 17);
    else
        QVERIFY(named.size() < 17);
    QStringList present = folder.entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : present) {
        QVERIFY2(!named.contains(name), qPrintable(name));
        QVERIFY2(sizes.contains(name), qPrintable(name));
        QVERIFY2(QFileInfo(folder.filePath(name)).size() <= limit, qPrintable(name));
        QVERIFY2(!QImage(folder.filePath(name)).isNull(), qPrintable(name));
    }
    QCOMPARE(present.size() + named.size(), 17);
}

// The placement against a changed available area: the screen shrank, or
// the desktop's panels took part of it, while the panel was open or opening.
void TestTrayPanel::panelComesBackInsideAChangedArea_data()
{
    QTest::addColumn<QPointF>("click");  // as a fraction of the area
    QTest::addColumn<QRectF>("newArea"); // as fractions of the area
    QTest::addColumn<bool>("sliding");
    QTest::newRow("bottom-right tray, the screen shrinks") << QPointF(1, 1) << QRectF(0, 0, 0.8, 0.75) << false;
    QTest::newRow("bottom-right tray, the screen shrinks while opening")
        << QPointF(1, 1) << QRectF(0, 0, 0.8, 0.75) << true;
    QTest::newRow("top-right tray, a bar takes the top") << QPointF(1, 0) << QRectF(0, 0.1, 1, 0.9) << false;
    QTest::newRow("top-left tray, a bar takes the left") << QPointF(0, 0) << QRectF(0.2, 0, 0.8, 1) << false;
    QTest::newRow("the area moves to another screen") << QPointF(0.5, 0) << QRectF(1, 0, 1, 1) << false;
}

void TestTrayPanel::panelComesBackInsideAChangedArea()
{
    QFETCH(QPointF, click);
    QFETCH(QRectF, newArea);
    QFETCH(bool, sliding);
    setNoSlide(!sliding);
    m_model->prefs->setPanelSize({300, 400});
    const QRectF area = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(area.width() >= 600 && area.height() >= 500);
    m_controller->statusItem()->setLastClick(
        QPoint(qRound(area.x() + click.x() * area.width()), qRound(area.y() + click.y() * area.height())));
    TindellePanel* panel = m_controller->panel();
    m_controller->show();
    QCOMPARE(m_controller->isSliding(), sliding);
    const QRectF changed(area.x() + newArea.x() * area.width(), area.y() + newArea.y() * area.height(),
                         newArea.width() * area.width(), newArea.height() * area.height());
    m_controller->keepInside(changed);
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isSliding(), 2000);
    const QRect frame = panel->geometry();
    QCOMPARE(frame.size(), QSize(300, 400));
    const QRectF inside = changed.adjusted(PanelSlide::kScreenMargin, 0, -PanelSlide::kScreenMargin, 0);
    QVERIFY2(
        inside.contains(QRectF(frame)),
        qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
}

void TestTrayPanel::screenChangesBringThePanelBack_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("the free area changes") << "available";
    QTest::newRow("the screen's size changes") << "geometry";
    QTest::newRow("a screen is removed") << "removed";
    QTest::newRow("the primary screen changes") << "primary";
}

void TestTrayPanel::screenChangesBringThePanelBack()
{
    QFETCH(QString, change);
    setNoSlide(true);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    m_controller->statusItem()->setLastClick(area.bottomRight());
    TindellePanel* panel = m_controller->panel();
    m_controller->show();
    const QRect placed = panel->geometry();
    QVERIFY(area.contains(placed));
    // Where the window stays when the screen changes under it.
    panel->move(placed.topLeft() + QPoint(area.width() / 2, area.height() / 2));
    if (change == u"available")
        Q_EMIT screen->availableGeometryChanged(area);
    else if (change == u"geometry")
        Q_EMIT screen->geometryChanged(screen->geometry());
    else if (change == u"removed")
        Q_EMIT qApp->screenRemoved(nullptr);
    else
        Q_EMIT qApp->primaryScreenChanged(screen);
    QTRY_COMPARE_WITH_TIMEOUT(panel->geometry(), placed, 1000);

    // A hidden panel is left alone: it is placed afresh when it opens.
    m_controller->hide();
    panel->move(placed.topLeft() + QPoint(area.width() / 2, 0));
    const QPoint away = panel->pos();
    Q_EMIT screen->availableGeometryChanged(area);
    QTest::qWait(50);
    QCOMPARE(panel->pos(), away);
}

QTEST_MAIN(TestTrayPanel)
#include "tst_traypanel.moc"
