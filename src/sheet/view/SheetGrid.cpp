/*
 * Paints the sheet's cells and header strips and turns pointer, wheel and key events into calls on
 * SheetViewModel. Input goes to the model, and the model's signals come back as repaints,
 * scrolling, moves of the in-cell editor and changes of keyboard focus. Painting, hit testing and
 * editor placement share m_offset, which scrollTo changes after clamping it to the content. A
 * pointer press is remembered in m_press, so moves and the release act on what was first hit.
 * Context menus are filled by callbacks and run modally, so flags and press state are settled
 * before a menu opens.
 */
#include "sheet/view/SheetGrid.h"

#include "platform/Fonts.h"
#include "sheet/engine/SheetStore.h"
#include "sheet/view/CellDisplay.h"
#include "sheet/view/CellEditor.h"
#include "sheet/view/SheetAccessible.h"
#include "sheet/view/SheetPalette.h"
#include "sheet/view/SheetViewModel.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <utility>

using namespace SheetRefs;
using Hit = GridGeometry::Hit;

namespace {

// The strip sizes come from GridGeometry so that painting and the geometry code work with one
// value.
constexpr double kHeaderW = GridGeometry::kRowHeaderWidth;
constexpr double kHeaderH = GridGeometry::kColumnHeaderHeight;
// Used both when drawing text and when paintCells works out the width a value is fitted to. The
// two must agree, or a number fitted to the cell would be cut by the margins.
constexpr double kTextMargin = 5;

// The colours the grid paints with, read from the palette at paint time so a
// change of tone or appearance shows at once.
struct Ink {
    QColor primary;
    QColor secondary;
    QColor accent;
    QColor header;
    QColor gridLine;
    QColor border;
    QColor blockTint;
    bool dark = false;

    // Everything derives from three palette roles. The translucent colours let what lies beneath
    // show through, so filling the same area twice makes it denser. A window colour with lightness
    // below 0.5 counts as dark and picks the dark shade of palette colours.
    explicit Ink(const QPalette& palette)
    {
        primary = palette.color(QPalette::WindowText);
        secondary = primary;
        secondary.setAlphaF(0.5);
        accent = palette.color(QPalette::Highlight);
        header = palette.color(QPalette::Window);
        header.setAlphaF(0.78);
        gridLine = primary;
        gridLine.setAlphaF(0.1);
        border = primary;
        border.setAlphaF(0.75);
        blockTint = accent;
        blockTint.setAlphaF(0.16);
        dark = palette.color(QPalette::Window).lightnessF() < 0.5;
    }

    QColor palette(int index, double alpha = 1) const
    {
        QColor c = paletteColor(index).shade(dark);
        c.setAlphaF(alpha);
        return c;
    }
};

// Text clipped to its frame, at most `lines` lines, vertically centred.
void drawCellText(QPainter& p, const QRectF& frame, const QString& fullText, const QFont& font, Qt::Alignment align,
                  int lines)
{
    // Laid out is only what can show: a huge text would be shaped whole.
    const QString text = CellDisplay::visiblePart(fullText, align, lines);
    const QRectF textRect = frame.adjusted(kTextMargin, 0, -kTextMargin, 0);
    p.save();
    // Intersecting keeps the caller's clip, which holds the cells out of the header strips.
    // Replacing it would let text of a half-scrolled cell run under the translucent headers.
    p.setClipRect(frame, Qt::IntersectClip);
    p.setFont(font);
    // The short path is taken when one line is asked for, or when the text has no line break and
    // fits between the margins.
    const bool oneLine = lines == 1 || (!text.contains(u'\n') && p.fontMetrics().horizontalAdvance(text) <= textRect.width());
    if (oneLine) {
        // With a limit of one line the text may still contain breaks; what follows the first is
        // dropped.
        const qsizetype end = text.indexOf(u'\n');
        p.drawText(textRect, int(align | Qt::TextSingleLine), end < 0 ? text : text.left(end));
        p.restore();
        return;
    }
    // Several lines: wrap within the margins and keep the first `lines`.
    QString laidOut = text;
    // QTextLayout does not break lines at a newline character, but it does at the Unicode line
    // separator.
    laidOut.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laidOut, font, p.device());
    // Only the horizontal part of the alignment goes to the layout; the vertical centring is
    // worked out below from the total height.
    QTextOption option(align & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0;
    int count = 0;
    // Stops at the line limit or when the text runs out, whichever comes first. Each line is
    // placed under the previous one, and height ends as the total of the lines kept.
    while (count < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(textRect.width());
        line.setPosition({0, height});
        height += line.height();
        ++count;
    }
    layout.endLayout();
    // Two lines of 15 in a frame 48 high start 9 below its top. Lines taller than the frame give a
    // negative offset, and the clip then cuts equally at the top and the bottom.
    const double top = textRect.top() + (textRect.height() - height) / 2;
    for (int i = 0; i < count; ++i)
        layout.lineAt(i).draw(&p, {textRect.left(), top});
    p.restore();
}

} // namespace

