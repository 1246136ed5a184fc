/*
 * Builds and paints the rows of the formatted view: text with its marker, code, tables, pictures,
 * and dividers or gaps. The rows that show text hand its layout to a SelectableText child and
 * paint only the markers, fills, rules and borders around it themselves. heightForWidth answers
 * how tall a row is at a width, and resizeEvent then places the child by the same insets, so a
 * spacing changed in one must change in the other. Long blocks arrive as several rows, and flags
 * for the first and last piece decide which of them draws the marker, rounded corners, insets and
 * header rule. Clicks, keys and assistive actions on a check item all end in TextRow::activate,
 * which passes the block's line to the preview's toggle callback.
 */
#include "notes/view/PreviewRows.h"

#include "notes/InlineMarkdown.h"
#include "notes/view/RemotePicture.h"
#include "notes/view/SelectableText.h"
#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "panel/TabularText.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>

QFont previewFont(double points, QFont::Weight weight)
{
    // Measuring and drawing both take their font from here, so a column width measured in
    // naturalColumns fits the text later laid out in the cell.
    return Fonts::hasRounded() ? Fonts::rounded(points, weight) : Fonts::system(points, weight);
}

QFont previewCodeFont()
{
    return Fonts::monospaced(10);
}

namespace {

// markerWidth and paintEvent both derive the box's side from this, which keeps the text's indent
// in step with the box painted.
constexpr double kCheckPoints = 11.5;

// A check item for assistive technology: a check box named by its text.
class CheckRowAccessible : public QAccessibleWidget
{
public:
    explicit CheckRowAccessible(CheckRow* row)
        : QAccessibleWidget(row, QAccessible::CheckBox)
    {
    }

    // The cast holds because the constructor accepts nothing but a CheckRow.
    CheckRow* row() const { return static_cast<CheckRow*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: return row()->block().text;
        case QAccessible::Value: return row()->block().done ? QStringLiteral("done") : QStringLiteral("not done");
        default: return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = row()->block().done;
        return s;
    }

    QStringList actionNames() const override { return {pressAction(), toggleAction()}; }
    // Press and toggle mean the same here and take the path a click takes; another name is
    // ignored.
    void doAction(const QString& name) override
    {
        if (name == pressAction() || name == toggleAction())
            row()->activate();
    }
};

// Qt offers this factory the class name of an object it needs an interface for; null tells it to
// look elsewhere. The name compared is the one Q_OBJECT records, so renaming the class means
// changing this string too, or check items lose their check box role.
QAccessibleInterface* checkRowFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("CheckRow"))
        return new CheckRowAccessible(static_cast<CheckRow*>(object));
    return nullptr;
}

// Goes clockwise from the left edge, just below the top left corner. Qt counts arc angles
// counterclockwise from three o'clock, so a start of 180 with a sweep of -90 runs from the left
// side up to the top. A side whose flag is off gets radius 0 and keeps square corners, at the
// bottom as well as the top.
QPainterPath roundedTop(const QRectF& r, double radius, bool top, bool bottom)
{
    QPainterPath path;
    const double t = top ? radius : 0;
    const double b = bottom ? radius : 0;
    path.moveTo(r.left(), r.top() + t);
    if (t)
        path.arcTo(QRectF(r.left(), r.top(), 2 * t, 2 * t), 180, -90);
    path.lineTo(r.right() - t, r.top());
    if (t)
        path.arcTo(QRectF(r.right() - 2 * t, r.top(), 2 * t, 2 * t), 90, -90);
    path.lineTo(r.right(), r.bottom() - b);
    if (b)
        path.arcTo(QRectF(r.right() - 2 * b, r.bottom() - 2 * b, 2 * b, 2 * b), 0, -90);
    path.lineTo(r.left() + b, r.bottom());
    if (b)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * b, 2 * b, 2 * b), 270, -90);
    path.closeSubpath();
    return path;
}

} // namespace

// --- TextRow ---------------------------------------------------------------

TextRow::TextRow(const MarkdownBlock& block, const Context& context, QWidget* parent)
    : TextRow(block, renderInlineMarkdown(block.text), true, context, parent)
{
}

QFont TextRow::textFont(const MarkdownBlock& block)
{
    if (block.kind == MarkdownBlock::Kind::heading) {
        // Level 1 gives 15, level 2 gives 12.5, and level 3 or deeper gives 11.5; the clamp keeps
        // the index within the three sizes.
        static constexpr double sizes[] = {15, 12.5, 11.5};
        return previewFont(sizes[std::clamp(block.level, 1, 3) - 1], QFont::Bold);
    }
    return previewFont();
}

