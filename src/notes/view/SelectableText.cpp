/*
 * Shows text that can be selected, copied and followed by its links, with one QTextDocument for
 * each box. setRuns and setPlainText fill a single box over the whole widget, while addBox begins
 * a set of boxes that the caller places with setBoxRect. Filling may swap characters for others,
 * unit for unit, so a document position also indexes the written text kept as a property of the
 * document. Mouse and key handlers change m_box, m_anchor, m_position and m_currentLink, which
 * painting and copying read.
 */
#include "notes/view/SelectableText.h"

#include "notes/PreviewPieces.h"
#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "platform/ColourEmoji.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// The text a document was filled from, when some of it is shown plainer:
// copies take that, unit for unit.
constexpr char kWritten[] = "tindelleWritten";

// The colour emoji of a document, laid out as stand-ins (see ColourEmoji):
// the text they were taken from, where they are and the fonts they take.
constexpr char kEmoji[] = "tindelleEmoji";

} // namespace

// `text` joins the shown text of all runs, and each `colour` entry gives its place in it, which is
// also its place in the document. Entries stay in ascending order, as the binary searches here
// need. `fonts` is addressed by the index passed to ColourEmoji::standIns.
struct SelectableTextEmoji {
    QString text;
    QList<ColourEmoji::Colour> colour;
    QList<QFont> fonts;
};
Q_DECLARE_METATYPE(std::shared_ptr<const SelectableTextEmoji>)

namespace {

// The pointer belongs to the document's property: it holds until setEmoji replaces that property
// or the document goes. Null when the document has no colour emoji.
const SelectableTextEmoji* emojiOf(const QTextDocument& document)
{
    const QVariant emoji = document.property(kEmoji);
    if (!emoji.isValid())
        return nullptr;
    return emoji.value<std::shared_ptr<const SelectableTextEmoji>>().get();
}

// Inserts text at the cursor, in `font`, with its overlong clusters shown
// plainer (see PreviewPieces::overlongClusters) and its colour emoji as
// stand-ins noted in `emoji`; whether any were.
bool insertShown(QTextCursor& cursor, const QString& text, const QTextCharFormat& format, const QFont& font,
                 SelectableTextEmoji& emoji)
{
    const PreviewPieces::ClusterCuts found = PreviewPieces::overlongClusters(text);
    QString shown = text;
    // Each joiner (U+200D) in an overlong cluster becomes a non-joiner (U+200C), which breaks the
    // cluster up. One unit replaces one unit, so positions still match the written text.
    for (const auto& [from, to] : found.overlong) {
        for (qsizetype i = from; i < to; ++i) {
            if (shown[i] == QChar(0x200D))
                shown[i] = QChar(0x200C);
        }
    }
    // Runs in the same font share one entry, so the list grows with the number of different fonts,
    // not of runs.
    qsizetype fontIndex = emoji.fonts.indexOf(font);
    if (fontIndex < 0) {
        fontIndex = emoji.fonts.size();
        emoji.fonts.append(font);
    }
    // Italic runs keep their emoji: a font slanted by Qt places them
    // otherwise than its stand-ins.
    const ColourEmoji::StandIns standIns = font.italic()
        ? ColourEmoji::StandIns{shown, {}, {}}
        : ColourEmoji::standIns(shown, font, nullptr, format, int(fontIndex));
    // Positions from standIns count from the start of this run and are moved to count from the
    // start of the document: after 10 units of earlier text, an emoji at 3 is noted at 13.
    const qsizetype offset = emoji.text.size();
    // Added even when the run holds no emoji, since the offsets of later runs depend on it.
    emoji.text += shown;
    for (ColourEmoji::Colour c : standIns.colour) {
        c.at += offset;
        emoji.colour.append(c);
    }
    if (found.isEmpty() && standIns.colour.isEmpty()) {
        cursor.insertText(text, format);
        return false;
    }
    // Neighbouring runs of overlong clusters differ in a property nothing
    // draws, so the layout shapes each on its own; stand-ins come in runs
    // of their own format.
    const qsizetype n = text.size();
    const QList<qsizetype>& cuts = found.cuts;
    qsizetype at = 0;
    qsizetype cut = 0; // cuts at or before `at`
    qsizetype range = 0;
    while (at < n) {
        // Reached exactly at the range's start, because the plain stretch below stops at the next
        // range.
        if (range < standIns.formats.size() && standIns.formats[range].start == at) {
            const QTextLayout::FormatRange& r = standIns.formats[range++];
            const qsizetype end = qsizetype(r.start) + r.length;
            while (at < end) {
                qsizetype to = cut < cuts.size() && cuts[cut] < end ? cuts[cut] : end;
                // Never between a stand-in and its joiners.
                const auto inside = std::lower_bound(
                    standIns.colour.cbegin(), standIns.colour.cend(), to,
                    [](const ColourEmoji::Colour& c, qsizetype at) { return c.at + c.length <= at; });
                if (inside != standIns.colour.cend() && inside->at < to)
                    to = std::min(end, inside->at + inside->length);
                QTextCharFormat part = r.format;
                // The parity of the cut count makes the pieces on either side of a cut differ in
                // format, so the document does not merge them into one fragment.
                part.setProperty(QTextFormat::UserProperty + 1, int(cut % 2));
                cursor.insertText(standIns.text.mid(at, to - at), part);
                at = to;
                while (cut < cuts.size() && cuts[cut] <= at)
                    ++cut;
            }
            continue;
        }
        qsizetype to = range < standIns.formats.size() ? standIns.formats[range].start : n;
        if (cut < cuts.size() && cuts[cut] < to)
            to = cuts[cut];
        QTextCharFormat part = format;
        if (!found.isEmpty())
            part.setProperty(QTextFormat::UserProperty + 1, int(cut % 2));
        cursor.insertText(standIns.text.mid(at, to - at), part);
        at = to;
        while (cut < cuts.size() && cuts[cut] <= at)
            ++cut;
    }
    return true;
}

void setEmoji(QTextDocument& document, SelectableTextEmoji&& emoji)
{
    // A document filled before may still carry emoji of its old text; painting would put them over
    // the new one, so the property is cleared.
    if (emoji.colour.isEmpty()) {
        if (document.property(kEmoji).isValid())
            document.setProperty(kEmoji, QVariant());
        return;
    }
    document.setProperty(kEmoji,
                         QVariant::fromValue(std::shared_ptr<const SelectableTextEmoji>(
                             std::make_shared<SelectableTextEmoji>(std::move(emoji)))));
}

} // namespace

