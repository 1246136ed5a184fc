#pragma once

#include "app/AppModel.h"
#include "app/PanelController.h"
#include "platform/Defaults.h"
#include "sheet/engine/SheetStore.h"
#include "sheet/view/CellEditor.h"
#include "sheet/view/FormulaBar.h"
#include "sheet/view/FunctionHelp.h"
#include "sheet/view/SheetFiles.h"
#include "sheet/view/SheetGrid.h"
#include "sheet/view/SheetToolbar.h"
#include "sheet/view/SheetView.h"
#include "sheet/view/SheetViewModel.h"
#include "panel/TitleMenu.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Panel services that answer from fields and remember what they were asked.
class FakePanel : public PanelController
{
public:
    std::optional<QString> openAnswer;
    std::optional<std::pair<QString, int>> saveAnswer;
    QString offeredName;
    QList<SaveFormat> offeredFormats;
    QStringList openExtensions;
    QString openMessage;
    int caretMoves = 0;

    std::optional<QString> openFile(const QStringList& extensions, const QString& message) override
    {
        openExtensions = extensions;
        openMessage = message;
        return openAnswer;
    }
    std::optional<std::pair<QString, int>> saveFile(const QString& name, const QList<SaveFormat>& formats) override
    {
        offeredName = name;
        offeredFormats = formats;
        return saveAnswer;
    }
    void moveCaretToEnd() override { ++caretMoves; }
    void resize(double, double) override {}
    void applyAppearance() override {}
};

// The sheet tool in a root model of its own, over a fresh data folder, shown
// and active, with every alert and confirmation recorded instead of shown.
struct SheetToolsFixture {
    QTemporaryDir dir;
    Defaults defaults {dir.filePath(QStringLiteral("prefs.json"))};
    AppModel model {defaults, [this] { return dir.path(); }, true};
    FakePanel panel;
    std::unique_ptr<SheetView> view;
    QList<SheetAlert> alerts;
    QList<SheetAlert> questions;
    bool confirm = true;

    explicit SheetToolsFixture(bool withPanel = true)
    {
        if (withPanel)
            model.panel = &panel;
        view = std::make_unique<SheetView>(model);
        files()->setAlertSink([this](const SheetAlert& a) { alerts << a; });
        files()->setConfirmSink([this](const SheetAlert& q, const QString&) {
            questions << q;
            return confirm;
        });
        view->resize(480, 520);
        view->show();
        view->activateWindow();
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
