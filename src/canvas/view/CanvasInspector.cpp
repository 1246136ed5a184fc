/*
 * Turns a snapshot of the selected item into plain Control values, each holding what to show and a
 * closure to run on a click. Building them changes nothing; the document is touched only when the
 * bar calls a closure with the view model. Toggles, menus and scaling go through updateSelected,
 * whose callback edits the item it is handed, while the remaining controls call a view model
 * command. Optional fields follow one rule throughout: a value equal to the default is stored as
 * absence, so a toggle switches between absent and one explicit value.
 */
#include "canvas/view/CanvasInspector.h"

#include "canvas/CanvasEditing.h"
#include "canvas/CanvasStyle.h"
#include "canvas/view/CanvasViewModel.h"

#include <algorithm>
#include <cmath>

namespace CanvasInspector {

namespace {

using Type = Control::Type;

// The label uses the clamped colour name while the chip keeps the raw index, so an index past the
// palette still gets a readable name. With no index, "Fill" becomes "Fill, None".
Control colourButton(const QString& title, std::optional<qint64> index,
                     std::function<void(CanvasViewModel&, int)> run)
{
    Control c;
    c.type = Type::colour;
    c.label = title + QStringLiteral(", ") + (index ? colourName(*index) : QStringLiteral("None"));
    c.chip = index;
    c.run = std::move(run);
    return c;
}

// `on` is only what is drawn. The change gets the item at click time and has to work out the new
// state from that, not from `on`.
Control button(const QString& symbol, const QString& label, bool on, std::function<void(CanvasItem&)> change)
{
    Control c;
    c.label = label;
    c.symbol = symbol;
    c.on = on;
    c.run = [change = std::move(change)](CanvasViewModel& model, int) { model.updateSelected(true, change); };
    return c;
}

// A menu over one of the fixed choice lists: the entry whose key is the
// current value (the default when absent) carries the checkmark; choosing
// the default stores absence.
Control choiceMenu(const QString& label, const QString& symbol, const QString& faceText,
                   const QList<CanvasChoice>& choices, const std::optional<QString>& value, const QString& fallback,
                   std::optional<QString> CanvasItem::*field)
{
    Control c;
    c.type = Type::menu;
    c.label = label;
    c.symbol = symbol;
    c.faceText = faceText;
    // An absent value checks the fallback's entry. A stored key that is not among the choices
    // matches nothing, so no entry is checked.
    const QString current = value.value_or(fallback);
    // Filled in step with the entries, so the entry number handed to the closure later finds its
    // key without the choice list.
    QStringList keys;
    for (const CanvasChoice& choice : choices) {
        c.entries.append({choice.label, choice.key == current});
        keys.append(choice.key);
    }
    // The closure outlives this function, so it owns copies of the keys and the fallback. An entry
    // number outside the list is ignored and leaves the item alone.
    c.run = [keys, fallback, field](CanvasViewModel& model, int entry) {
        if (entry < 0 || entry >= keys.size())
            return;
        const QString key = keys[entry];
        // This inner function borrows `key` by reference, so it is good only during this call. For
        // the outline width, picking "thin" clears the field and any other key is stored as it is.
        model.updateSelected(true, [&](CanvasItem& item) {
            item.*field = key == fallback ? std::nullopt : std::optional<QString>(key);
        });
    };
    return c;
}

Control outlineWidthMenu(const CanvasItem& item)
{
    Control c = choiceMenu(item.kind == CanvasKind::image ? QStringLiteral("Border width") : QStringLiteral("Outline width"),
                           QStringLiteral("lineweight"), {}, canvasOutlineWidthChoices(), item.outlineWidth,
                           QStringLiteral("thin"), &CanvasItem::outlineWidth);
    // The menu stays in its place without an outline but is disabled, since there is no line for a
    // width to apply to.
    c.enabled = item.outline.has_value();
    return c;
}

// The closure carries a copy of the item as it was when the control was built, and the picker is
// opened with that copy.
Control openColour(const QString& title, const CanvasItem& item)
{
    return colourButton(title, item.color, [item](CanvasViewModel& model, int) { model.openColorPicker(item); });
}

// Here the item only supplies the chip and the name; the outline picker is opened without being
// handed an item.
Control openOutline(const QString& title, const CanvasItem& item)
{
    return colourButton(title, item.outline, [](CanvasViewModel& model, int) { model.openOutlinePicker(); });
}

Control scaleButton(const QString& symbol, const QString& label, double factor)
{
    return button(symbol, label, false, [factor](CanvasItem& it) { it = CanvasEditing::scaled(it, factor); });
}

// For actions that call the view model directly instead of editing the item through
// updateSelected. The control starts with `on` false, so a caller that wants a lit state sets it
// afterwards.
Control command(const QString& symbol, const QString& label, std::function<void(CanvasViewModel&)> run)
{
    Control c;
    c.label = label;
    c.symbol = symbol;
    c.run = [run = std::move(run)](CanvasViewModel& model, int) { run(model); };
    return c;
}

} // namespace

// std::function has no equality, so `run` takes no part: two controls that differ only in what
// their closures captured count as alike. The entry counts are compared first, which keeps the
// loop's index valid in both lists.
bool Control::looksLike(const Control& other) const
{
    if (type != other.type || label != other.label || symbol != other.symbol || faceText != other.faceText
        || on != other.on || enabled != other.enabled || chip != other.chip || entries.size() != other.entries.size())
        return false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].name != other.entries[i].name || entries[i].checked != other.entries[i].checked)
            return false;
    }
    return true;
}