// The marker is rounded up before it is taken off, so the text never overlaps it: in a row 200
// wide a marker of 10.4 leaves 189. The result is at least 1 even when the marker is wider than
// the row. Being static, it can be asked before a row exists.
int TextRow::textWidth(const MarkdownBlock& block, int width)
{
    return std::max(1, int(width - std::ceil(markerWidth(block, textFont(block)))));
}

TextRow::TextRow(const MarkdownBlock& block, const QList<InlineRun>& runs, bool first, const Context& context,
                 QWidget* parent)
    : PreviewRow(parent)
    , m_block(block)
    , m_context(context)
    , m_text(new SelectableText(this))
    , m_font(textFont(block))
    , m_first(first)
{
    using Kind = MarkdownBlock::Kind;
    m_text->setRuns(runs, m_font, previewCodeFont());
    if (block.kind == Kind::quote || (block.kind == Kind::check && block.done))
        m_text->setSecondary(true);
    if (block.kind == Kind::check) {
        if (block.done)
            m_text->setStruckThrough(true);
        // Clicks the text widget reports arrive by this signal; those that land on the row itself,
        // such as on its box, arrive through mouseReleaseEvent.
        connect(m_text, &SelectableText::clicked, this, &TextRow::activate);
        setCursor(Qt::PointingHandCursor);
    }
    // An empty std::function would throw when the signal called it, so it is connected only when
    // set.
    if (m_context.openLink)
        connect(m_text, &SelectableText::linkActivated, this, m_context.openLink);
}

// Does nothing for other kinds of block, so mouseReleaseEvent can call it without asking what the
// row is. The row's own copy of the block is not changed here: its tick stays as it was built.
void TextRow::activate()
{
    if (m_block.kind == MarkdownBlock::Kind::check && m_context.toggle)
        m_context.toggle(m_block.line);
}

// Only the first piece of a heading of level 2 or deeper gets the 3 pixels. Height, text placement
// and painting all add this, so they must keep reading it from here.
int TextRow::topSpace() const
{
    return m_first && m_block.kind == MarkdownBlock::Kind::heading && m_block.level > 1 ? 3 : 0;
}

// The width includes the gap after the marker: a quote's 8 is its bar of 2 and 6 of room. It
// measures in the block's text font, the one paintEvent draws bullets and numbers in.
double TextRow::markerWidth(const MarkdownBlock& block, const QFont& font)
{
    const QFontMetricsF metrics(font);
    switch (block.kind) {
    case MarkdownBlock::Kind::bullet: return metrics.horizontalAdvance(QStringLiteral("\u2022")) + 6;
    case MarkdownBlock::Kind::numbered: return TabularText::width(font, block.number + u'.') + 5;
    case MarkdownBlock::Kind::check: return Icons::sideForPointSize(kCheckPoints) + 6;
    case MarkdownBlock::Kind::quote: return 8;
    default: return 0;
    }
}

int TextRow::heightForWidth(int width) const
{
    return topSpace() + m_text->heightForWidth(textWidth(m_block, width));
}

void TextRow::resizeEvent(QResizeEvent*)
{
    const int text = textWidth(m_block, width());
    // The text is set against the right edge and the marker keeps what is left: a quote row 200
    // wide puts its text at x 8, 192 wide. Later pieces reserve the same room though they draw no
    // bullet, number or box, so their lines stay aligned with the first piece.
    m_text->setGeometry(width() - text, topSpace(), text, height() - topSpace());
}

void TextRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = PanelPalette::accent(palette());
    // Bullets and numbers stand on the baseline of the text's first line, not at the middle of the
    // row, so they stay beside that line when the text wraps.
    const double baseline = topSpace() + m_text->firstBaseline();
    // Pieces after the first show only the quote's bar.
    switch (m_first                                      ? m_block.kind
            : m_block.kind == MarkdownBlock::Kind::quote ? m_block.kind
                                                         : MarkdownBlock::Kind::paragraph) {
    case MarkdownBlock::Kind::bullet:
        painter.setFont(m_font);
        painter.setPen(accent);
        painter.drawText(QPointF(0, baseline), QStringLiteral("\u2022"));
        break;
    case MarkdownBlock::Kind::numbered:
        painter.setPen(accent);
        TabularText::draw(painter, m_font, QPointF(0, baseline), m_block.number + u'.');
        break;
    case MarkdownBlock::Kind::check: {
        const double side = Icons::sideForPointSize(kCheckPoints);
        const double lineHeight = m_text->firstLineHeight();
        const QRectF box(0, topSpace() + (lineHeight - side) / 2, side, side);
        if (m_block.done)
            Icons::paint(painter, box, QStringLiteral("checkmark.square.fill"), kCheckPoints, accent);
        else
            Icons::paint(painter, box, QStringLiteral("square"), kCheckPoints, PanelPalette::secondary(palette()));
        if (Kit::showsFocusMark(this))
            Kit::paintFocusMark(painter, box.adjusted(-2, -2, 2, 2), 4, palette());
        break;
    }
    case MarkdownBlock::Kind::quote:
        painter.fillRect(QRectF(0, topSpace(), 2, height() - topSpace()), accent);
        break;
    default: break;
    }
}

void TextRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must still be inside the row, so pressing and then dragging off it cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    PreviewRow::mouseReleaseEvent(event);
}

CheckRow::CheckRow(const MarkdownBlock& block, const Context& context, QWidget* parent)
    : CheckRow(block, renderInlineMarkdown(block.text), context, parent)
{
}

CheckRow::CheckRow(const MarkdownBlock& block, const QList<InlineRun>& runs, const Context& context, QWidget* parent)
    : TextRow(block, runs, true, context, parent)
{
    // A function's static is initialised once, so the factory is installed with the first check
    // row built and not again for each one after it.
    static const bool installed = [] {
        QAccessible::installFactory(checkRowFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setAccessibleName(block.text);
    // The row can be reached with Tab, but a click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
    Kit::trackKeyboardFocus(this);
}

void CheckRow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Returning without the base class leaves the event accepted, so the key does not travel
        // on to the parent as well.
        activate();
        return;
    }
    TextRow::keyPressEvent(event);
}

// --- CodeRow ---------------------------------------------------------------

CodeRow::CodeRow(const QString& lines, bool first, bool last, QWidget* parent)
    : PreviewRow(parent)
    , m_text(new SelectableText(this))
    , m_first(first)
    , m_last(last)
{
    m_text->setPlainText(lines, previewCodeFont());
}

int CodeRow::heightForWidth(int width) const
{
    // The 12 is an inset of 6 on each side, so a row 300 wide lays its code out at 288. Only the
    // block's ends add height: a middle piece adds none, and one that is both first and last adds
    // 12.
    return (m_first ? 6 : 0) + m_text->heightForWidth(std::max(1, width - 12)) + (m_last ? 6 : 0);
}

void CodeRow::resizeEvent(QResizeEvent*)
{
    const int top = m_first ? 6 : 0;
    m_text->setGeometry(6, top, std::max(1, width() - 12), height() - top - (m_last ? 6 : 0));
}

void CodeRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Middle pieces are filled with square corners, so that together the pieces look like one
    // panel.
    painter.fillPath(roundedTop(rect(), 5, m_first, m_last),
                     PanelPalette::withOpacity(PanelPalette::accent(palette()), 0.14));
}

// --- TableRow --------------------------------------------------------------

namespace {

// Rows measured for a table's column widths: enough to size them as the
// first screens show them, and bounded however long the table is.
constexpr int kMeasuredRows = 60;
// The narrowest a column may become when layoutFor shrinks a table to fit.
constexpr double kMinColumn = 24;

// Looks only at row sizes and measures no text, so going through the whole table stays cheap. A
// table without rows has 0 columns, and cells beyond kMaxColumns get no column.
int tableColumns(const MarkdownBlock& block)
{
    qsizetype columns = 0;
    for (int r = 0; r < std::min<qsizetype>(block.rows.size(), kMeasuredRows); ++r)
        columns = std::max(columns, block.rows[r].size());
    // A later row with more cells than the measured ones still shows them.
    for (const QStringList& row : block.rows)
        columns = std::max(columns, row.size());
    return int(std::min<qsizetype>(columns, PreviewPieces::kMaxColumns));
}

// A cell, or its slice `part` (-1 for all of it): a long cell is read as a
// whole and each slice shows its stretch, so a span across a slice's edge
// shows formatted on both sides. A slice goes the way of the whole cell's
// first strong letter (`direction`), not of its own first one.
QList<InlineRun> cellRuns(const MarkdownBlock& block, int part, int row, int column, const PreviewRow::Context& context,
                          std::optional<Qt::LayoutDirection>& direction)
{
    // value() gives an empty string for a row or column that is not there, which is how short rows
    // are padded.
    const QString cell = block.rows.value(row).value(column);
    // When a neighbouring cell is long enough to be sliced, this short one appears in part 0 only;
    // later parts get no runs, or its text would be repeated in each.
    if (part < 0 || cell.size() <= PreviewPieces::kCellSliceUnits)
        return part <= 0 ? renderInlineMarkdown(cell) : QList<InlineRun>();
    const auto slice = [part, &cell, &direction](const FormattedText& whole) {
        direction = whole.text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        const PreviewPieces::TextPiece piece = PreviewPieces::cellSlice(whole.text(), cell.size(), part);
        return whole.runs(piece.from, piece.to);
    };
    // The preview's reading of the cell is used where it offers one, which spares reading the
    // whole cell again for each slice. The temporary in the other case lives until slice returns,
    // and the runs come back by value.
    return context.longCell ? slice(context.longCell(row, column)) : slice(FormattedText(cell));
}

} // namespace