SheetGrid::SheetGrid(SheetViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_editor(new CellEditor(model, this))
{
    setObjectName(QStringLiteral("sheet.grid"));
    setFocusPolicy(Qt::StrongFocus);
    // Moves must arrive with no button held, so that updateCursor can show the resize cursors over
    // the header edges.
    setMouseTracking(true);
    // The paint code leaves plain cells unfilled and the strips translucent, so Qt has to clear
    // the background before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    installSheetAccessibility();
    // A child that is not explicitly hidden would appear together with the grid; placeEditor shows
    // it when the model is editing in a cell.
    m_editor->hide();
    m_headerFont = ::Fonts::system(9.5);
    m_headerBoldFont = ::Fonts::system(9.5, QFont::Bold);

    connect(&m_model, &SheetViewModel::scrollRequested, this, &SheetGrid::scrollTo);
    // The editor is moved as well, since its place and text follow the selected cell.
    connect(&m_model, &SheetViewModel::selectionChanged, this, [this] {
        placeEditor();
        update();
        announceSelectedCell(this);
    });
    connect(&m_model, &SheetViewModel::sheetChanged, this, [this] {
        // Sizes may have changed: keep the offset inside the content.
        scrollTo(m_offset);
        // scrollTo does this and the repaint only when the offset moved, but new sizes or contents
        // need both even when it did not.
        placeEditor();
        update();
    });
    connect(&m_model, &SheetViewModel::inCellChanged, this, &SheetGrid::placeEditor);
    connect(&m_model, &SheetViewModel::draftChanged, this, [this] {
        // Text that already matches is left alone, so the editor is not reset for nothing.
        if (m_editor->text() != m_model.draft())
            m_editor->setText(m_model.draft());
    });
    connect(&m_model, &SheetViewModel::caretToEndRequested, this, [this] { m_editor->end(false); });
    connect(&m_model, &SheetViewModel::fieldChanged, this, &SheetGrid::followField);
    connect(&m_model, &SheetViewModel::focusRequested, this, &SheetGrid::followField);
}

// Brings Qt's focus into line with the model's field. The hasFocus checks end the circle in which
// setFocus leads to focusInEvent, which sets the model's field, which can signal this method
// again.
void SheetGrid::followField()
{
    const auto& field = m_model.field();
    if (!field)
        return;
    if (field->kind == SheetViewModel::Field::cell) {
        // The editor has to be visible before it can take the focus, so it is placed first.
        placeEditor();
        if (m_editor->isVisible() && !m_editor->hasFocus())
            m_editor->setFocus(Qt::OtherFocusReason);
    } else if (field->kind == SheetViewModel::Field::grid && !hasFocus()) {
        setFocus(Qt::OtherFocusReason);
    }
}

SheetGrid::~SheetGrid() = default;

// --- geometry -------------------------------------------------------------------

QPointF SheetGrid::toCellArea(QPointF gridPoint) const
{
    // The inverse of the shift in cellRect. With an offset of (0, 40), a point 10 below the column
    // strip lies at 50 in the cell area.
    return gridPoint - QPointF(kHeaderW, kHeaderH) + m_offset;
}

QRectF SheetGrid::cellRect(int column, int row) const
{
    return m_model.geometry().cellRect(column, row).translated(QPointF(kHeaderW, kHeaderH) - m_offset);
}

QRectF SheetGrid::columnHeaderRect(int column) const
{
    const GridGeometry& g = m_model.geometry();
    // Column headers follow horizontal scrolling alone; their top stays at 0. Row headers do the
    // same with the axes exchanged.
    return {kHeaderW + g.columnLeft(column) - m_offset.x(), 0, g.width(column), kHeaderH};
}

QRectF SheetGrid::rowHeaderRect(int row) const
{
    const GridGeometry& g = m_model.geometry();
    return {0, kHeaderH + g.rowTop(row) - m_offset.y(), kHeaderW, g.height(row)};
}

Span SheetGrid::visibleColumns() const
{
    return m_model.geometry().visibleColumns(m_offset, size());
}

Span SheetGrid::visibleRows() const
{
    return m_model.geometry().visibleRows(m_offset, size());
}

QString SheetGrid::displayText(int column, int row) const
{
    // No column width enters here, whereas paintCells fits the value to the width of its frame.
    const QString ref = refText(column, row);
    return CellDisplay::displayText(m_model.values().value(column, row), m_model.store().format(ref));
}

void SheetGrid::scrollTo(QPointF offset)
{
    // Clamping needs the widget's size as well as the content's, which is why a resize and a
    // change of sheet both come back through here with the offset unchanged.
    const QPointF clamped = m_model.geometry().clampOffset(offset, size());
    if (clamped != m_offset) {
        m_offset = clamped;
        placeEditor();
        update();
    }
    // Reported even when the offset stayed the same, because the size that goes with it may be
    // new.
    report();
}

void SheetGrid::report()
{
    m_model.reportScroll(m_offset, size());
}

// Brings the editor into line with the model: hidden when no cell is being edited, otherwise laid
// over the selected cell with the current draft. It may be called at any time and as often as
// needed, and has to run after anything that changes the offset, the sizes or the selection.
void SheetGrid::placeEditor()
{
    const bool show = m_model.inCell();
    if (!show) {
        if (m_editor->isVisible()) {
            // Hiding the focused editor would hand focus to the next widget;
            // the grid takes it back, as the model already says.
            const bool hadFocus = m_editor->hasFocus();
            m_editor->hide();
            if (hadFocus)
                setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    const CellPos pos = parseRef(m_model.selected());
    const QRectF rect = cellRect(pos.column, pos.row);
    m_editor->place(m_model.selected(), rect);
    if (m_editor->text() != m_model.draft())
        m_editor->setText(m_model.draft());
    // The header strips lie over the cells: so they do over the editor.
    const QRectF cells(kHeaderW, kHeaderH, width() - kHeaderW, height() - kHeaderH);
    // The part outside the strips, in the editor's own coordinates. If an editor 80 wide has its
    // left 12 pixels under the row strip, the visible part starts at x 12 and is 68 wide. This
    // reads the editor's position, so it must come after place().
    const QRect visible = cells.intersected(rect).toAlignedRect().translated(-m_editor->pos());
    // An empty region would mean no mask at all and show the whole editor over the strips, so a
    // cell scrolled out of sight gets a one-pixel mask. The editor stays shown rather than hidden,
    // which lets it keep the keyboard while the user scrolls.
    if (visible.size() == m_editor->size())
        m_editor->clearMask();
    else
        m_editor->setMask(visible.isEmpty() ? QRegion(0, 0, 1, 1) : QRegion(visible));
    m_editor->show();
}

// --- painting ----------------------------------------------------------------------

const QFont& SheetGrid::cellFont(bool bold, bool italic, bool underline, bool strike)
{
    // One bit for each style gives 0 to 15, matching the 16 slots of the cache; bold with
    // underline is 1 + 4 = 5. A font is built on first use, and the returned reference stays good
    // because the array is a member.
    const int index = (bold ? 1 : 0) | (italic ? 2 : 0) | (underline ? 4 : 0) | (strike ? 8 : 0);
    if (!m_haveCellFont[index]) {
        QFont font = ::Fonts::rounded(10.5, bold ? QFont::Bold : QFont::Normal);
        font.setItalic(italic);
        font.setUnderline(underline);
        font.setStrikeOut(strike);
        m_cellFonts[index] = font;
        m_haveCellFont[index] = true;
    }
    return m_cellFonts[index];
}

void SheetGrid::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // Cells go first and the headers after them; each restores the painter, so the second starts
    // from a fresh state.
    paintCells(p, event->rect());
    paintHeaders(p);
}

void SheetGrid::paintCells(QPainter& p, const QRect& dirty)
{
    const Ink ink(palette());
    const GridGeometry& g = m_model.geometry();
    const SheetStore& store = m_model.store();
    const Sheet& sheet = store.current();
    SheetValues& values = m_model.values();
    const SheetSelection& selection = m_model.selection();
    const QList<Bounds> blocks = selection.blocks();
    const CellPos anchor = parseRef(selection.selected);
    const Span columns = visibleColumns();
    const Span rows = visibleRows();
    const QLocale locale;
    // Stands in for cells without a format, so the format pointer below is never null.
    static const CellFormat plain;

    p.save();
    // Keeps cells out of the header strips and limits the work to the area being repainted.
    p.setClipRect(QRectF(kHeaderW, kHeaderH, width() - kHeaderW, height() - kHeaderH).intersected(dirty));
    for (int r = rows.first; r <= rows.last; ++r) {
        for (int c = columns.first; c <= columns.last; ++c) {
            const QRectF frame = cellRect(c, r);
            if (!frame.intersects(dirty))
                continue;
            const QString ref = refText(c, r);
            const CellFormat* format = &plain;
            // The sheet may have no format table at all. The const lookup neither inserts an entry
            // nor copies the table.
            if (sheet.formats) {
                const auto it = sheet.formats->constFind(ref);
                if (it != sheet.formats->cend())
                    format = &it.value();
            }
            const CellValue& value = values.value(c, r);
            // A single flag for all blocks: a cell in two overlapping blocks is tinted once, not
            // twice as dark.
            bool inBlock = false;
            for (const Bounds& b : blocks)
                inBlock = inBlock || b.contains(c, r);

            // Fill below, block tint above it.
            if (format->fill)
                p.fillRect(frame, ink.palette(*format->fill, 0.3));
            if (inBlock)
                p.fillRect(frame, ink.blockTint);

            if (value.kind != CellValue::Kind::Empty) {
                const QFont& font = cellFont(format->bold, format->italic, format->underline, format->strike);
                const QFontMetricsF metrics(font, p.device());
                // The width between the margins: a column 80 wide leaves 70. It is measured with
                // the font the text is drawn in, since bold or italic text has other widths.
                const QString text = CellDisplay::fittedText(
                    value, *format, frame.width() - 2 * kTextMargin,
                    [&metrics](const QString& t) { return metrics.horizontalAdvance(t); }, locale);
                if (!text.isEmpty()) {
                    QColor color = ink.primary;
                    switch (CellDisplay::ink(value, *format)) {
                    case CellDisplay::Ink::error:
                        color = ink.palette(0);
                        break;
                    case CellDisplay::Ink::palette:
                        // The colour is read without a check, so ink() may answer palette only for
                        // a format that has one.
                        color = ink.palette(*format->color);
                        break;
                    case CellDisplay::Ink::primary:
                        break;
                    }
                    p.setPen(color);
                    drawCellText(p, frame, text, font, CellDisplay::alignment(value, *format),
                                 // A number was fitted to one line; wrapping would split it.
                                 value.kind == CellValue::Kind::Number ? 1 : GridGeometry::lineLimit(frame.height()));
                }
            }

            // Each cell draws the lines along its right and bottom edges.
            p.fillRect(QRectF(frame.right() - 1, frame.top(), 1, frame.height()), ink.gridLine);
            p.fillRect(QRectF(frame.left(), frame.bottom() - 1, frame.width(), 1), ink.gridLine);

            // The frame starts one pixel up and to the left, on the neighbours' grid lines. For a
            // cell at x 100 and 80 wide, the left line is at 99 and the right one at 179, over its
            // own grid line. Going row by row from the top left, those neighbours are already
            // painted and cannot cover it.
            if (format->border) {
                const double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
                p.fillRect(QRectF(x - 1, y - 1, w + 1, 1), ink.border);
                p.fillRect(QRectF(x - 1, y - 1, 1, h + 1), ink.border);
                p.fillRect(QRectF(x + w - 1, y - 1, 1, h + 1), ink.border);
                p.fillRect(QRectF(x - 1, y + h - 1, w + 1, 1), ink.border);
            }
        }
    }
    Q_UNUSED(g);

    // The selection outline of the anchor, over its neighbours' lines.
    if (anchor.column >= columns.first - 1 && anchor.column <= columns.last + 1 && anchor.row >= rows.first - 1
        && anchor.row <= rows.last + 1) {
        // The test above reaches one column and row past the visible ones, because the outline
        // extends into its neighbours.
        const QRectF frame = cellRect(anchor.column, anchor.row);
        // Columns count from 0 and rows from 1. In the first column or row there is no neighbour's
        // line to cover, and a shifted outline would be clipped by the strip.
        const double dx = anchor.column == 0 ? 0 : 1;
        const double dy = anchor.row == 1 ? 0 : 1;
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(ink.accent, 1.5);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Half the pen's width is taken off each side so the stroke stays inside. A cell from 100
        // to 180 grows to 99, the pen runs from 99.75 to 179.25, and the stroke covers 99 to 180.
        p.drawRect(frame.adjusted(-dx, -dy, 0, 0).adjusted(0.75, 0.75, -0.75, -0.75));
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    p.restore();
}

void SheetGrid::paintHeaders(QPainter& p)
{
    const Ink ink(palette());
    const SheetSelection& selection = m_model.selection();
    const QList<Bounds> blocks = selection.blocks();
    // A header is lit when any selected block spans its column, whichever rows the block covers;
    // rows work likewise.
    const auto columnLit = [&](int c) {
        return std::any_of(blocks.cbegin(), blocks.cend(), [c](const Bounds& b) { return c >= b.c1 && c <= b.c2; });
    };
    const auto rowLit = [&](int r) {
        return std::any_of(blocks.cbegin(), blocks.cend(), [r](const Bounds& b) { return r >= b.r1 && r <= b.r2; });
    };

    // Column strip.
    p.save();
    p.fillRect(QRectF(0, 0, width(), kHeaderH), ink.header);
    // Set after the fill, so the strip's colour reaches the left edge while the letter of a
    // half-scrolled column stays out of the corner.
    p.setClipRect(QRectF(kHeaderW, 0, width() - kHeaderW, kHeaderH));
    const Span columns = visibleColumns();
    for (int c = columns.first; c <= columns.last; ++c) {
        const bool lit = columnLit(c);
        p.setFont(lit ? m_headerBoldFont : m_headerFont);
        p.setPen(lit ? ink.accent : ink.secondary);
        p.drawText(columnHeaderRect(c), Qt::AlignCenter | Qt::TextSingleLine, columnLetter(c));
    }
    p.restore();

    // Row strip.
    p.save();
    // Starts below the column strip, so the translucent colour is not laid over that strip again.
    p.fillRect(QRectF(0, kHeaderH, kHeaderW, height() - kHeaderH), ink.header);
    p.setClipRect(QRectF(0, kHeaderH, kHeaderW, height() - kHeaderH));
    const Span rows = visibleRows();
    for (int r = rows.first; r <= rows.last; ++r) {
        const bool lit = rowLit(r);
        p.setFont(lit ? m_headerBoldFont : m_headerFont);
        p.setPen(lit ? ink.accent : ink.secondary);
        p.drawText(rowHeaderRect(r), Qt::AlignCenter | Qt::TextSingleLine, QString::number(r));
    }
    p.restore();

    // The corner where the strips meet: its own square of header colour.
    p.fillRect(QRectF(0, 0, kHeaderW, kHeaderH), ink.header);
}

// --- input ----------------------------------------------------------------------------

bool SheetGrid::event(QEvent* event)
{
    // Tab has to be caught here, because QWidget::event would use it to move the focus before
    // keyPressEvent saw it.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Control-Tab leaves the grid, the way out of any widget that
            // keeps Tab for itself; Tab and shift-Tab are the grid's moves.
            if (key->modifiers().testFlag(Qt::ControlModifier)) {
                // Shift-Tab usually arrives as Backtab, but a Tab with shift held counts as
                // backward too.
                const bool forward = key->key() == Qt::Key_Tab && !key->modifiers().testFlag(Qt::ShiftModifier);
                focusNextPrevChild(forward);
                return true;
            }
            // keyPressEvent accepts or ignores on every path, so the flag can be relied on
            // afterwards. A Tab the model turns down goes on to QWidget::event, where it moves the
            // focus as usual.
            keyPressEvent(key);
            if (key->isAccepted())
                return true;
        }
    }
    return QWidget::event(event);
}

void SheetGrid::keyPressEvent(QKeyEvent* event)
{
    const bool menuKey = event->key() == Qt::Key_Menu && !event->isAutoRepeat();
    // The modifiers must match exactly, so Control-Shift-F10 goes to the model like other keys.
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (menuKey || shiftF10) {
        event->accept();
        // On X11 the menu key also arrives as a context-menu request, just
        // before its key press: that one has opened the menu already.
        if (menuKey && std::exchange(m_menuKeyOpened, false))
            return;
        // When the model says the keyboard is elsewhere, the key is still used up but no menu
        // opens.
        if (m_model.field() && m_model.field()->kind == SheetViewModel::Field::grid)
            openKeyboardMenu();
        return;
    }
    const KeyPress press{event->key(), event->modifiers(), event->text(), event->isAutoRepeat()};
    // An ignored key travels on to the parent widget, which lets keys the sheet has no use for
    // reach the rest of the window.
    if (m_model.handleKey(press))
        event->accept();
    else
        event->ignore();
}

void SheetGrid::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Focus can also arrive by a click or by Tab, without the model having asked for it, so the
    // model is told here.
    m_model.setField(SheetViewModel::Field::onGrid());
    // Qt announces the grid itself once this returns; the cell that has the
    // keyboard is announced after it, so a screen reader ends on the cell.
    QMetaObject::invokeMethod(this, [this] { announceSelectedCell(this); }, Qt::QueuedConnection);
}

