/*
 * Builds the sheet view over a real model and store, then hands tests short cuts to its widgets
 * and simulated clicks. Tests act through the view or its state and read results from the store,
 * the widgets or the recorded lists. The members depend on each other in declaration order: the
 * folder gives the preferences path, the preferences feed the model, and the view is made from the
 * model.
 */
#pragma once

#include "panel/TitleMenu.h"
#include "platform/Defaults.h"
#include "root/AppModel.h"
#include "sheet/engine/SheetStore.h"
#include "sheet/view/CellEditor.h"
#include "sheet/view/FormulaBar.h"
#include "sheet/view/FunctionHelp.h"
#include "sheet/view/SheetFiles.h"
#include "sheet/view/SheetGrid.h"
#include "sheet/view/SheetToolbar.h"
#include "sheet/view/SheetView.h"
#include "sheet/view/SheetViewModel.h"
#include "support/FakePanelController.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The sheet tool in a root model of its own, over a fresh data folder, shown
// and active, with every alert and confirmation recorded instead of shown.
struct SheetToolsFixture {
    QTemporaryDir dir;
    Defaults defaults {dir.filePath(QStringLiteral("prefs.json"))};
    AppModel model {defaults, [this] { return dir.path(); }, true};
    FakePanelController panel;
    std::unique_ptr<SheetView> view;
    QList<Alert> alerts;
    QList<Alert> questions;
    // The answer given to every recorded question; a test sets it to false beforehand to decline.
    bool confirm = true;

    explicit SheetToolsFixture(bool withPanel = true)
    {
        // When withPanel is false the model is never given the fake, so its counters stay at zero.
        if (withPanel)
            model.panel = &panel;
        view = std::make_unique<SheetView>(model);
        files()->setAlertSink([this](const Alert& a) { alerts << a; });
        files()->setConfirmSink([this](const Alert& q, const QString&) {
            questions << q;
            return confirm;
        });
        view->resize(480, 520);
        view->show();
        view->activateWindow();
        // A window that fails to activate only logs a warning; the test goes on, and its keyboard
        // focus checks may then fail.
        if (!QTest::qWaitForWindowActive(view.get()))
            qWarning("the sheet view did not become active");
    }

    SheetStore& store() { return *model.sheets; }
    SheetViewModel& state() { return view->state(); }
    FormulaBar* bar() { return view->findChild<FormulaBar*>(); }
    FunctionHelp* help() { return view->findChild<FunctionHelp*>(); }
    SheetToolbar* toolbar() { return view->findChild<SheetToolbar*>(); }
    SheetFiles* files() { return view->findChild<SheetFiles*>(); }
    SheetGrid* grid() { return view->grid(); }

    // Clicks the centre of the rectangle the grid reports for the cell, so the cell should be in
    // the shown part; far cells such as D100 are selected through state() instead.
    void clickCell(const QString& ref, Qt::KeyboardModifiers mods = {})
    {
        const auto pos = SheetRefs::parseRef(ref);
        QTest::mouseClick(grid(), Qt::LeftButton, mods, grid()->cellRect(pos.column, pos.row).center().toPoint());
    }
    void clickBar()
    {
        QTest::mouseClick(bar()->field(), Qt::LeftButton, {}, bar()->field()->rect().center());
    }
};
