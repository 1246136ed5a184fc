// The keyboard's way through the whole panel with every real tool: Tab from
// the dock enters the tool, and Tab goes on through the tool's controls in
// order and back to the dock, so every control is in reach.
#include "support/ModelFixture.h"

#include "app/Dock.h"
#include "app/PanelView.h"
#include "app/ToolViews.h"
#include "browser/BrowserModel.h"
#include "browser/view/DropWebView.h"
#include "browser/view/LoopbackSite.h"
#include "core/Prefs.h"
#include "todo/TodoStore.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

Q_DECLARE_METATYPE(Tool)

class TestTabOrder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tabGoesFromTheDockThroughTheTool_data();
    void tabGoesFromTheDockThroughTheTool();
    void browserTabLeavesThePageBothWays_data();
    void browserTabLeavesThePageBothWays();
    void everyFieldAndStopIsNamed_data();
    void everyFieldAndStopIsNamed();
};

namespace {

// What assistive technology reads for a widget.
QString spokenName(QWidget* widget)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QString describe(QWidget* widget)
{
    return QString::fromLatin1(widget->metaObject()->className()) + u'(' + widget->objectName() + u')';
}

} // namespace

void TestTabOrder::tabGoesFromTheDockThroughTheTool_data()
{
    QTest::addColumn<Tool>("tool");
    QTest::addColumn<QString>("firstStop");
    QTest::addColumn<QString>("typeInto"); // a field given text first, to show its clear button
    // Stops met in this order on the way round, by name or accessible name.
    QTest::addColumn<QStringList>("inOrder");
    QTest::newRow("sheet") << Tool::sheet << ""
                           << ""
                           << QStringList {"titleMenu.menu", "Fill color", "Text color", "sheet.bar", "sheet.grid"};
    QTest::newRow("canvas") << Tool::canvas << ""
                            << "" << QStringList {"titleMenu.menu", "canvas.sizeMenu"};
    QTest::newRow("to-do, with the clear button") << Tool::todo << ""
                                                  << "todo.field" << QStringList {"todo.field", "clearButton"};
    QTest::newRow("browser") << Tool::browser << "browser.address"
                             << "" << QStringList {"browser.address", "browser.reload"};
    QTest::newRow("settings") << Tool::settings << "settings.quit"
                              << ""
                              << QStringList {"settings.tone.blush", "settings.contact", "settings.copy",
                                              "settings.checkUpdates"};
    QTest::newRow("clock") << Tool::clock << "clock.clockInOut"
                           << "" << QStringList {"clock.reset"};
    QTest::newRow("calendar") << Tool::calendar << "calendar.previous"
                              << "" << QStringList {"calendar.next"};
}

void TestTabOrder::tabGoesFromTheDockThroughTheTool()
{
    QFETCH(Tool, tool);
    QFETCH(QString, firstStop);
    QFETCH(QString, typeInto);
    QFETCH(QStringList, inOrder);
    ModelFixture m;
    m->prefs->setTool(tool);
    PanelView view(*m, &makeToolView);
    view.resize(400, 480);
    view.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QWidget* toolView = view.currentToolView();
    QVERIFY(toolView);
    if (!typeInto.isEmpty()) {
        auto* field = toolView->findChild<QWidget*>(typeInto);
        QVERIFY(field);
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(field, QStringLiteral("milk"));
    }
    view.dock()->item(tool)->setFocus(Qt::TabFocusReason);

    QStringList met;
    for (int i = 0; i < 60; ++i) {
        QWidget* at = QApplication::focusWidget();
        QVERIFY(at);
        // The grid keeps Tab for its own moves: Control-Tab leaves it.
        const bool grid = at->objectName() == u"sheet.grid";
        QTest::keyClick(at, Qt::Key_Tab, grid ? Qt::ControlModifier : Qt::NoModifier);
        QWidget* now = QApplication::focusWidget();
        QVERIFY(now);
        if (i == 0) {
            QVERIFY2(toolView->isAncestorOf(now), qPrintable(now->objectName()));
            if (!firstStop.isEmpty())
                QCOMPARE(now->objectName(), firstStop);
        }
        if (qobject_cast<DockItem*>(now))
            break;
        QVERIFY2(now->isVisible() && now->isEnabled(), qPrintable(now->objectName()));
        met << (now->objectName().isEmpty() ? now->accessibleName() : now->objectName());
    }
    QVERIFY2(qobject_cast<DockItem*>(QApplication::focusWidget()), qPrintable(met.join(u' ')));
    qsizetype from = 0;
    for (const QString& stop : inOrder) {
        const qsizetype at = met.indexOf(stop, from);
        QVERIFY2(at >= 0, qPrintable(stop + QStringLiteral(" not met in order: ") + met.join(u' ')));
        from = at + 1;
    }
}