void SheetGrid::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // A flag left over from an earlier request would swallow the next press of the menu key.
    m_menuKeyOpened = false;
}

void SheetGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A larger widget can leave the offset past the end of the content. The editor is placed again
    // afterwards, because its mask depends on the widget's size even when the offset stays.
    scrollTo(m_offset);
    placeEditor();
}

void SheetGrid::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    abandonPress();
}

void SheetGrid::abandonPress()
{
    // A resize or drag is ended in the model as a release would end it; otherwise the model would
    // stay in that state with no button held.
    if (m_model.resizing())
        m_model.endResize();
    if (m_model.dragging())
        m_model.dragEnded();
    m_press.active = false;
}

void SheetGrid::mousePressEvent(QMouseEvent* event)
{
    // Other buttons are left to the parent; a secondary click's menu comes through
    // contextMenuEvent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPointF point = event->position();
    const Hit hit = m_model.geometry().hitTest(point, m_offset);
    // The start is kept in cell-area coordinates, so it stays on the same cell if the grid scrolls
    // during a drag.
    m_press = {hit, toCellArea(point), event->globalPosition(), true};
    switch (hit.kind) {
    case Hit::columnHandle:
        m_model.beginResize();
        // The distance passed is the total since the press, which is zero here.
        m_model.resizeColumn(columnLetter(hit.column), 0);
        break;
    case Hit::rowHandle:
        m_model.beginResize();
        m_model.resizeRow(hit.row, 0);
        break;
    case Hit::cell:
        if (event->modifiers().testFlag(Qt::MetaModifier)) {
            // A control-click selects the cell unless it is already selected,
            // then opens the cell's menu over the selection.
            m_press.active = false;
            // The press was ended before this because showMenu blocks until the menu closes; a
            // release that still reaches the grid is then ignored instead of counting as a tap.
            m_model.controlTapCell(refText(hit.column, hit.row));
            if (m_cellMenu)
                showMenu(event->globalPosition().toPoint(), m_cellMenu);
        }
        break;
    // Header presses wait for the release, which has to be over the same header.
    default:
        break;
    }
    event->accept();
}

