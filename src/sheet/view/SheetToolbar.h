#pragma once

#include "panel/ToolStrip.h"
#include "sheet/view/SheetCommands.h"

#include <QMap>

class QMenu;
class SheetViewModel;
class ToolButton;
class ToolMenu;

// The sheet tool's toolbar: nineteen controls in five groups on a scrolling
// strip (formats; number styles; sort and sum; rows, columns and widths;
// border, colours and clearing). The buttons that stand for a format show
// whether the active cell has it; every command acts on the selection.
class SheetToolbar : public ToolStrip
{
    Q_OBJECT
public:
    struct WidthPreset {
        QString name;
        double width;
    };
    static const QList<WidthPreset>& columnWidthPresets();

    explicit SheetToolbar(SheetViewModel& model, QWidget* parent = nullptr);

    // The controls by label ("Bold", "Fill color"); the sort menu is "sort".
    ToolButton* button(const QString& label) const { return m_buttons.value(label); }
    ToolMenu* menuButton(const QString& key) const { return m_menus.value(key); }

private:
    ToolButton* addButton(const QString& symbol, const QString& text, const QString& label,
                          std::function<void()> action);
    ToolMenu* addMenu(const QString& key, const QString& symbol, const QString& label);
    void addDivider();
    void addColourItems(QMenu* menu, FormatCommand colour, const QString& none, FormatCommand noneCommand);
    void refresh();

    SheetViewModel& m_model;
    SheetCommands m_commands;
    QMap<QString, ToolButton*> m_buttons;
    QMap<QString, ToolMenu*> m_menus;
};
