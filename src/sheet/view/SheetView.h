#pragma once

#include <QWidget>

#include <functional>

class AppModel;
class NewButton;
class QMenu;
class QVBoxLayout;
class SheetGrid;
class SheetViewModel;
class TitleMenu;

// The spreadsheet tool: its header (the sheet title menu and the new-sheet
// button) over the work area, which stacks the tool strip, the formula bar
// and the grid. The view state lives in a SheetViewModel made afresh with
// each view; all data lives in the sheet store.
class SheetView : public QWidget
{
    Q_OBJECT
public:
    SheetView(AppModel& model, QWidget* parent = nullptr);
    ~SheetView() override;

    AppModel& appModel() const { return m_app; }
    SheetViewModel& state() const { return *m_state; }
    SheetGrid* grid() const { return m_grid; }
    TitleMenu* titleMenu() const { return m_titleMenu; }
    NewButton* newButton() const { return m_newButton; }

    // The work area, top to bottom: the tool strip, the formula bar, then the
    // grid's page. The strip and the bar are set once; a later call replaces
    // the earlier widget.
    void setToolStrip(QWidget* strip);
    void setFormulaBar(QWidget* bar);
    // A widget laid over the grid's page, along its top edge, as wide as the
    // page and as tall as its own size hint (the formula help).
    void setHelpOverlay(QWidget* overlay);

    // Entries of the title menu after "New Sheet" (opening, exporting and
    // deleting sheets); called each time the menu opens.
    using MenuFiller = std::function<void(QMenu& menu)>;
    void setSheetFileCommands(MenuFiller filler) { m_fileCommands = std::move(filler); }

    // The title menu's entries as they are now: one per sheet, a divider,
    // "New Sheet", then the file commands.
    void fillTitleMenu(QMenu& menu);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateTitle();
    void placeOverlay();
    void followFocus(QWidget* now);
    void orderTabStops();

    AppModel& m_app;
    SheetViewModel* m_state;
    TitleMenu* m_titleMenu;
    NewButton* m_newButton;
    QVBoxLayout* m_workArea;
    QWidget* m_page;
    SheetGrid* m_grid;
    QWidget* m_toolStrip = nullptr;
    QWidget* m_formulaBar = nullptr;
    QWidget* m_overlay = nullptr;
    MenuFiller m_fileCommands;
};