// With the real web view: Tab and Shift+Tab go from the dock through the
// toolbar, the favourites and the page (or the card of a page that didn't
// open) and on to the dock again; every stop has a name.
void TestTabOrder::browserTabLeavesThePageBothWays_data()
{
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QStringList>("inOrder");
    QTest::newRow("page shown") << false
                                << QStringList {"browser.address", "browser.reload", "browser.favorite", "page"};
    QTest::newRow("page didn't open") << true
                                      << QStringList {"browser.address", "browser.reload", "browser.favorite",
                                                      "browser.tryAgain"};
}

void TestTabOrder::browserTabLeavesThePageBothWays()
{
    QFETCH(bool, fails);
    QFETCH(QStringList, inOrder);
    LoopbackSite site;
    ModelFixture m;
    m->browser->setFavorites({{site.url(QStringLiteral("/start")), QStringLiteral("start")}});
    m->browser->setViewFactory([] { return DropWebView::make(false); });
    // Chosen in the dock after another tool, as a user comes to it.
    m->prefs->setTool(Tool::notes);
    PanelView view(*m, &makeToolView);
    view.resize(400, 480);
    view.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    // A click on its dock item leaves the keyboard where it was.
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    m->prefs->setTool(Tool::browser);
    QTRY_COMPARE_WITH_TIMEOUT(m->browser->currentURL(), site.url(QStringLiteral("/start")), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!m->browser->isLoading(), 15000);
    auto* web = DropWebView::from(m->browser->view());
    QVERIFY(web);
    QWidget* card = view.currentToolView()->findChild<QWidget*>(QStringLiteral("browser.failure"));
    QVERIFY(card);
    if (fails) {
        m->browser->go(LoopbackSite::refusedUrl());
        QTRY_VERIFY_WITH_TIMEOUT(card->isVisible(), 15000);
    }
    QCOMPARE(card->isVisible(), fails);

    for (const bool forward : {true, false}) {
        view.dock()->item(Tool::browser)->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        QStringList met;
        for (int i = 0; i < 30; ++i) {
            QWidget* at = QApplication::focusWidget();
            QVERIFY(at);
            // Shift+Tab comes as Backtab with Shift held, as from a keyboard.
            if (forward)
                QTest::keyClick(at, Qt::Key_Tab);
            else
                QTest::keyClick(at, Qt::Key_Backtab, Qt::ShiftModifier);
            // The page hands the keyboard on a moment later, through the engine.
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && QApplication::focusWidget() != at, 5000);
            QWidget* now = QApplication::focusWidget();
            if (qobject_cast<DockItem*>(now))
                break;
            QVERIFY2(now->isVisible() && now->isEnabled(), qPrintable(describe(now)));
            QVERIFY2(!spokenName(now).isEmpty(), qPrintable(describe(now) + u' ' + met.join(u' ')));
            const bool page = now == web || web->isAncestorOf(now);
            met << (page                          ? QStringLiteral("page")
                    : now->objectName().isEmpty() ? now->accessibleName()
                                                  : now->objectName());
        }
        QVERIFY2(qobject_cast<DockItem*>(QApplication::focusWidget()), qPrintable(met.join(u' ')));
        // The page is one stop, and a stop only while it shows.
        QCOMPARE(met.count(QStringLiteral("page")), fails ? 0 : 1);
        if (!forward)
            std::reverse(met.begin(), met.end());
        qsizetype from = 0;
        for (const QString& stop : inOrder) {
            const qsizetype at = met.indexOf(stop, from);
            QVERIFY2(at >= 0, qPrintable(stop + QStringLiteral(" not met in order: ") + met.join(u' ')));
            from = at + 1;
        }
    }
}

// Every text field of every tool, and every control Tab reaches, has a name
// assistive technology reads out: a placeholder is no name.
void TestTabOrder::everyFieldAndStopIsNamed_data()
{
    QTest::addColumn<Tool>("tool");
    for (Tool tool : {Tool::browser, Tool::calendar, Tool::todo, Tool::notes, Tool::sheet, Tool::canvas, Tool::clock,
                      Tool::settings})
        QTest::newRow(qPrintable(rawValue(tool))) << tool;
}

void TestTabOrder::everyFieldAndStopIsNamed()
{
    QFETCH(Tool, tool);
    ModelFixture m;
    m->todo->add(QStringLiteral("milk"));
    m->prefs->setTool(tool);
    PanelView view(*m, &makeToolView);
    view.resize(400, 480);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    QStringList unnamed;
    for (QWidget* w : view.currentToolView()->findChildren<QWidget*>()) {
        // What shows: a field that comes up later is named when it does.
        if (!w->isVisibleTo(&view))
            continue;
        // A spin box's own line is read as the spin box.
        if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
            continue;
        const bool field = qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w)
                           || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w);
        const bool stop = (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->focusProxy();
        if ((field || stop) && spokenName(w).isEmpty())
            unnamed << describe(w);
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u' ')));
}

QTEST_MAIN(TestTabOrder)
#include "tst_taborder.moc"