void SheetGrid::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    if (!m_press.active || !(event->buttons() & Qt::LeftButton)) {
        updateCursor(point);
        return;
    }
    // Measured from the press, not from the last move: a press at 300 followed by moves to 310 and
    // 325 gives 10 and then 25.
    const QPointF delta = event->globalPosition() - m_press.startGlobal;
    switch (m_press.hit.kind) {
    case Hit::columnHandle:
        m_model.resizeColumn(columnLetter(m_press.hit.column), delta.x());
        break;
    case Hit::rowHandle:
        m_model.resizeRow(m_press.hit.row, delta.y());
        break;
    case Hit::cell: {
        const QPointF location = toCellArea(point);
        // The threshold decides only how a drag begins. Once under way it continues, even when the
        // pointer returns close to where it started.
        if (m_model.dragging() || SheetViewModel::passesDragThreshold(m_press.start, location))
            m_model.dragChanged(m_press.start, location, event->modifiers());
        break;
    }
    default:
        break;
    }
}

void SheetGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_press.active) {
        event->ignore();
        return;
    }
    // Copied so that the press is already over when the model is called; whatever that sets off
    // finds no press active.
    const Press press = m_press;
    m_press.active = false;
    const Hit hit = m_model.geometry().hitTest(event->position(), m_offset);
    switch (press.hit.kind) {
    case Hit::columnHandle:
    case Hit::rowHandle:
        m_model.endResize();
        break;
    case Hit::cell:
        // A press that never became a drag is a tap on the cell first hit, even if the pointer
        // slipped over its edge by less than the threshold.
        if (m_model.dragging())
            m_model.dragEnded();
        else
            m_model.tapCell(refText(press.hit.column, press.hit.row), event->modifiers());
        break;
    case Hit::columnHeader:
        // Pressing one column header and releasing over another selects nothing.
        if (hit.kind == Hit::columnHeader && hit.column == press.hit.column)
            m_model.selectColumn(hit.column, event->modifiers());
        break;
    case Hit::rowHeader:
        if (hit.kind == Hit::rowHeader && hit.row == press.hit.row)
            m_model.selectRow(hit.row, event->modifiers());
        break;
    default:
        break;
    }
    // A resize may have moved the edge away from the pointer, or a drag may have ended over one.
    updateCursor(event->position());
    event->accept();
}