// Needs a palette with at least one entry, because std::clamp requires the upper bound, size − 1,
// not to fall below 0.
QString colourName(qint64 index)
{
    const QList<CanvasPaletteEntry>& palette = canvasPalette();
    return palette[std::clamp<qint64>(index, 0, palette.size() - 1)].name;
}

// An unknown key ends in absence just as "right" does, so one click brings a strange value back to
// the default.
std::optional<QString> nextAlignment(const QString& key)
{
    if (key == QLatin1String("left"))
        return QStringLiteral("center");
    if (key == QLatin1String("center"))
        return QStringLiteral("right");
    return std::nullopt;
}

// The kinds are tested in groups that share controls, and a kind matching no group returns the
// empty list. The two flags matter only to the text and sticker branches.
QList<Control> controls(const CanvasItem& item, bool editingText, bool pickingStickerChange)
{
    const QString& kind = item.kind;
    QList<Control> out;
    if (kind == CanvasKind::rect || kind == CanvasKind::ellipse || kind == CanvasKind::triangle) {
        out.append(openColour(QStringLiteral("Fill"), item));
        out.append(openOutline(QStringLiteral("Outline"), item));
        out.append(outlineWidthMenu(item));
        if (kind == CanvasKind::rect) {
            // Comparing the optional with true makes absent and false both read as off. Switching
            // off clears the field instead of storing false.
            out.append(button(QStringLiteral("app"), QStringLiteral("Rounded corners"), item.rounded == true,
                              [](CanvasItem& it) { it.rounded = it.rounded == true ? std::nullopt : std::optional(true); }));
        }
    } else if (kind == CanvasKind::line || kind == CanvasKind::arrow || kind == CanvasKind::draw) {
        out.append(openColour(QStringLiteral("Color"), item));
        out.append(choiceMenu(QStringLiteral("Thickness"), QStringLiteral("lineweight"), {}, canvasThicknessChoices(),
                              item.thickness, QStringLiteral("medium"), &CanvasItem::thickness));
        out.append(button(QStringLiteral("ellipsis"), QStringLiteral("Dashed"), item.dashed == true,
                          [](CanvasItem& it) { it.dashed = it.dashed == true ? std::nullopt : std::optional(true); }));
    } else if (kind == CanvasKind::text) {
        // Only the id is kept, so the closure does not hold a copy of the whole item.
        const QUuid id = item.id;
        Control edit = command(QStringLiteral("character.cursor.ibeam"), QStringLiteral("Edit text"),
                               [id](CanvasViewModel& model) { model.beginEditing(id); });
        edit.on = editingText;
        out.append(edit);
        // A key outside the list checks no entry, and the title reads Rounded.
        QString fontName = QStringLiteral("Rounded");
        for (const CanvasChoice& choice : canvasFontChoices()) {
            if (choice.key == item.font.value_or(QStringLiteral("rounded")))
                fontName = choice.label;
        }
        out.append(choiceMenu(QStringLiteral("Font, ") + fontName, {}, QStringLiteral("Aa"), canvasFontChoices(),
                              item.font, QStringLiteral("rounded"), &CanvasItem::font));
        // Bold is stored the other way round from italic: a click writes false or clears the
        // field, and never writes true.
        out.append(button(QStringLiteral("bold"), QStringLiteral("Bold"), isBold(item), [](CanvasItem& it) {
            it.bold = it.bold == false ? std::nullopt : std::optional(false);
        }));
        out.append(button(QStringLiteral("italic"), QStringLiteral("Italic"), item.italic == true, [](CanvasItem& it) {
            it.italic = it.italic == true ? std::nullopt : std::optional(true);
        }));
        // Symbol and name start out as left, so both an absent value and an unknown key are shown
        // as Left.
        const QString key = item.align.value_or(QStringLiteral("left"));
        QString symbol = QStringLiteral("text.alignleft");
        QString name = QStringLiteral("Left");
        if (key == QLatin1String("center")) {
            symbol = QStringLiteral("text.aligncenter");
            name = QStringLiteral("Center");
        } else if (key == QLatin1String("right")) {
            symbol = QStringLiteral("text.alignright");
            name = QStringLiteral("Right");
        }
        // The next key follows the value the bar was built with.
        const std::optional<QString> next = nextAlignment(key);
        // Not a toggle, so `on` stays false; the symbol and label show the state instead. With
        // "center" stored, the button reads "Alignment, Center" and a click stores "right".
        out.append(button(symbol, QStringLiteral("Alignment, ") + name, false, [next](CanvasItem& it) { it.align = next; }));
        out.append(openColour(QStringLiteral("Text color"), item));
        // The two factors nearly cancel: 0.85 × 1.18 = 1.003, so one step down and one up multiply
        // to almost exactly 1.
        out.append(scaleButton(QStringLiteral("textformat.size.smaller"), QStringLiteral("Smaller"), 0.85));
        out.append(scaleButton(QStringLiteral("textformat.size.larger"), QStringLiteral("Larger"), 1.18));
    } else if (kind == CanvasKind::image) {
        const bool keep = keepsRatio(item);
        out.append(button(keep ? QStringLiteral("lock") : QStringLiteral("lock.open"), QStringLiteral("Keep proportions"),
                          keep, [](CanvasItem& it) {
                              // Absence counts as true here, so the first click stores false and
                              // the next one clears the field again.
                              it.keepRatio = it.keepRatio.value_or(true) ? std::optional(false) : std::nullopt;
                          }));
        out.append(openOutline(QStringLiteral("Border"), item));
        out.append(outlineWidthMenu(item));
    } else if (kind == CanvasKind::sticker) {
        Control change = command(QStringLiteral("face.smiling"), QStringLiteral("Change sticker"), [](CanvasViewModel& model) {
            model.toggleStickerPicker(CanvasViewModel::StickerUse::change);
        });
        change.on = pickingStickerChange;
        out.append(change);
        out.append(scaleButton(QStringLiteral("minus.circle"), QStringLiteral("Smaller"), 0.85));
        out.append(scaleButton(QStringLiteral("plus.circle"), QStringLiteral("Larger"), 1.18));
    }
    return out;
}