QList<double> TableRow::naturalColumns(const MarkdownBlock& block)
{
    // Measured: the first rows, and in each column the cells with the
    // longest text anywhere in the table, so a long table's later, wider
    // cells fit as well as its first ones.
    constexpr int kLongest = 8;
    QList<double> natural(tableColumns(block), 0);
    const QFont regular = previewFont();
    const QFont bold = previewFont(11.5, QFont::Bold);
    const auto measure = [&](int r, int c) {
        if (c >= block.rows[r].size())
            return;
        const QFontMetricsF metrics(r == 0 ? bold : regular);
        // Only the first slice's length is measured, which bounds the cost of a huge cell.
        const QString cell = block.rows[r][c].left(PreviewPieces::kCellSliceUnits);
        // What counts is the text as shown, without its markdown marks, so a bold word does not
        // widen the column by its asterisks.
        natural[c] = std::max(natural[c], std::ceil(metrics.horizontalAdvance(plainText(renderInlineMarkdown(cell)))));
    };
    for (int r = 0; r < std::min<qsizetype>(block.rows.size(), kMeasuredRows); ++r) {
        for (int c = 0; c < natural.size(); ++c)
            measure(r, c);
    }
    if (block.rows.size() > kMeasuredRows) {
        // Length in characters stands in for width, which would be costly to measure for each
        // cell. In a table of 100 rows the first 60 are measured, and of the other 40 only the 8
        // longest cells in each column.
        std::vector<std::pair<qsizetype, int>> lengths;
        for (int c = 0; c < natural.size(); ++c) {
            lengths.clear();
            for (int r = kMeasuredRows; r < block.rows.size(); ++r)
                lengths.emplace_back(block.rows[r].value(c).size(), r);
            const auto cut = lengths.begin() + std::min<qsizetype>(kLongest, qsizetype(lengths.size()));
            // Puts the longest cells in front in no particular order, without sorting the rest.
            // There is at least one entry, since this runs only past kMeasuredRows, so cut - 1 is
            // a valid position.
            std::nth_element(lengths.begin(), cut - 1, lengths.end(), std::greater<>());
            for (auto it = lengths.begin(); it != cut; ++it)
                measure(it->second, c);
        }
    }
    return natural;
}

TableRow::TableRow(const MarkdownBlock& block, const PreviewPieces::TablePiece& piece, const QList<double>& columns,
                   const Context& context, QWidget* parent)
    : PreviewRow(parent)
    , m_text(new SelectableText(this))
    , m_natural(columns)
    , m_rows(piece.rowCount)
    , m_first(block.firstRow == 0 && piece.firstRow == 0 && piece.part <= 0)
    , m_last(!block.goesOn && piece.firstRow + piece.rowCount >= block.rows.size() && piece.lastPart)
    , m_header(block.firstRow == 0 && piece.firstRow == 0)
{
    const QFont regular = previewFont();
    const QFont bold = previewFont(11.5, QFont::Bold);
    // Boxes are added row by row, so a cell's box is its row times columnCount() plus its column.
    // cellText, cell, layoutFor and resizeEvent all count on this order.
    for (int r = 0; r < m_rows; ++r) {
        const int row = piece.firstRow + r;
        // The header is row 0 of the whole table, not of this block, which may start further down.
        const bool header = block.firstRow + row == 0;
        for (int c = 0; c < columnCount(); ++c) {
            std::optional<Qt::LayoutDirection> direction;
            const QList<InlineRun> runs = cellRuns(block, piece.part, row, c, context, direction);
            const int box = m_text->addBox(runs, header ? bold : regular, previewCodeFont());
            // Set only for a slice of a long cell; other cells are left without an explicit
            // direction.
            if (direction)
                m_text->setDirection(*direction, box);
        }
    }
    // Worked out from the boxes just added, so it must come after them. It covers this piece's
    // cells only, while the natural widths come from the caller.
    m_minimum = QList<double>(columnCount(), 0);
    for (int r = 0; r < m_rows; ++r) {
        for (int c = 0; c < columnCount(); ++c)
            m_minimum[c] = std::max(m_minimum[c], std::ceil(m_text->boxWidestWord(r * columnCount() + c)));
    }
    // The rule under the header row goes under its last slice.
    m_header = m_header && piece.lastPart;
    if (context.openLink)
        connect(m_text, &SelectableText::linkActivated, this, context.openLink);
}