void SheetGrid::updateCursor(QPointF point)
{
    const Hit hit = m_model.geometry().hitTest(point, m_offset);
    if (hit.kind == Hit::columnHandle)
        setCursor(Qt::SizeHorCursor);
    else if (hit.kind == Hit::rowHandle)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
}

void SheetGrid::wheelEvent(QWheelEvent* event)
{
    // Pixel distances are used when the device gives them. Otherwise the angle counts in eighths
    // of a degree: a notch of 120 is 15 degrees and becomes 20 pixels.
    QPointF delta = event->pixelDelta();
    if (delta.isNull())
        delta = QPointF(event->angleDelta()) / 8.0 * (20.0 / 15.0); // one notch, one row
    // Shift turns vertical scrolling sideways, unless the event already carries a horizontal
    // distance.
    if (event->modifiers().testFlag(Qt::ShiftModifier) && delta.x() == 0)
        delta = QPointF(delta.y(), 0);
    // Turning the wheel towards the user gives a negative distance, so subtracting it raises the
    // offset: a notch of -20 moves 20 further down.
    scrollTo(m_offset - delta);
    event->accept();
}

void SheetGrid::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (event->reason() != QContextMenuEvent::Mouse) {
        // Set before the menu opens, since opening it blocks until it is closed.
        m_menuKeyOpened = true;
        openKeyboardMenu();
        return;
    }
    // A secondary click outside the selection selects what it hit first,
    // so the menu acts on what the user is looking at.
    const Hit hit = m_model.geometry().hitTest(event->pos(), m_offset);
    switch (hit.kind) {
    case Hit::cell:
        m_model.secondaryClickCell(refText(hit.column, hit.row));
        // Calling an empty std::function throws, so a menu without a filler is skipped; the
        // selection has changed all the same.
        if (m_cellMenu)
            showMenu(event->globalPos(), m_cellMenu);
        break;
    // The resize handle belongs to its column here, so a secondary click on the edge opens the
    // same menu.
    case Hit::columnHeader:
    case Hit::columnHandle:
        m_model.secondaryClickColumn(hit.column);
        if (m_columnMenu)
            showMenu(event->globalPos(), [this, c = hit.column](QMenu& menu) { m_columnMenu(menu, c); });
        break;
    case Hit::rowHeader:
    case Hit::rowHandle:
        m_model.secondaryClickRow(hit.row);
        if (m_rowMenu)
            showMenu(event->globalPos(), [this, r = hit.row](QMenu& menu) { m_rowMenu(menu, r); });
        break;
    default:
        break;
    }
}

