/*
 * Builds the strip's controls once in the constructor and wires them to a SheetCommands made for
 * the view model. Buttons and menus are also kept in maps by label or key, through which refresh()
 * later finds them again. A click runs a command; when the model reports a changed selection or
 * sheet, refresh() reads the reference format and sets the on states and the sort menu's label.
 * The controls thus take their state from the model's signals, not from the click.
 */
#include "sheet/view/SheetToolbar.h"

#include "panel/ToolButton.h"
#include "panel/ToolMenuStyle.h"
#include "sheet/engine/SheetStore.h"
#include "sheet/view/SheetMenus.h"
#include "sheet/view/SheetPalette.h"
#include "sheet/view/SheetViewModel.h"

#include <QMenu>

using namespace SheetRefs;

const QList<SheetToolbar::WidthPreset>& SheetToolbar::columnWidthPresets()
{
    // Built once and returned by reference; the order here is the order of the entries in the
    // column width menu, and each width goes to setColumnWidth() as it stands.
    static const QList<WidthPreset> presets {
        {QStringLiteral("Narrow"), 40},
        {QStringLiteral("Normal"), 62},
        {QStringLiteral("Wide"), 110},
        {QStringLiteral("Extra Wide"), 170},
    };
    return presets;
}

SheetToolbar::SheetToolbar(SheetViewModel& model, QWidget* parent)
    : ToolStrip(false, QStringLiteral("tools"), parent)
    , m_model(model)
    , m_commands(model)
{
    setObjectName(QStringLiteral("sheet.toolbar"));
    // Makes a click handler for one command. The inner closure copies the command and the toolbar
    // pointer, so it stays valid after this local helper is gone.
    auto format = [this](FormatCommand c) { return [this, c] { m_commands.apply(c); }; };

    // The label is also the map key that refresh() looks up. A label changed here but not there
    // leaves the button without its on state, and nothing reports it.
    addButton(QStringLiteral("bold"), {}, QStringLiteral("Bold"), format(FormatCommand::bold));
    addButton(QStringLiteral("italic"), {}, QStringLiteral("Italic"), format(FormatCommand::italic));
    addButton(QStringLiteral("underline"), {}, QStringLiteral("Underline"), format(FormatCommand::underline));
    addButton(QStringLiteral("strikethrough"), {}, QStringLiteral("Strikethrough"),
              format(FormatCommand::strikethrough));
    addDivider();
    addButton(QStringLiteral("text.alignleft"), {}, QStringLiteral("Align left"), format(FormatCommand::alignLeft));
    addButton(QStringLiteral("text.aligncenter"), {}, QStringLiteral("Center"), format(FormatCommand::alignCentre));
    addButton(QStringLiteral("text.alignright"), {}, QStringLiteral("Align right"),
              format(FormatCommand::alignRight));
    addDivider();
    addButton(QStringLiteral("dollarsign"), {}, QStringLiteral("Currency"), format(FormatCommand::currency));
    addButton(QStringLiteral("percent"), {}, QStringLiteral("Percent"), format(FormatCommand::percent));
    // These two pass a text in place of a symbol, and refresh() gives them no on state.
    addButton({}, QStringLiteral(".0"), QStringLiteral("Fewer decimal places"), format(FormatCommand::fewerDecimals));
    addButton({}, QStringLiteral(".00"), QStringLiteral("More decimal places"), format(FormatCommand::moreDecimals));
    addDivider();

    // The label starts empty because it depends on the active cell; the refresh() at the end of
    // the constructor fills it in.
    ToolMenu* sort = addMenu(QStringLiteral("sort"), QStringLiteral("arrow.up.arrow.down"), QString());
    sort->menu()->addAction(QStringLiteral("Sort A to Z, Smallest First"), this,
                            [this] { m_commands.sortSelection(true); });
    sort->menu()->addAction(QStringLiteral("Sort Z to A, Largest First"), this,
                            [this] { m_commands.sortSelection(false); });
    addButton(QStringLiteral("sum"), {}, QStringLiteral("Sum the numbers above or to the left"),
              [this] { m_commands.autoSum(); });
    addDivider();

    ToolMenu* rowsAndColumns =
        addMenu(QStringLiteral("Rows and columns"), QStringLiteral("rectangle.split.3x3"), QStringLiteral("Rows and columns"));
    // Built anew from the selection each time it opens.
    connect(rowsAndColumns->menu(), &QMenu::aboutToShow, this, [this, rowsAndColumns] {
        QMenu* menu = rowsAndColumns->menu();
        // fill() appends, so without this the entries of each earlier opening would stay in the
        // menu.
        menu->clear();
        SheetMenus::fill(*menu, SheetMenuItems::rowsAndColumnsMenu(m_model.selection()), m_model);
    });
    ToolMenu* widths =
        addMenu(QStringLiteral("Column width"), QStringLiteral("arrow.left.and.right"), QStringLiteral("Column width"));
    for (const WidthPreset& preset : columnWidthPresets()) {
        const double w = preset.width;
        widths->menu()->addAction(preset.name, this, [this, w] { m_commands.setColumnWidth(w); });
    }
    addDivider();

    addButton(QStringLiteral("square"), {}, QStringLiteral("Border"), format(FormatCommand::border));
    ToolMenu* fill =
        addMenu(QStringLiteral("Fill color"), QStringLiteral("paintbrush.pointed"), QStringLiteral("Fill color"));
    addColourItems(fill->menu(), FormatCommand::fillColour, QStringLiteral("No Fill"), FormatCommand::noFill);
    ToolMenu* text = addMenu(QStringLiteral("Text color"), QStringLiteral("textformat"), QStringLiteral("Text color"));
    addColourItems(text->menu(), FormatCommand::textColour, QStringLiteral("Automatic"),
                   FormatCommand::automaticTextColour);
    addButton(QStringLiteral("eraser"), {}, QStringLiteral("Clear formatting"), [this] { m_commands.clearFormatting(); });

    // Both signals are needed: a new selection can move to a cell with another format and column,
    // and a changed sheet can alter the format of the same cell.
    connect(&m_model, &SheetViewModel::selectionChanged, this, &SheetToolbar::refresh);
    connect(&m_model, &SheetViewModel::sheetChanged, this, &SheetToolbar::refresh);
    // Must come after the controls are added, since refresh() uses the "sort" entry without a null
    // check.
    refresh();
}