// Starts with one empty box, as layoutFor, firstBaseline and others read the first box without
// checking. Mouse tracking brings move events with no button held, which the link cursor needs.
SelectableText::SelectableText(QWidget* parent)
    : QWidget(parent)
{
    resetBoxes();
    newBox(font());
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Leaves no box at all, so a caller must add one before anything measures or paints. -1 in
// m_anchor means that nothing is selected.
void SelectableText::resetBoxes()
{
    m_boxes.clear();
    m_placed = false;
    m_box = 0;
    m_anchor = m_position = -1;
}

// The document lives on the heap, so a reference to it stays good when the list of boxes grows.
// With no margin, document coordinates start right at the box's corner.
SelectableText::Box& SelectableText::newBox(const QFont& font)
{
    Box box;
    box.document = std::make_unique<QTextDocument>();
    box.document->setDocumentMargin(0);
    box.document->setUndoRedoEnabled(false);
    box.document->setDefaultFont(font);
    m_boxes.push_back(std::move(box));
    return m_boxes.back();
}

// Inserts at the start and does not clear the document, so a document used again must be emptied
// first; otherwise the noted emoji positions would not match.
void SelectableText::fillDocument(QTextDocument& document, const QList<InlineRun>& runs, const QFont& font,
                                  const QFont& codeFont)
{
    document.setDocumentMargin(0);
    document.setUndoRedoEnabled(false);
    document.setDefaultFont(font);
    QTextCursor cursor(&document);
    // One edit: laid out once at the end, not again after every run (a
    // piece dense with marks took ten times as long).
    cursor.beginEditBlock();
    QString written;
    bool plainer = false;
    SelectableTextEmoji emoji;
    for (const InlineRun& run : runs) {
        QTextCharFormat format;
        QFont runFont = run.code ? codeFont : font;
        if (run.code) {
            format.setFont(codeFont);
        } else {
            format.setFontWeight(run.bold ? QFont::Bold : font.weight());
            format.setFontItalic(run.italic);
            runFont.setWeight(run.bold ? QFont::Bold : font.weight());
            runFont.setItalic(run.italic);
        }
        runFont.setStrikeOut(run.strike);
        runFont.setUnderline(run.underline);
        format.setFontStrikeOut(run.strike);
        format.setFontUnderline(run.underline);
        if (!run.link.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(run.link);
        }
        // Line breaks in a run are inserted as they are; a paragraph of the
        // preview never holds a block break.
        plainer = insertShown(cursor, run.text, format, runFont, emoji) || plainer;
        // Keeps the text as it was given, joiners included, for text() and selectedText().
        written += run.text;
    }
    cursor.endEditBlock();
    setEmoji(document, std::move(emoji));
    // Stored only when the shown text differs; a value left from an earlier fill is cleared.
    if (plainer || document.property(kWritten).isValid())
        document.setProperty(kWritten, plainer ? QVariant(written) : QVariant());
}

QString SelectableText::text(int box) const
{
    const QTextDocument& document = *m_boxes.at(box).document;
    if (const QVariant written = document.property(kWritten); written.isValid())
        return written.toString();
    return document.toPlainText();
}

void SelectableText::setRuns(const QList<InlineRun>& runs, const QFont& font, const QFont& codeFont)
{
    resetBoxes();
    fillDocument(*newBox(font).document, runs, font, codeFont);
    colorLinks();
    updateGeometry();
    update();
}

int SelectableText::addBox(const QList<InlineRun>& runs, const QFont& font, const QFont& codeFont)
{
    // The first box placed after single-box use throws the standing box away, so the numbers
    // returned start at 0. setRuns and setPlainText end the set again.
    if (!m_placed) {
        resetBoxes();
        m_placed = true;
    }
    fillDocument(*newBox(font).document, runs, font, codeFont);
    colorLinks();
    update();
    return int(m_boxes.size()) - 1;
}

void SelectableText::setBoxRect(int box, const QRectF& rect)
{
    Box& b = m_boxes.at(box);
    b.rect = rect;
    // Setting a width lays the whole text out, so a box that just moves skips it.
    if (!qFuzzyCompare(b.document->textWidth(), rect.width()))
        b.document->setTextWidth(rect.width());
}

// Leaves the document laid out at `width`. For a placed box nothing else puts it back: measured at
// 200 with a rect 300 wide, it stays wrapped at 200 until setBoxRect is called again.
double SelectableText::boxHeight(int box, double width) const
{
    QTextDocument& document = *m_boxes.at(box).document;
    if (!qFuzzyCompare(document.textWidth(), width))
        document.setTextWidth(width);
    return document.size().height();
}

// Depends on the last layout: a new document has no width set, so this is its longest line
// unwrapped; after setBoxRect or boxHeight it is the widest wrapped line.
double SelectableText::boxIdealWidth(int box) const
{
    return m_boxes.at(box).document->idealWidth();
}

double SelectableText::boxWidestWord(int box) const
{
    QTextDocument& document = *m_boxes.at(box).document;
    const qreal width = document.textWidth();
    QTextOption option = document.defaultTextOption();
    const QTextOption::WrapMode mode = option.wrapMode();
    // Laid out as narrow as can be with words kept whole: every line is
    // one word, and the widest line is the widest word.
    option.setWrapMode(QTextOption::WordWrap);
    document.setDefaultTextOption(option);
    document.setTextWidth(0);
    const double widest = document.idealWidth();
    // The wrap mode and width are put back, so measuring leaves the box as it was. The changes lay
    // the text out anew, which makes this a costly call for long text.
    option.setWrapMode(mode);
    document.setDefaultTextOption(option);
    document.setTextWidth(width);
    return widest;
}

void SelectableText::setPlainText(const QString& text, const QFont& font)
{
    resetBoxes();
    QTextDocument& document = *newBox(font).document;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    SelectableTextEmoji emoji;
    // The document is new, so it has no older written text to clear; text() falls back to the
    // document's own when none is stored.
    if (insertShown(cursor, text, cursor.charFormat(), font, emoji))
        document.setProperty(kWritten, text);
    cursor.endEditBlock();
    setEmoji(document, std::move(emoji));
    updateGeometry();
    update();
}

// A negative `only` means all boxes and a negative `paragraph` all paragraphs; paragraphs count
// from 0 within each box. An `only` past the last box changes nothing.
void SelectableText::setDirection(Qt::LayoutDirection direction, int only, int paragraph)
{
    for (int b = only < 0 ? 0 : only; b < int(m_boxes.size()) && (only < 0 || b == only); ++b) {
        const Box& box = m_boxes[b];
        for (QTextBlock block = box.document->begin(); block.isValid(); block = block.next()) {
            if (block.blockFormat().layoutDirection() == direction
                || (paragraph >= 0 && block.blockNumber() != paragraph))
                continue;
            QTextCursor cursor(block);
            // setBlockFormat replaces the whole format, so it starts from a copy that keeps the
            // block's other settings.
            QTextBlockFormat format = block.blockFormat();
            format.setLayoutDirection(direction);
            cursor.setBlockFormat(format);
        }
    }
    update();
}

void SelectableText::setSecondary(bool secondary)
{
    m_secondary = secondary;
    update();
}

void SelectableText::colorLinks()
{
    // Links show in the accent, which follows the panel's tone. A link split
    // into fragments by its formatting is one link for the keyboard.
    QList<Link> links;
    for (int b = 0; b < int(m_boxes.size()); ++b) {
        QTextDocument& document = *m_boxes[b].document;
        // Marks where this box's links begin, so a link is not joined to one in the box before it.
        const qsizetype first = links.size();
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.charFormat().isAnchor())
                    continue;
                const QString href = fragment.charFormat().anchorHref();
                // Fragments join when they touch and share an address: 4 to 7 and 7 to 12 become
                // one link of length 8. A paragraph break takes up a position, so a link stays
                // within one block, which linkRects relies on.
                if (links.size() > first && links.last().href == href
                    && links.last().position + links.last().length == fragment.position())
                    links.last().length += fragment.length();
                else
                    links.append({b, fragment.position(), fragment.length(), href});
            }
        }
        // Formats are merged after the links are collected, since merging splits and joins the
        // fragments the loop above walks over.
        QTextCharFormat format;
        format.setForeground(PanelPalette::accent(palette()));
        const SelectableTextEmoji* emoji = emojiOf(document);
        QTextCharFormat hidden;
        hidden.setForeground(QBrush(Qt::NoBrush));
        for (qsizetype i = first; i < links.size(); ++i) {
            QTextCursor cursor(&document);
            const qsizetype from = links[i].position;
            const qsizetype to = from + links[i].length;
            cursor.setPosition(int(from));
            cursor.setPosition(int(to), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(format);
            if (!emoji)
                continue;
            // The emoji's stand-ins stay undrawn: the emoji is drawn over them.
            auto it = std::lower_bound(emoji->colour.cbegin(), emoji->colour.cend(), from,
                                       [](const ColourEmoji::Colour& c, qsizetype at) { return c.at + c.length <= at; });
            for (; it != emoji->colour.cend() && it->at < to; ++it) {
                cursor.setPosition(int(it->at));
                cursor.setPosition(int(it->at + it->length), QTextCursor::KeepAnchor);
                cursor.mergeCharFormat(hidden);
            }
        }
    }
    const bool hadLinks = !m_links.isEmpty();
    m_links = links;
    if (m_currentLink >= m_links.size())
        m_currentLink = -1;
    // Acts only when the text gains its first link or loses its last one. With links the widget
    // can be reached by Tab, without them by click alone.
    if (hadLinks != !m_links.isEmpty()) {
        if (!m_links.isEmpty())
            Kit::setAccessibleTraits(this, {.role = QAccessible::Link});
        setFocusPolicy(m_links.isEmpty() ? Qt::ClickFocus : Qt::StrongFocus);
        Kit::trackKeyboardFocus(this);
    }
}