void SheetGrid::openKeyboardMenu()
{
    // The menu opens at the selected cell, kept within the visible cells,
    // with its first item active so the arrows and Return work at once.
    const CellPos anchor = parseRef(m_model.selected());
    // Scrolling comes before cellRect, whose result depends on the offset.
    m_model.scrollIntoView(m_model.selected());
    const QRectF cells(kHeaderW, kHeaderH, width() - kHeaderW, height() - kHeaderH);
    // Even after scrolling, the cell may have no visible part, for instance in a very small
    // widget. The menu then opens at the top left of the cell area.
    QRectF rect = cellRect(anchor.column, anchor.row).intersected(cells);
    if (rect.isEmpty())
        rect = QRectF(cells.topLeft(), QSizeF(1, 1));
    const QPoint at = mapToGlobal(QPointF(rect.left(), rect.bottom()).toPoint());
    // The model chooses which of the three menus fits the selection and, for a header menu, which
    // column or row it concerns.
    const SheetViewModel::MenuTarget target = m_model.keyboardMenuTarget();
    switch (target.kind) {
    case SheetViewModel::MenuTarget::cell:
        if (m_cellMenu)
            showMenu(at, m_cellMenu, true);
        break;
    case SheetViewModel::MenuTarget::column:
        if (m_columnMenu)
            showMenu(at, [this, c = target.index](QMenu& menu) { m_columnMenu(menu, c); }, true);
        break;
    case SheetViewModel::MenuTarget::row:
        if (m_rowMenu)
            showMenu(at, [this, r = target.index](QMenu& menu) { m_rowMenu(menu, r); }, true);
        break;
    }
}

void SheetGrid::showMenu(const QPoint& globalPos, const std::function<void(QMenu&)>& fill, bool firstActive)
{
    // Lives on the stack: exec returns after the menu closes, so the references captured by the
    // timer and the fillers stay valid while it is open.
    QMenu menu(this);
    menu.setAttribute(Qt::WA_WindowPropagation);
    fill(menu);
    if (menu.isEmpty())
        return;
    // Separators and disabled items are passed over, and with nothing enabled no item becomes
    // active. The zero timer fires inside exec's event loop, and having the menu as its context
    // cancels it if the menu goes first.
    if (firstActive) {
        // Once it is on screen: showing a menu resets its active item.
        QTimer::singleShot(0, &menu, [&menu] {
            for (QAction* action : menu.actions()) {
                if (!action->isSeparator() && action->isEnabled()) {
                    menu.setActiveAction(action);
                    break;
                }
            }
        });
    }
    menu.exec(globalPos);
}