ToolButton* SheetToolbar::addButton(const QString& symbol, const QString& text, const QString& label,
                                    std::function<void()> action)
{
    auto* button = new ToolButton(symbol, text, label, false);
    connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    // Labels must be unique: inserting a second button under the same label would replace the
    // first in the map, and refresh() would no longer reach it.
    m_buttons.insert(label, button);
    addItem(button, label);
    return button;
}

ToolMenu* SheetToolbar::addMenu(const QString& key, const QString& symbol, const QString& label)
{
    auto* menu = new ToolMenu(symbol, {}, label);
    // Filed under the key, not the label, because the sort menu's label changes with the active
    // column while its key stays.
    m_menus.insert(key, menu);
    addItem(menu, key);
    return menu;
}

void SheetToolbar::addDivider()
{
    addItem(new ToolDivider);
}

void SheetToolbar::addColourItems(QMenu* menu, FormatCommand colour, const QString& none, FormatCommand noneCommand)
{
    // An item's place in the list is the palette index it sets.
    const auto& palette = sheetPalette();
    // The loop index is copied into each closure, so Red applies 0 and Purple 5.
    for (int i = 0; i < int(palette.size()); ++i)
        menu->addAction(palette[size_t(i)].name, this, [this, colour, i] { m_commands.apply(colour, i); });
    menu->addSeparator();
    // Removing the colour is a command of its own and carries no index.
    menu->addAction(none, this, [this, noneCommand] { m_commands.apply(noneCommand); });
}

void SheetToolbar::refresh()
{
    // The three alignment buttons compare the same string, so at most one is on, and a value other
    // than "l", "c" or "r" leaves them all off. Currency and Percent exclude each other in the
    // same way.
    const CellFormat r = m_commands.referenceFormat();
    auto set = [this](const QString& label, bool on) {
        // value() gives null for a label that is not in the map, and such a label is skipped.
        if (ToolButton* b = m_buttons.value(label))
            b->setOn(on);
    };
    set(QStringLiteral("Bold"), r.bold);
    set(QStringLiteral("Italic"), r.italic);
    set(QStringLiteral("Underline"), r.underline);
    set(QStringLiteral("Strikethrough"), r.strike);
    set(QStringLiteral("Align left"), r.align == QStringLiteral("l"));
    set(QStringLiteral("Center"), r.align == QStringLiteral("c"));
    set(QStringLiteral("Align right"), r.align == QStringLiteral("r"));
    set(QStringLiteral("Currency"), r.number == QStringLiteral("currency"));
    set(QStringLiteral("Percent"), r.number == QStringLiteral("percent"));
    set(QStringLiteral("Border"), r.border);
    // The first character of the active cell names the column.
    m_menus.value(QStringLiteral("sort"))->setLabel(QStringLiteral("Sort by column ") + m_model.selected().left(1));
}