void SelectableText::setCurrentLink(int index)
{
    m_currentLink = index;
    // An index out of range, such as -1, means no link and clears the name and description.
    const Link* link = index >= 0 && index < m_links.size() ? &m_links.at(index) : nullptr;
    if (link) {
        QTextCursor cursor(m_boxes.at(link->box).document.get());
        cursor.setPosition(link->position);
        cursor.setPosition(link->position + link->length, QTextCursor::KeepAnchor);
        setAccessibleName(cursor.selectedText());
        setAccessibleDescription(link->href);
        if (hasFocus()) {
            // Moving between links does not move the widget's own focus, so the event is sent by
            // hand. It follows the new name and description, which a screen reader asks for in
            // answer.
            QAccessibleEvent event(this, QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
        }
    } else if (!accessibleName().isEmpty()) {
        setAccessibleName(QString());
        setAccessibleDescription(QString());
    }
    update();
}

QList<QRectF> SelectableText::linkRects(int index) const
{
    QList<QRectF> rects;
    if (index < 0 || index >= m_links.size())
        return rects;
    // The lines read below must belong to the present width, which may have changed since the last
    // paint.
    layoutFor(width());
    const Link& link = m_links.at(index);
    const Box& box = m_boxes.at(link.box);
    const QTextBlock block = box.document->findBlock(link.position);
    const QTextLayout* layout = block.layout();
    if (!layout)
        return rects;
    const QPointF origin = box.rect.topLeft() + layout->position();
    // Text lines count from the start of their block, so the link's document position is converted
    // first.
    const int from = link.position - block.position();
    const int to = from + link.length;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        // One rectangle for each line the link touches: a link over 5 to 25 on lines of 10 units
        // gives 5 to 10, 10 to 20 and 20 to 25.
        const int start = std::max(from, line.textStart());
        const int end = std::min(to, line.textStart() + line.textLength());
        if (start >= end)
            continue;
        // In right-to-left text the start lies to the right of the end, hence the smaller x and
        // the absolute width.
        const double left = line.cursorToX(start);
        const double right = line.cursorToX(end);
        rects.append(QRectF(origin.x() + std::min(left, right), origin.y() + line.y(), std::abs(right - left),
                            line.height()));
    }
    return rects;
}