// The turn is not brought into 0 to 360 below a billion, so 450 reads "now 450°". The fraction is
// cut towards zero: −45.9 reads −45°.
QString rotateLabel(const std::optional<CanvasItem>& selected)
{
    double degrees = selected ? selected->rotation.value_or(0) : 0;
    // Has to come before the fmod below, which would turn an infinity into NaN and pass that on to
    // the integer conversion.
    if (!std::isfinite(degrees))
        degrees = 0;
    // Beyond what a whole number holds, the turn reads the same modulo 360.
    if (std::abs(degrees) >= 1e9)
        degrees = std::fmod(degrees, 360.0);
    return QStringLiteral("Rotate 90°, now %1°").arg(qint64(std::trunc(degrees)));
}

// The selection is used only for the rotate label, which reads 0° when nothing is selected. The
// other four look the same for every item.
QList<Control> actions(const std::optional<CanvasItem>& selected)
{
    return {
        command(QStringLiteral("plus.square.on.square"), QStringLiteral("Duplicate"),
                [](CanvasViewModel& model) { model.duplicateSelected(); }),
        command(QStringLiteral("rotate.right"), rotateLabel(selected), [](CanvasViewModel& model) { model.rotateSelected(); }),
        command(QStringLiteral("square.2.layers.3d.top.filled"), QStringLiteral("Bring forward"),
                [](CanvasViewModel& model) { model.moveSelected(1); }),
        command(QStringLiteral("square.2.layers.3d.bottom.filled"), QStringLiteral("Send backward"),
                [](CanvasViewModel& model) { model.moveSelected(-1); }),
        command(QStringLiteral("trash"), QStringLiteral("Delete"), [](CanvasViewModel& model) { model.deleteSelected(); }),
    };
}

} // namespace CanvasInspector