// Rows count from the start of this piece, not of the table.
QString TableRow::cellText(int row, int column) const
{
    return m_text->text(row * columnCount() + column);
}

QTextDocument& TableRow::cell(int row, int column) const
{
    return m_text->document(row * columnCount() + column);
}

// Changes nothing in the row, so heightForWidth can try any width; only resizeEvent keeps the
// result.
TableRow::Layout TableRow::layoutFor(int width) const
{
    Layout layout;
    const int columns = columnCount();
    // Takes off 6 on each side and 10 between columns: two columns in a width of 322 share 300.
    const double available = std::max(1.0, width - 12.0 - 10.0 * std::max(0, columns - 1));
    double total = 0;
    layout.columns = m_natural;
    for (int c = 0; c < columns; ++c) {
        layout.columns[c] = std::max(m_natural[c], m_minimum[c]);
        total += layout.columns[c];
    }
    // With 300 to share, columns of 400 and 200 become 200 and 100. Were the widest word of the
    // second 120, it would stay at 120 and the table would run 20 past the edge.
    if (total > available) {
        // Too wide: every column gives up room in proportion, and wraps; a
        // column never gets narrower than a few letters or its widest word,
        // and columns that then pass the right edge are cut off there.
        for (int c = 0; c < columns; ++c)
            layout.columns[c] = std::max({kMinColumn, m_minimum[c], std::floor(layout.columns[c] * available / total)});
    }
    double used = 10.0 * std::max(0, columns - 1);
    for (double w : layout.columns)
        used += w;
    // A table that needs less than the row keeps its own width, and the border and rule follow
    // that, not the widget's width.
    layout.width = std::min(double(width), used + 12);
    double height = top() + (m_last ? 6 : 0);
    for (int r = 0; r < m_rows; ++r) {
        double h = 0;
        double x = 6;
        // Columns that start past the right edge are left out of the height, just as resizeEvent
        // gives them an empty box.
        for (int c = 0; c < columns && x < width; ++c) {
            h = std::max(h, std::ceil(m_text->boxHeight(r * columns + c, layout.columns[c])));
            x += layout.columns[c] + 10;
        }
        layout.rows.append(h);
        height += h + (r > 0 ? 3 : 0);
    }
    // Room for the header rule: 3 above it and 1 for the line. A whole table of two rows, each 16
    // high, comes to 6 + 16 + 4 + 3 + 16 + 6 = 51.
    if (m_header)
        height += 3 + 1;
    layout.height = int(std::ceil(height));
    return layout;
}

int TableRow::heightForWidth(int width) const
{
    return layoutFor(width).height;
}

void TableRow::resizeEvent(QResizeEvent*)
{
    // paintEvent draws from this stored layout, so the rule and border match the boxes placed
    // below.
    m_layout = layoutFor(width());
    m_text->setGeometry(rect());
    const int columns = columnCount();
    double y = top();
    for (int r = 0; r < m_rows; ++r) {
        if (r > 0)
            y += 3;
        double x = 6;
        for (int c = 0; c < columns; ++c) {
            // Columns past the edge keep an empty box: nothing is laid out there.
            const bool shown = x < width();
            m_text->setBoxRect(r * columns + c,
                               shown ? QRectF(x, y, m_layout.columns[c], m_layout.rows[r]) : QRectF(x, y, 0, 0));
            x += m_layout.columns[c] + 10;
        }
        y += m_layout.rows[r];
        // The same 4 that layoutFor adds for the rule; without it the second row would sit on the
        // line.
        if (r == 0 && m_header)
            y += 3 + 1;
    }
}

void TableRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = PanelPalette::primary(palette());
    // The layout has no rows until the first resize.
    if (m_header && !m_layout.rows.isEmpty()) {
        const double ruleY = top() + m_layout.rows.first() + 3;
        painter.fillRect(QRectF(6, ruleY, m_layout.width - 12, 1), PanelPalette::withOpacity(primary, 0.2));
    }
    // The border runs on through the pieces: only the first and last round it off.
    painter.setPen(QPen(PanelPalette::withOpacity(primary, 0.15), 1));
    painter.setBrush(Qt::NoBrush);
    // At an open end the rectangle reaches about 10 beyond the widget, where its rounded corners
    // are clipped away and only the sides show. For a height of 40, a middle piece draws from -10
    // to 49.5, and a whole table from 0.5 to 39.5. The half pixels put the 1 wide line squarely on
    // pixels.
    painter.drawRoundedRect(
        QRectF(0.5, m_first ? 0.5 : -10, m_layout.width - 1, height() - 1 + (m_first ? 0 : 10.5) + (m_last ? 0 : 10)),
        5, 5);
}

// --- ImageRow --------------------------------------------------------------

ImageRow::ImageRow(const MarkdownBlock& block, const Context& context, QWidget* parent)
    : PreviewRow(parent)
    , m_placeholder(new SelectableText(this))
    , m_url(block.url)
{
    const QString label = block.alt.isEmpty() ? QStringLiteral("Picture") : block.alt;
    setAccessibleName(label);
    m_placeholder->setPlainText(label, previewFont());
    m_placeholder->setSecondary(true);
    if (!context.pictures)
        return;
    m_pictures = context.pictures();
    if (!m_pictures)
        return;
    // Matched by the release in the destructor, under the same address.
    m_picture = m_pictures->take(m_url);
    // Runs for a picture that is loaded already as well as for one that arrives later, and again
    // when its image is replaced. The label stays until there is an image. Taking it changes the
    // row's height from the label's to the picture's, so the preview is told to place the rows
    // again.
    const auto take = [this] {
        if (!m_picture || m_picture->state() != RemotePicture::State::loaded)
            return;
        m_image = m_picture->image();
        m_natural = m_picture->naturalSize();
        m_placeholder->hide();
        updateGeometry();
        Q_EMIT heightChanged();
        update();
    };
    connect(m_picture, &RemotePicture::finished, this, take);
    connect(m_picture, &RemotePicture::imageChanged, this, take);
    // Nobody can be listening to heightChanged yet at this point; a picture that is ready now
    // simply counts in the first heightForWidth.
    take();
}

ImageRow::~ImageRow()
{
    // Both are QPointers and turn null if their object is destroyed first, in which case there is
    // nothing to give back.
    if (m_pictures && m_picture)
        m_pictures->release(m_url);
}

int ImageRow::heightForWidth(int width) const
{
    // The check for an empty size also keeps the division below from dividing by zero.
    if (m_image.isNull() || m_natural.isEmpty())
        return m_placeholder->heightForWidth(width);
    // Keeps the picture's proportions at the full row width: 800 by 600 shown 200 wide is 150
    // high.
    return int(std::round(double(width) * m_natural.height() / m_natural.width()));
}

void ImageRow::resizeEvent(QResizeEvent*)
{
    m_placeholder->setGeometry(rect());
    // Told in device pixels, so the image is sharp on dense screens: a width of 200 at a ratio of
    // 1.5 asks for 300.
    if (m_picture)
        m_picture->setShownWidth(int(std::ceil(width() * devicePixelRatioF())));
}

void ImageRow::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 5, 5);
    painter.setClipPath(clip);
    // The image is stretched to the whole row, so its proportions are right only while the row has
    // the height heightForWidth gave.
    painter.drawImage(QRectF(rect()), m_image);
}

// --- RuleRow ---------------------------------------------------------------

RuleRow::RuleRow(bool divider, QWidget* parent, int gaps)
    : PreviewRow(parent)
    , m_divider(divider)
    , m_gaps(std::max(1, gaps))
{
}

void RuleRow::paintEvent(QPaintEvent*)
{
    if (!m_divider)
        return;
    QPainter painter(this);
    // The line sits at 4 in a divider 9 high, leaving 4 above and 4 below. A run of gaps paints
    // nothing and only takes up height.
    painter.fillRect(QRectF(0, 4, width(), 1), PanelPalette::withOpacity(PanelPalette::primary(palette()), 0.2));
}