// Merged over the whole text, so it overrides the strike of single runs: passing false also
// removes a strike that setRuns gave.
void SelectableText::setStruckThrough(bool struck)
{
    for (Box& box : m_boxes) {
        QTextCursor cursor(box.document.get());
        cursor.select(QTextCursor::Document);
        QTextCharFormat format;
        format.setFontStrikeOut(struck);
        cursor.mergeCharFormat(format);
    }
    update();
}

QString SelectableText::selectedText() const
{
    if (m_anchor < 0 || m_anchor == m_position || m_box >= int(m_boxes.size()))
        return {};
    const QTextDocument& document = *m_boxes[m_box].document;
    if (const QVariant written = document.property(kWritten); written.isValid()) {
        // A selection dragged backwards has its anchor last: anchor 9 and position 4 copy five
        // units from 4.
        const int from = std::min(m_anchor, m_position);
        return written.toString().mid(from, std::max(m_anchor, m_position) - from);
    }
    QTextCursor cursor(m_boxes[m_box].document.get());
    cursor.setPosition(m_anchor);
    cursor.setPosition(m_position, QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    // QTextCursor gives breaks as Unicode separators, which other programs may not show as new
    // lines.
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

void SelectableText::selectAll()
{
    if (m_box >= int(m_boxes.size()))
        m_box = 0;
    m_anchor = 0;
    // characterCount() includes the closing paragraph separator: "abc" counts 4 and its last
    // position is 3. Only the box last pressed is selected, and an empty one ends up with no
    // selection.
    m_position = m_boxes[m_box].document->characterCount() - 1;
    update();
}

void SelectableText::clearSelection()
{
    m_anchor = m_position = -1;
    update();
}

// Brings the single box to the widget's width. Placed boxes have their widths from setBoxRect and
// are left alone.
void SelectableText::layoutFor(int width) const
{
    if (m_placed)
        return;
    QTextDocument& document = *m_boxes.front().document;
    if (!qFuzzyCompare(document.textWidth(), double(width)))
        document.setTextWidth(width);
}

int SelectableText::heightForWidth(int width) const
{
    // Rounded up so the last line is not cut off. The layout stays at this trial width until
    // layoutFor corrects it.
    return int(std::ceil(boxHeight(0, width)));
}

double SelectableText::idealWidth() const
{
    return boxIdealWidth(0);
}

double SelectableText::firstBaseline() const
{
    layoutFor(width());
    const QTextDocument& document = *m_boxes.front().document;
    const QTextBlock block = document.begin();
    // With no line laid out yet, the default font's ascent stands for the baseline.
    if (!block.isValid() || !block.layout() || block.layout()->lineCount() == 0)
        return QFontMetricsF(document.defaultFont()).ascent();
    const QTextLine line = block.layout()->lineAt(0);
    return block.layout()->position().y() + line.y() + line.ascent();
}

double SelectableText::firstLineHeight() const
{
    layoutFor(width());
    const QTextDocument& document = *m_boxes.front().document;
    const QTextBlock block = document.begin();
    if (!block.isValid() || !block.layout() || block.layout()->lineCount() == 0)
        return QFontMetricsF(document.defaultFont()).height();
    return block.layout()->lineAt(0).height();
}

void SelectableText::resizeEvent(QResizeEvent*)
{
    layoutFor(width());
}

void SelectableText::paintEvent(QPaintEvent* event)
{
    layoutFor(width());
    QPainter painter(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The text colour is chosen at each paint and not stored in the document, so setSecondary
    // needs no more than a repaint.
    context.palette.setColor(QPalette::Text,
                             m_secondary ? PanelPalette::secondary(palette()) : PanelPalette::primary(palette()));
    const QRectF dirty = event->rect();
    for (int b = 0; b < int(m_boxes.size()); ++b) {
        const Box& box = m_boxes[b];
        const QRectF area = m_placed ? box.rect : QRectF(rect());
        // The extra pixel also gives a box of no width or height an area, as intersects() reports
        // nothing for an empty rectangle.
        if (m_placed && !dirty.intersects(area.adjusted(0, 0, 1, 1)))
            continue;
        QAbstractTextDocumentLayout::PaintContext boxContext = context;
        // One box at most holds the selection, the one where the mouse went down.
        if (b == m_box && m_anchor >= 0 && m_anchor != m_position) {
            QAbstractTextDocumentLayout::Selection selection;
            selection.cursor = QTextCursor(box.document.get());
            selection.cursor.setPosition(m_anchor);
            selection.cursor.setPosition(m_position, QTextCursor::KeepAnchor);
            QColor back = PanelPalette::accent(palette());
            back.setAlphaF(0.3);
            selection.format.setBackground(back);
            boxContext.selections.append(selection);
        }
        painter.save();
        painter.translate(area.topLeft());
        // The painter has been moved to the box's corner, so the clip is given in the box's own
        // coordinates.
        boxContext.clip = QRectF(QPointF(0, 0), area.size());
        box.document->documentLayout()->draw(&painter, boxContext);
        if (const SelectableTextEmoji* emoji = emojiOf(*box.document)) {
            // What an emoji holds in no colour (a keycap's digit) is drawn in the text's.
            painter.setPen(context.palette.color(QPalette::Text));
            for (QTextBlock block = box.document->begin(); block.isValid(); block = block.next()) {
                const QTextLayout* layout = block.layout();
                // Blocks run from top to bottom, so the first one starting below the clip ends the
                // loop; those above it are skipped.
                if (!layout || layout->position().y() > boxContext.clip.bottom())
                    break;
                if (layout->position().y() + layout->boundingRect().bottom() < boxContext.clip.top())
                    continue;
                // The block's position is passed because the layout counts from its block while
                // the emoji count from the start of the document.
                ColourEmoji::paint(*layout, emoji->text, block.position(), emoji->colour, emoji->fonts, &painter, {},
                                   boxContext.clip);
            }
        }
        painter.restore();
    }
    // Drawn after restore(), since linkRects gives widget coordinates, and on top of every box.
    if (m_currentLink >= 0 && Kit::showsFocusMark(this)) {
        for (const QRectF& rect : linkRects(m_currentLink))
            Kit::paintFocusMark(painter, rect.adjusted(-2, 0, 2, 0), 3, palette());
    }
}

int SelectableText::boxAt(const QPointF& point) const
{
    if (!m_placed)
        return 0;
    // The box under the point, else the nearest one.
    int nearest = 0;
    double best = std::numeric_limits<double>::max();
    for (int b = 0; b < int(m_boxes.size()); ++b) {
        const QRectF& r = m_boxes[b].rect;
        // Zero while the point is between the left and right edges, else the distance to the
        // nearer one. A point 3 to the right and 4 below scores 9 + 16 = 25; squares are enough to
        // compare, and the first box wins a tie.
        const double dx = std::max({r.left() - point.x(), 0.0, point.x() - r.right()});
        const double dy = std::max({r.top() - point.y(), 0.0, point.y() - r.bottom()});
        const double distance = dx * dx + dy * dy;
        if (distance < best) {
            best = distance;
            nearest = b;
        }
    }
    return nearest;
}

int SelectableText::positionAt(int box, const QPointF& point) const
{
    layoutFor(width());
    const Box& b = m_boxes.at(box);
    const QPointF local = m_placed ? point - b.rect.topLeft() : point;
    // A fuzzy hit takes the nearest position, so a drag that leaves the box still extends the
    // selection to its edge.
    const int hit = b.document->documentLayout()->hitTest(local, Qt::FuzzyHit);
    return hit < 0 ? 0 : hit;
}

QString SelectableText::linkAt(const QPointF& point) const
{
    layoutFor(width());
    const Box& b = m_boxes.at(boxAt(point));
    // boxAt also returns a box that is merely near, so a point in the gap between boxes must be
    // ruled out here.
    if (m_placed && !b.rect.contains(point))
        return {};
    return b.document->documentLayout()->anchorAt(m_placed ? point - b.rect.topLeft() : point);
}

void SelectableText::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressPoint = event->position();
    // Kept for the release, which follows a link only when both ends of the click are on the same
    // address.
    m_pressedLink = linkAt(event->position());
    m_box = boxAt(event->position());
    // Anchor and position are equal, which counts as no selection until a drag moves the position.
    m_anchor = m_position = positionAt(m_box, event->position());
    update();
}

void SelectableText::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed) {
        setCursor(linkAt(event->position()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
        return;
    }
    // With a start distance of 10, a move of 4 across and 5 down (9) is still a click. Once
    // dragging, the limit no longer applies, so the selection can shrink back to nothing.
    if (!m_dragging
        && (event->position() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    // m_box stays the box that was pressed, so a selection does not run into another box.
    m_position = positionAt(m_box, event->position());
    update();
}

void SelectableText::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    // The end of a drag keeps the selection and sends no signal, so selecting text inside a link
    // does not open it.
    if (m_dragging) {
        m_dragging = false;
        return;
    }
    clearSelection();
    const QString link = linkAt(event->position());
    if (!link.isEmpty() && link == m_pressedLink)
        Q_EMIT linkActivated(link);
    else
        Q_EMIT clicked();
}

void SelectableText::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_box = boxAt(event->position());
    QTextCursor cursor(m_boxes[m_box].document.get());
    cursor.setPosition(positionAt(m_box, event->position()));
    cursor.select(QTextCursor::WordUnderCursor);
    m_anchor = cursor.anchor();
    m_position = cursor.position();
    // The second release of a double click then finds nothing pressed and leaves the selected word
    // alone. The first click has already sent its own signal.
    m_pressed = false;
    update();
}

void SelectableText::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_currentLink >= 0
        && m_currentLink < m_links.size()) {
        Q_EMIT linkActivated(m_links.at(m_currentLink).href);
        return;
    }
    // Keys not used here go to the base class, which passes them on to the parent.
    QWidget::keyPressEvent(event);
}

