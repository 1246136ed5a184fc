// The keyboard's way through the whole panel with every real tool: Tab from
// the dock enters the tool, and Tab goes on through the tool's controls in
// order and back to the dock, so every control is in reach.
#include "support/ModelFixture.h"

#include "app/Dock.h"
#include "app/PanelView.h"
#include "app/ToolViews.h"
#include "core/Prefs.h"

#include <QApplication>
#include <QTest>

Q_DECLARE_METATYPE(Tool)

class TestTabOrder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tabGoesFromTheDockThroughTheTool_data();
    void tabGoesFromTheDockThroughTheTool();
};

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

QTEST_MAIN(TestTabOrder)
#include "tst_taborder.moc"