void SelectableText::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QStringLiteral("Copy"), this, &SelectableText::copy);
    // The selection survives a right click, as mousePressEvent handles the left button alone and
    // focusOutEvent spares popups.
    copyAction->setEnabled(!selectedText().isEmpty());
    menu.addAction(QStringLiteral("Select All"), this, &SelectableText::selectAll);
    menu.exec(event->globalPos());
}

void SelectableText::copy() const
{
    const QString text = selectedText();
    // An empty selection leaves the clipboard's present content in place.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void SelectableText::focusInEvent(QFocusEvent* event)
{
    // Tab comes to the first link, Shift+Tab to the last.
    if (event->reason() == Qt::TabFocusReason && !m_links.isEmpty())
        setCurrentLink(0);
    else if (event->reason() == Qt::BacktabFocusReason && !m_links.isEmpty())
        setCurrentLink(int(m_links.size()) - 1);
    QWidget::focusInEvent(event);
}

bool SelectableText::focusNextPrevChild(bool next)
{
    // Tab steps through the links before it leaves the text.
    const int step = m_currentLink + (next ? 1 : -1);
    // Without a current link, as after a click, Tab leaves at once. With three links and the last
    // one current, the step to 3 is out of range and focus moves on.
    if (hasFocus() && m_currentLink >= 0 && step >= 0 && step < m_links.size()) {
        setCurrentLink(step);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void SelectableText::focusOutEvent(QFocusEvent* event)
{
    // Switching windows keeps the current link, so its mark is there on return, but the selection
    // is cleared.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        setCurrentLink(-1);
    // A context menu takes the focus for a moment; the selection stays for it.
    if (event->reason() != Qt::PopupFocusReason)
        clearSelection();
    QWidget::focusOutEvent(event);
}

void SelectableText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        // The accent is stored in the documents' formats, unlike the text colour, so links must be
        // coloured again for a new palette.
        colorLinks();
        update();
    }
    QWidget::changeEvent(event);
}
