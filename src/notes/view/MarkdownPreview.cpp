/*
 * Shows a note's formatted text as a scrolling column of row widgets that are made only near the
 * view. The text is split into sections; fillWindow parses one unbroken run of them (the window)
 * into m_blocks and m_pieces, and relayout builds, measures and places the rows, with guessed
 * heights standing in for the rest. placeTops turns heights into positions and must run after the
 * pieces change and before m_tops is read by index. A changed text goes through reparse, which
 * takes over the heights, rows and readings that still match. While the view is hidden a change
 * only marks it stale, and catchUp reads the text when it is shown or asked about its contents.
 */
#include "notes/view/MarkdownPreview.h"

#include "notes/FormattedReading.h"
#include "notes/InlineMarkdown.h"
#include "notes/view/NotesViewModel.h"
#include "notes/view/ParagraphSeams.h"
#include "notes/view/PreviewRows.h"
#include "notes/view/RemotePicture.h"
#include "notes/view/SelectableText.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QScrollBar>
#include <QShowEvent>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Free space left and right of the rows, above the first and below the last: relayout takes it
// twice off the viewport's width, placeTops adds it at both ends of the height.
constexpr int kInset = 9;
static_assert(PreviewPieces::kMaxColumns <= MarkdownBlock::kMaxCells, "a table shows no cells its rows do not keep");

// A static made at first use, so one opener serves every preview in the process.
MarkdownPreview::LinkOpener& linkOpener()
{
    static MarkdownPreview::LinkOpener opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return opener;
}

} // namespace

// Takes effect for previews that exist already too, since openLink asks for the opener at each
// link.
void MarkdownPreview::setLinkOpener(LinkOpener opener)
{
    linkOpener() = std::move(opener);
}

MarkdownPreview::MarkdownPreview(NotesViewModel& state, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("notes.preview"));
    setFrameShape(QFrame::NoFrame);
    // The bars are not drawn, but the vertical one still holds the scroll position and range:
    // placeTops sets its range and the layout reads its value.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);

    // A switch to another note comes in the same way as an edit; reparse compares the texts and
    // keeps what they share.
    const NotesStore& store = m_state.store();
    connect(&store, &NotesStore::notesChanged, this, &MarkdownPreview::noteChanged);
    connect(&store, &NotesStore::currentIDChanged, this, &MarkdownPreview::noteChanged);
    // Read at once, though nothing is visible yet: noteChanged puts a change off only after a
    // first parse.
    reparse();
}

void MarkdownPreview::noteChanged()
{
    // Hidden (the panel closed, another tool in front, the editor shown):
    // a long note is read again once, when the view is shown, not at every
    // change nobody sees.
    if (m_hasParsed && !isVisible()) {
        m_stale = true;
        return;
    }
    reparse();
}

// Const so that the const accessors can call it first: they have to answer for the present text
// even when it changed while the view was hidden. The cast is there because reparse rewrites the
// cached parse.
void MarkdownPreview::catchUp() const
{
    if (m_stale)
        const_cast<MarkdownPreview*>(this)->reparse();
}

void MarkdownPreview::showEvent(QShowEvent* event)
{
    catchUp();
    QAbstractScrollArea::showEvent(event);
}

// Defaulted here, where the types held by the unique_ptr members are complete.
MarkdownPreview::~MarkdownPreview() = default;

// Made at the first call, so a note that loads no picture needs no network manager. As a child of
// the view it goes with it.
QNetworkAccessManager& MarkdownPreview::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return *m_network;
}

RemotePictures* MarkdownPreview::pictures()
{
    // The pictures get a function instead of the manager itself, so making them does not make the
    // manager yet.
    if (!m_pictures)
        m_pictures = new RemotePictures([this]() -> QNetworkAccessManager& { return network(); }, this);
    return m_pictures;
}

// Parses the whole note at each call, as m_blocks holds the blocks of the window only; the cost
// grows with the note.
QList<MarkdownBlock> MarkdownPreview::blocks() const
{
    catchUp();
    return MarkdownBlock::parse(m_parsed);
}

int MarkdownPreview::blockCount() const
{
    catchUp();
    // Block indices start at 0 and the last section knows its last one, so nothing is parsed here:
    // a last index of 41 gives 42 blocks.
    return m_sections.empty() ? 0 : m_sections.back().lastBlock() + 1;
}

MarkdownBlock* MarkdownPreview::windowBlock(int block, int firstRow)
{
    return const_cast<MarkdownBlock*>(std::as_const(*this).windowBlock(block, firstRow));
}

// A block's index alone may not name one entry: a table or code block cut at section seams has a
// part in each of its sections, all under one index and told apart by firstRow. The binary search
// relies on m_pieces being in block order. Null when that part is outside the window.
const MarkdownBlock* MarkdownPreview::windowBlock(int block, int firstRow) const
{
    const auto byBlock = [](const Piece& piece, int b) { return piece.block < b; };
    for (auto it = std::lower_bound(m_pieces.begin(), m_pieces.end(), block, byBlock);
         it != m_pieces.end() && it->block == block; ++it) {
        if (m_blocks[it->local].firstRow == firstRow)
            return &m_blocks[it->local];
    }
    return nullptr;
}

// The first section that reaches the block: for a table that runs through sections 3 to 5 this is
// 3. A negative index or one past the last block gives -1.
int MarkdownPreview::sectionOf(int block) const
{
    const auto it = std::lower_bound(m_sections.begin(), m_sections.end(), block,
                                     [](const MarkdownSection& s, int b) { return s.lastBlock() < b; });
    return it == m_sections.end() || block < 0 ? -1 : int(it - m_sections.begin());
}

// m_toggling is set only while toggleCheck runs. When the store's change signal comes back within
// that call, patchToggle reads from it which block was ticked, and dropRow puts off deleting the
// row whose click is still being handled.
void MarkdownPreview::toggle(int block, int line)
{
    m_toggling = block;
    m_state.toggleCheck(line);
    m_toggling = -1;
}

// Returns false before anything is written unless the new text is exactly the old one with this
// item's box flipped; reparse then goes the full way.
bool MarkdownPreview::patchToggle(const QString& text)
{
    // Ticking an item changes one character of its line and nothing else, so
    // the sections stay and only the item's block changes: no need to parse
    // a long note again for it, nor to copy it.
    if (m_toggling < 0 || !m_hasParsed)
        return false;
    MarkdownBlock* block = windowBlock(m_toggling);
    const int s = sectionOf(m_toggling);
    if (!block || s < 0 || block->kind != MarkdownBlock::Kind::check || text.size() != m_parsed.size())
        return false;
    const MarkdownSection& section = m_sections[s];
    const qsizetype at = checkBoxPosition(m_parsed, block->line, section.from, section.firstLine);
    // A blank box has to become x and any other letter a blank, with the text before and after it
    // equal: with the box at 3, "- [ ] milk" may only turn into "- [x] milk".
    if (at < 0 || text[at] != (m_parsed[at] != u' ' ? u' ' : u'x')
        || QStringView(text).first(at) != QStringView(m_parsed).first(at)
        || QStringView(text).sliced(at + 1) != QStringView(m_parsed).sliced(at + 1))
        return false;
    // Parsing one section counts its blocks from 0: block 12 of a section whose first block is 10
    // is entry 2. value() gives a default block if there is no such entry.
    const MarkdownBlock ticked = MarkdownBlock::parse(text, section).value(m_toggling - section.firstBlock);
    // A box in the item's text rather than its marker: its reading changes.
    if (ticked.text != block->text)
        return false;
    m_parsed = text;
    *block = ticked;
    bool hadKeyboard = false;
    // The pieces refer to the block by its place in m_blocks, which was overwritten where it
    // stood, so they stay as they are. Only the rows show the old state and have to be made again.
    for (Piece& piece : m_pieces) {
        if (piece.block == m_toggling && piece.row) {
            hadKeyboard = hadKeyboard || piece.row->hasFocus();
            dropRow(piece.row);
            piece.measured = false;
        }
    }
    relayout();
    // An item ticked from the keyboard keeps it in its new row.
    if (QWidget* row = hadKeyboard ? rowFor(m_toggling) : nullptr)
        row->setFocus(Qt::OtherFocusReason);
    return true;
}

namespace {

// Compares lengths and text, not offsets, as an edit further up moves a section without changing
// it. Whether it is the note's first counts too, because block 0 gets no gap above it.
bool sameSection(const MarkdownSection& a, QStringView aText, const MarkdownSection& b, QStringView bText)
{
    return a.to - a.from == b.to - b.from && a.tableRow == b.tableRow && a.codeLine == b.codeLine
           && a.goesOn == b.goesOn && (a.firstBlock == 0) == (b.firstBlock == 0)
           && aText.sliced(a.from, a.to - a.from) == bText.sliced(b.from, b.to - b.from);
}

} // namespace

void MarkdownPreview::reparse()
{
    // Cleared before the early returns, so catchUp does not come back here for a text already
    // dealt with.
    m_stale = false;
    const QString text = m_state.store().text();
    if (m_hasParsed && text == m_parsed)
        return;
    if (patchToggle(text))
        return;
    m_hasParsed = true;
    std::vector<MarkdownSection> sections = MarkdownBlock::sections(text);

    // Sections whose text did not change keep their height, before and
    // after the change, so the view stays where it was.
    keepHeights();
    // -1 stands for a height not known; sectionHeight then guesses from the section's counts.
    std::vector<int> heights(sections.size(), -1);
    // Counts equal sections from the front, then from the back. With ten sections of which only
    // the fifth changed, same ends at 4 and back at 5. The second loop is bounded by what the
    // first one left, so a section is never counted in both.
    std::size_t same = 0;
    for (; same < sections.size() && same < m_sections.size(); ++same) {
        if (!sameSection(m_sections[same], m_parsed, sections[same], text))
            break;
        heights[same] = m_heights[same];
    }
    std::size_t back = 0;
    for (; back < sections.size() - same && back < m_sections.size() - same; ++back) {
        const std::size_t was = m_sections.size() - 1 - back;
        const std::size_t now = sections.size() - 1 - back;
        if (!sameSection(m_sections[was], m_parsed, sections[now], text))
            break;
        heights[now] = m_heights[was];
    }
    // Sections changed in place (a key typed, a box ticked elsewhere) keep
    // theirs as a guess until they are shown again.
    if (sections.size() == m_sections.size()) {
        // In the example above this covers index 4 alone. With equal counts the sections in the
        // middle are taken as pairs.
        for (std::size_t i = same; i < sections.size() - back; ++i)
            heights[i] = m_heights[i];
    }

    // Rows of blocks that did not change stay (ticking one item rebuilds
    // one row), and so do the readings of long paragraphs.
    m_reuse = std::exchange(m_pieces, {});
    m_reuseBlocks = std::exchange(m_blocks, {});
    for (auto& [block, paragraph] : m_long)
        m_oldLong.push_back(std::move(paragraph));
    m_long.clear();
    // The old blocks and pieces are set aside, so the window has to be empty as well; fillWindow
    // then starts afresh at the scroll position.
    m_windowBegin = m_windowEnd = 0;
    m_sections = std::move(sections);
    m_heights = std::move(heights);
    m_parsed = text;
    // Both caches go by block index, and after the change an index may stand for another block.
    m_columns.clear();
    m_codeDirections.clear();
    // A cell of millions keeps its reading for when its slices are made
    // again: read again, it would show its marks for seconds again.
    m_keptCells.clear();
    for (auto& [key, cell] : std::exchange(m_cells, {})) {
        if (cell->source().size() > FormattedReading::kReadAtOnceUnits)
            m_keptCells.push_back(std::move(cell));
    }
    // Takes over what it can from the rows, paragraphs and cells set aside above, so they may be
    // let go only after it.
    relayout();
    dropKeptCells();
    // makePieces clears the row of each entry it takes over, so a row still set here belongs to
    // nobody.
    for (Piece& piece : m_reuse) {
        if (piece.row)
            dropRow(piece.row);
    }
    m_reuse.clear();
    m_reuseBlocks.clear();
    for (LongParagraph& paragraph : m_oldLong)
        dropLong(paragraph);
    m_oldLong.clear();
}

void MarkdownPreview::dropLong(LongParagraph& paragraph)
{
    // Its reading may be what is calling back right now.
    if (paragraph.seams)
        paragraph.seams.release()->deleteLater();
}

// Finds the paragraph's reading by block index, else takes one set aside by reparse, else starts a
// new one. Those set aside are matched by kind, level and text instead of index, because an edit
// above shifts the indices: paragraph 7 may be paragraph 8 now.
MarkdownPreview::LongParagraph& MarkdownPreview::longParagraph(int block, const MarkdownBlock& paragraph)
{
    LongParagraph& entry = m_long[block];
    if (entry.seams)
        return entry;
    const auto was = std::find_if(m_oldLong.begin(), m_oldLong.end(), [&paragraph](const LongParagraph& old) {
        return old.seams && old.kind == paragraph.kind && old.level == paragraph.level && old.source == paragraph.text;
    });
    if (was != m_oldLong.end()) {
        entry = std::move(*was);
        m_oldLong.erase(was);
    } else {
        // The font function holds a block with just kind and level, not the paragraph with its
        // long text.
        MarkdownBlock look;
        look.kind = paragraph.kind;
        look.level = paragraph.level;
        entry.kind = paragraph.kind;
        entry.level = paragraph.level;
        entry.source = paragraph.text;
        entry.seams = std::make_unique<ParagraphSeams>(
            paragraph.text, [look] { return std::pair(TextRow::textFont(look), previewCodeFont()); });
        // Carries the reading's pointer and not the block index: a later reparse may move the
        // reading to another index, and seamsChanged looks up the present one.
        connect(entry.seams.get(), &ParagraphSeams::piecesChanged, this,
                [this, changed = entry.seams.get()] { seamsChanged(changed); });
    }
    // Before the first layout there is no width; relayout hands it on when it learns one.
    if (m_width > 0)
        entry.seams->setWidth(TextRow::textWidth(paragraph, m_width));
    return entry;
}

// Cuts the section's blocks, which start at `local` in m_blocks, into pieces. A piece takes the
// row and height of an old one when block index, cut and block content all agree. A block whose
// index was shifted by an insertion above therefore gets a new row, though its text is the same.
std::vector<MarkdownPreview::Piece> MarkdownPreview::makePieces(int section, int local, int count)
{
    using Kind = MarkdownBlock::Kind;
    std::vector<Piece> pieces;
    const auto byBlock = [](const Piece& piece, int b) { return piece.block < b; };
    const auto add = [&](Piece piece, bool opens) {
        // Only the piece that opens a block has the gap, so the pieces of a cut block join without
        // a break.
        piece.gapBefore = opens && piece.block > 0 ? 3 : 0;
        // The row of a piece before the text changed, when its block is the same.
        const MarkdownBlock& block = m_blocks[piece.local];
        for (auto was = std::lower_bound(m_reuse.begin(), m_reuse.end(), piece.block, byBlock);
             was != m_reuse.end() && was->block == piece.block; ++was) {
            if (was->text == piece.text && was->table == piece.table && was->height >= 0
                && m_reuseBlocks[was->local] == block) {
                piece.row = was->row;
                piece.height = was->height;
                piece.measured = was->measured;
                // The row changes hands: cleared here, reparse will not drop it, and the height of
                // -1 keeps a second piece from matching this entry.
                was->row = nullptr;
                was->height = -1;
                break;
            }
        }
        pieces.push_back(piece);
    };
    for (int i = 0; i < count; ++i) {
        const MarkdownBlock& block = m_blocks[local + i];
        Piece piece;
        piece.block = m_sections[section].firstBlock + i;
        piece.local = local + i;
        piece.section = section;
        switch (block.kind) {
        case Kind::code:
        case Kind::heading:
        case Kind::bullet:
        case Kind::numbered:
        case Kind::check:
        case Kind::quote:
        case Kind::paragraph: {
            // Short text is one piece from 0 to its end. Text above kWholeUnits takes the cuts its
            // reading has at the moment; they may move later, and then placeLongPieces swaps the
            // pieces.
            QList<PreviewPieces::TextPiece> cuts {{0, block.text.size()}};
            if (block.kind == Kind::code)
                cuts = PreviewPieces::cutCode(block.text);
            else if (block.text.size() > PreviewPieces::kWholeUnits)
                cuts = longParagraph(piece.block, block).seams->pieces();
            for (const PreviewPieces::TextPiece& cut : cuts) {
                piece.text = cut;
                // The part of a code block that goes on in a later section also starts at 0 in its
                // own text, so firstRow has to be 0 too before a gap is given.
                add(piece, cut.from == 0 && block.firstRow == 0);
            }
            break;
        }
        case Kind::table:
            for (const PreviewPieces::TablePiece& cut : PreviewPieces::cutTable(block.rows)) {
                piece.table = cut;
                // A negative part marks whole rows and 0 the first slice of a long row; either may
                // open the table.
                add(piece, cut.firstRow == 0 && cut.part <= 0 && block.firstRow == 0);
            }
            break;
        default: add(piece, true); break;
        }
    }
    return pieces;
}

// Adds one section at the end of the window it adjoins, or starts the window with it. The window
// has to stay one unbroken run, with m_blocks and m_pieces in the order of the note, so callers
// extend it one neighbour at a time.
void MarkdownPreview::showSection(int s)
{
    const MarkdownSection& section = m_sections[s];
    QList<MarkdownBlock> blocks = MarkdownBlock::parse(m_parsed, section);
    // The scan and the parse follow one set of line rules; should they ever
    // part, the view shows what the parse gives rather than index past it.
    while (blocks.size() < section.blocks)
        blocks.append(MarkdownBlock::gap());
    // Exactly the section's count, as hideSection later takes that many blocks out again.
    blocks.resize(section.blocks);
    const bool empty = m_windowBegin == m_windowEnd;
    const bool front = !empty && s < m_windowBegin;
    int local = int(m_blocks.size());
    // The new blocks go in front of the others, so each piece there already has to point further
    // on: with five blocks added, local 2 becomes 7. This comes before makePieces, whose pieces
    // have the right places from the start.
    if (front) {
        local = 0;
        for (Piece& piece : m_pieces)
            piece.local += int(blocks.size());
        blocks.append(std::move(m_blocks));
        m_blocks = std::move(blocks);
    } else {
        m_blocks.append(std::move(blocks));
    }
    std::vector<Piece> pieces = makePieces(s, local, section.blocks);
    m_pieces.insert(front ? m_pieces.begin() : m_pieces.end(), std::make_move_iterator(pieces.begin()),
                    std::make_move_iterator(pieces.end()));
    if (empty) {
        m_windowBegin = s;
        m_windowEnd = s + 1;
    } else if (front) {
        m_windowBegin = s;
    } else {
        m_windowEnd = s + 1;
    }
}

// Adds up the section's pieces, so it has an answer only while the section is in the window; the
// guess for a piece not yet measured is the one placeTops uses.
int MarkdownPreview::shownHeight(int s) const
{
    int height = 0;
    for (const Piece& piece : m_pieces) {
        if (piece.section == s)
            height += piece.gapBefore + (piece.measured ? piece.height : estimate(piece));
    }
    return height;
}

// Has to run while the pieces are still there: once they are gone, m_heights is all that is known
// of how tall these sections were.
void MarkdownPreview::keepHeights()
{
    for (int s = m_windowBegin; s < m_windowEnd; ++s)
        m_heights[s] = shownHeight(s);
}

// Takes the first or last section off the window, which must not be empty, together with its rows
// and blocks. Its height is stored first, so the space it fills stays the same and nothing below
// it moves.
void MarkdownPreview::hideSection(bool first)
{
    const int s = first ? m_windowBegin : m_windowEnd - 1;
    keepHeights();
    const auto begin =
        first ? m_pieces.begin()
              : std::find_if(m_pieces.begin(), m_pieces.end(), [s](const Piece& piece) { return piece.section == s; });
    const auto end =
        first ? std::find_if(m_pieces.begin(), m_pieces.end(), [s](const Piece& piece) { return piece.section != s; })
              : m_pieces.end();
    for (auto it = begin; it != end; ++it) {
        if (it->row)
            dropRow(it->row);
    }
    m_pieces.erase(begin, end);
    const int count = m_sections[s].blocks;
    if (first) {
        // The reverse of adding in front: the pieces left over point `count` blocks too far until
        // they are moved back.
        m_blocks.remove(0, count);
        for (Piece& piece : m_pieces)
            piece.local -= count;
        ++m_windowBegin;
    } else {
        m_blocks.resize(m_blocks.size() - count);
        --m_windowEnd;
    }
    // What only this section's blocks held goes with them.
    const int from = m_windowBegin < m_windowEnd ? m_sections[m_windowBegin].firstBlock : 0;
    // An emptied window gives the range 0 to -1, which holds no block: all long paragraphs and
    // cells go, and `outside` returns before it asks the empty m_blocks for its first entry.
    const int to = m_windowBegin < m_windowEnd ? m_sections[m_windowEnd - 1].lastBlock() : -1;
    for (auto it = m_long.begin(); it != m_long.end();) {
        if (it->first < from || it->first > to) {
            dropLong(it->second);
            it = m_long.erase(it);
        } else {
            ++it;
        }
    }
    // A table going on past the parsed sections keeps only its parsed rows' cells.
    const auto outside = [this, from, to](int block, int row) {
        if (block < from || block > to)
            return true;
        // Cells are keyed by rows counted from the start of the table. If its last parsed part
        // starts at row 40 and holds 25 rows, the cells of row 64 stay and those of row 65 go.
        const MarkdownBlock& first = m_blocks.first();
        const MarkdownBlock& last = m_blocks.last();
        return (block == from && row < first.firstRow) || (block == to && row >= last.firstRow + last.rows.size());
    };
    std::erase_if(m_cells,
                  [&outside](const auto& cell) { return outside(std::get<0>(cell.first), std::get<1>(cell.first)); });
    dropKeptCells();
}

void MarkdownPreview::dropKeptCells()
{
    // Only while the cell is one of the parsed sections'.
    std::erase_if(m_keptCells, [this](const std::unique_ptr<FormattedReading>& cell) {
        const QString& source = cell->source();
        return std::none_of(m_blocks.cbegin(), m_blocks.cend(), [&source](const MarkdownBlock& block) {
            return std::any_of(block.rows.cbegin(), block.rows.cend(), [&source](const QStringList& row) {
                return std::any_of(row.cbegin(), row.cend(),
                                   [&source](const QString& c) { return c.size() == source.size() && c == source; });
            });
        });
    });
}

// Makes the window cover the sections between the heights `from` and `to`. True means something
// was parsed and guesses gave way to pieces, so the caller has to place everything anew and ask
// again, as other sections may now fall into the range.
bool MarkdownPreview::fillWindow(int from, int to)
{
    if (m_sections.empty())
        return false;
    const int count = int(m_sections.size());
    // The last section that starts at or above y: with tops 9, 200 and 500, a y of 350 gives
    // section 1. A y above the first top gives 0, one past the end the last section.
    const auto at = [this, count](int y) {
        const auto next = std::upper_bound(m_sectionTops.begin(), m_sectionTops.begin() + count, y);
        return std::max(0, int(next - m_sectionTops.begin()) - 1);
    };
    const int first = at(from);
    const int last = std::max(first, at(to));
    // A section above the view parsed for the first time turns from its
    // guessed height to its pieces': what is in view stays where it is.
    QScrollBar* bar = verticalScrollBar();
    const int scroll = bar->value();
    int shift = 0;
    const auto show = [&](int s) {
        const int guessed = sectionHeight(s);
        // Only a section that ends at or above the scroll position pushes the view. One guessed at
        // 100 that comes to 140 adds 40 to the shift. m_sectionTops is not touched meanwhile, so
        // each section is judged by the positions that held when the call began.
        const bool above = m_sectionTops[s] + guessed <= scroll;
        showSection(s);
        if (above)
            shift += shownHeight(s) - guessed;
    };
    const auto anchored = [&] {
        if (shift == 0)
            return;
        // Placed first, because setValue stops at the bar's range, which may still be too short.
        // The scroll this sets off asks for a relayout, which returns at once since one is
        // running.
        placeTops();
        bar->setValue(scroll + shift);
    };
    // Sections that overlap or adjoin the window extend it; any hole between means a jump. With
    // sections 10 to 14 parsed, m_windowEnd is 15: a first of 15 adjoins and 16 is a jump.
    if (m_windowBegin == m_windowEnd || last + 1 < m_windowBegin || first > m_windowEnd) {
        // A jump far from what is parsed: start afresh there.
        while (m_windowEnd > m_windowBegin)
            hideSection(false);
        m_windowBegin = m_windowEnd = 0;
        for (int s = first; s <= last; ++s)
            show(s);
        anchored();
        return true;
    }
    bool changed = false;
    while (m_windowBegin > first) {
        show(m_windowBegin - 1);
        changed = true;
    }
    while (m_windowEnd <= last) {
        show(m_windowEnd);
        changed = true;
    }
    anchored();
    return changed;
}

// At a width of 300 a line is taken to hold 50 units, so two blocks with three text lines and 500
// units come to 2 * 3 + (3 + 10) * 15 = 201. The sum runs in 64 bits and is capped at a quarter of
// the int range: added to a top, which placeTops caps at half of it, it still fits an int.
int MarkdownPreview::guessHeight(const MarkdownSection& section) const
{
    // As the pieces' own guesses add up, from what the section holds.
    const qint64 perLine = std::max(1, m_width / 6);
    qint64 height = qint64(section.blocks) * 3 + qint64(section.emptyLines) * 6;
    height += (section.textLines + section.textUnits / perLine) * 15;
    if (section.codeLines > 0)
        height += (section.codeLines + section.codeUnits / perLine) * 13 + (section.codeLines / 100 + 1) * 12;
    if (section.tableRows > 0)
        height += qint64(section.tableRows) * 17 + (section.tableRows / 25 + 1) * 16;
    return int(std::min<qint64>(height, std::numeric_limits<int>::max() / 4));
}

int MarkdownPreview::sectionHeight(int s) const
{
    return m_heights[s] >= 0 ? m_heights[s] : guessHeight(m_sections[s]);
}

int MarkdownPreview::estimate(const Piece& piece) const
{
    // About six points a letter at the panel's widths, until the piece is laid out.
    const int perLine = std::max(1, m_width / 6);
    // The one line added covers the started last line and an empty text: at a width of 300, 120
    // units make three lines, 45 points for a paragraph.
    const auto lines = [perLine](qsizetype units) { return int(units / perLine) + 1; };
    const MarkdownBlock& block = m_blocks[piece.local];
    switch (block.kind) {
    case MarkdownBlock::Kind::gap: return RuleRow::gapHeight(block.level);
    case MarkdownBlock::Kind::divider: return 9;
    case MarkdownBlock::Kind::code: {
        const QStringView text = QStringView(block.text).sliced(piece.text.from, piece.text.to - piece.text.from);
        return int(text.count(u'\n') + lines(text.size())) * 13 + 12;
    }
    case MarkdownBlock::Kind::table:
        // A slice of a long row wraps in a narrow column.
        if (piece.table.part >= 0)
            return lines(PreviewPieces::kCellSliceUnits * 3) * 15 + 12;
        return piece.table.rowCount * 17 + 16;
    case MarkdownBlock::Kind::heading: return 20;
    case MarkdownBlock::Kind::image: return 15;
    default: return lines(piece.text.to - piece.text.from) * 15;
    }
}

// Measured once for each block index and used by all pieces of the table, so that the columns of a
// cut table line up. Kept until the next full reparse.
const QList<double>& MarkdownPreview::tableColumns(const Piece& piece)
{
    auto it = m_columns.find(piece.block);
    if (it != m_columns.end())
        return it->second;
    // A table cut at section seams is measured on its first section and the
    // rows past it holding its longest cells, as if it were whole.
    const MarkdownBlock& block = m_blocks[piece.local];
    // The table lies whole in this section, so its own rows are all there is to measure.
    if (!block.goesOn && block.firstRow == 0)
        return m_columns.emplace(piece.block, TableRow::naturalColumns(block)).first->second;
    const MarkdownSection& first = m_sections[std::max(0, sectionOf(piece.block))];
    MarkdownBlock table = block;
    // This part is not the start of the table, so the first section is parsed again for it. A
    // table that goes on past a section is the last block in it; should the parse give something
    // else, the rows at hand are measured instead.
    if (block.firstRow > 0) {
        const QList<MarkdownBlock> blocks = MarkdownBlock::parse(m_parsed, first);
        if (!blocks.isEmpty() && blocks.last().kind == MarkdownBlock::Kind::table)
            table = blocks.last();
    }
    for (const qsizetype at : first.widestRows)
        table.rows.append(MarkdownBlock::tableRowAt(m_parsed, at));
    return m_columns.emplace(piece.block, TableRow::naturalColumns(table)).first->second;
}

// Makes the widget for one piece as a child of the viewport. It stays hidden until relayout gives
// it its place and shows it.
QWidget* MarkdownPreview::buildRow(const Piece& piece)
{
    const MarkdownBlock& block = m_blocks[piece.local];
    PreviewRow::Context context;
    // The callbacks hold the index and not the piece or block, whose containers change while the
    // row lives. makePieces hands a row on only to the same index, so the number stays right.
    const int index = piece.block;
    // The row, and this call with it, may go while the item is ticked.
    context.toggle = [this, index](int line) { toggle(index, line); };
    context.openLink = [this](const QString& href) { openLink(href); };
    context.pictures = [this] { return pictures(); };

    context.longCell = [this, index, firstRow = block.firstRow](int row, int column) -> const FormattedText& {
        return longCell(index, firstRow, row, column);
    };

    PreviewRow* row = nullptr;
    const auto text = [&]() -> PreviewRow* {
        // Only a paragraph with an entry in m_long is cut; any other is laid out whole from its
        // block.
        const auto seams = m_long.find(piece.block);
        if (seams == m_long.end()) {
            if (block.kind == MarkdownBlock::Kind::check)
                return new CheckRow(block, context, viewport());
            return new TextRow(block, context, viewport());
        }
        const FormattedText& whole = seams->second.seams->text();
        const QList<InlineRun> runs = whole.runs(piece.text.from, piece.text.to);
        // Only the first piece of a check item is a CheckRow; the pieces after it are plain text
        // rows.
        TextRow* row = block.kind == MarkdownBlock::Kind::check && piece.text.from == 0
                           ? new CheckRow(block, runs, context, viewport())
                           : new TextRow(block, runs, piece.text.from == 0, context, viewport());
        // Every piece goes the way of the paragraph's first strong letter,
        // as the paragraph laid out whole would, not of its own first one.
        row->text()->setDirection(whole.text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        return row;
    };
    switch (block.kind) {
    case MarkdownBlock::Kind::check: row = text(); break;
    case MarkdownBlock::Kind::code: {
        auto* code = new CodeRow(block.text.mid(piece.text.from, piece.text.to - piece.text.from),
                                 piece.text.from == 0 && block.firstRow == 0,
                                 piece.text.to >= block.text.size() && !block.goesOn, viewport());
        // A line cut inside goes the way of the whole line in each of its pieces.
        const auto inside = [&block](qsizetype at) {
            // True for a cut between two letters of one line. In "ab\ncd" that holds at 1 but not
            // at 2 or 3, where the cut touches the line feed and each side has its own whole line.
            return at > 0 && at < block.text.size() && block.text[at - 1] != u'\n' && block.text[at] != u'\n';
        };
        const auto goWholeLineWay = [&](int paragraph, qsizetype at) {
            PreviewPieces::ParagraphDirections& lines = m_codeDirections[{index, block.firstRow}];
            code->text()->setDirection(lines.rightToLeftAt(block.text, at) ? Qt::RightToLeft : Qt::LeftToRight, 0,
                                       paragraph);
        };
        if (inside(piece.text.from))
            goWholeLineWay(0, piece.text.from);
        // The cut line is the last paragraph of this row. Its letter is looked up at `to` - 1,
        // since `to` belongs to the next piece.
        if (inside(piece.text.to))
            goWholeLineWay(code->text()->document().blockCount() - 1, piece.text.to - 1);
        row = code;
        break;
    }
    case MarkdownBlock::Kind::table:
        row = new TableRow(block, piece.table, tableColumns(piece), context, viewport());
        break;
    case MarkdownBlock::Kind::image: row = new ImageRow(block, context, viewport()); break;
    case MarkdownBlock::Kind::divider: row = new RuleRow(true, viewport()); break;
    case MarkdownBlock::Kind::gap: row = new RuleRow(false, viewport(), block.level); break;
    default: row = text(); break;
    }
    // eventFilter scrolls such a row into view when it gets the keyboard.
    if (row->focusPolicy() & Qt::TabFocus)
        row->installEventFilter(this);
    // The piece is looked up by its row at the time of the signal, as a reparse may have handed
    // the row to another piece.
    connect(row, &PreviewRow::heightChanged, this, [this, row] {
        for (Piece& piece : m_pieces) {
            if (piece.row == row)
                piece.measured = false;
        }
        relayout();
    });
    return row;
}

// Brings the window, the rows, their heights and the scroll range into line with the present size
// and scroll position. Setting the scroll value in here comes back through scrollContentsBy;
// m_laying turns that inner call away.
void MarkdownPreview::relayout()
{
    if (m_laying)
        return;
    m_laying = true;
    const int width = std::max(1, viewport()->width() - 2 * kInset);
    if (width != m_width) {
        m_width = width;
        // Lines wrap elsewhere at a new width, so no measured height holds any longer. Sections
        // outside the window fall back to guesses through the -1 below.
        for (Piece& piece : m_pieces)
            piece.measured = false;
        // Long paragraphs are cut anew where their lines start at this width.
        std::fill(m_heights.begin(), m_heights.end(), -1);
        for (const auto& [block, paragraph] : m_long) {
            if (const MarkdownBlock* text = windowBlock(block))
                paragraph.seams->setWidth(TextRow::textWidth(*text, width));
            placeLongPieces(block);
        }
    }
    const int viewHeight = viewport()->height();
    // Rows are made one view height beyond each edge but kept up to two, so scrolling to and fro
    // does not make and drop the same ones. With a view of 400 at 1000, rows are made from 600 to
    // 1800 and kept from 200 to 2200.
    const int margin = viewHeight;
    bool built = false;

    // Measured heights move what falls near the view, so up to four rounds of measuring follow
    // each other. Parsing sections or cutting paragraphs gives its round back but has a limit of
    // its own, eight and four, so the loop ends after 16 passes at the latest.
    for (int round = 0, cuts = 0, fills = 0; round < 4; ++round) {
        placeTops();

        const int from = verticalScrollBar()->value() - margin;
        const int to = verticalScrollBar()->value() + viewHeight + margin;
        // The sections there parsed first (their guessed heights may be far
        // off; then again).
        if (fills++ < 8 && fillWindow(from, to)) {
            --round;
            continue;
        }
        // The last entry of m_tops is the end of the last piece and not a top, so the search
        // leaves it out. The piece that `from` falls into is the one before the first that starts
        // later.
        const auto first = std::upper_bound(m_tops.begin(), m_tops.end() - 1, from);
        std::size_t begin = first == m_tops.begin() ? 0 : std::size_t(first - m_tops.begin() - 1);
        // Long paragraphs near the view are cut where their lines start
        // before their rows are made (the pieces may change; then again).
        if (!m_long.empty() && cuts++ < 4 && cutLongNear(begin, to)) {
            --round;
            continue;
        }
        bool changed = false;
        // Pieces above the view laid out now grow or shrink above it: what
        // is in view stays where it is.
        const int scroll = verticalScrollBar()->value();
        int shift = 0;
        for (std::size_t i = begin; i < m_pieces.size() && m_tops[i] <= to; ++i) {
            Piece& piece = m_pieces[i];
            if (!piece.row) {
                piece.row = buildRow(piece);
                built = true;
            }
            if (!piece.measured) {
                const int height = piece.row->heightForWidth(width);
                // The guess is the height placeTops used for this piece, so the difference is how
                // far everything after it moves. A piece at 300 guessed at 45 lies above a scroll
                // position of 400; measured at 60, it shifts the view by 15. If all guesses were
                // right, no further round is needed.
                const int guessed = estimate(piece);
                changed = changed || height != guessed;
                if (m_tops[i] + guessed <= scroll)
                    shift += height - guessed;
                piece.height = height;
                piece.measured = true;
            }
        }
        if (shift != 0) {
            placeTops();
            verticalScrollBar()->setValue(scroll + shift);
        }
        if (!changed)
            break;
    }

    const int scroll = verticalScrollBar()->value();
    const int keepFrom = scroll - 2 * viewHeight;
    const int keepTo = scroll + 3 * viewHeight;
    // Sections far out of view let their blocks and pieces go.
    bool hidden = false;
    // The top of the next section is where the first one ends. One section always stays, so the
    // window is not emptied here. The tops stay true during both loops because hideSection keeps
    // the heights.
    while (m_windowEnd - m_windowBegin > 1 && m_sectionTops[m_windowBegin + 1] < keepFrom) {
        hideSection(true);
        hidden = true;
    }
    while (m_windowEnd - m_windowBegin > 1 && m_sectionTops[m_windowEnd - 1] > keepTo) {
        hideSection(false);
        hidden = true;
    }
    // m_tops goes by the index of the pieces, and the list has just lost some.
    if (hidden)
        placeTops();
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        Piece& piece = m_pieces[i];
        if (!piece.row)
            continue;
        const int top = m_tops[i];
        const int height = piece.measured ? piece.height : estimate(piece);
        // The piece keeps its measured height, so nothing moves when its row goes, and a row made
        // for it again needs no measuring.
        if (top + height < keepFrom || top > keepTo) {
            dropRow(piece.row);
            continue;
        }
        // Tops count from the start of the note, a row's place from the upper edge of the
        // viewport.
        piece.row->setGeometry(kInset, top - scroll, width, height);
        piece.row->show();
    }
    // Rows made as they come near join the window's Tab order at its end:
    // put what takes Tab (check items, text with links) back in reading order.
    if (built) {
        // The chain starts at the preview itself, so Tab goes from it to the first row that takes
        // the keyboard, then down the rows and the children inside them.
        QWidget* previous = this;
        const auto chain = [&previous](QWidget* w) {
            if (!(w->focusPolicy() & Qt::TabFocus))
                return;
            QWidget::setTabOrder(previous, w);
            previous = w;
        };
        for (const Piece& piece : m_pieces) {
            if (!piece.row)
                continue;
            chain(piece.row);
            for (QWidget* child : piece.row->findChildren<QWidget*>())
                chain(child);
        }
    }
    m_laying = false;
}

// Works out the tops of all sections, the tops of the window's pieces and the scroll range from
// the heights known now. Both lists get one entry more than they have items, for the end of the
// last one, so the end of an item can be read as the next top.
void MarkdownPreview::placeTops()
{
    // Pixels add up in 64 bits and stop short of the int range, however
    // many lines the note holds.
    static constexpr qint64 kMost = std::numeric_limits<int>::max() / 2;
    const auto clamped = [](qint64 y) { return int(std::min(y, kMost)); };
    const int count = int(m_sections.size());
    m_sectionTops.resize(count + 1);
    m_tops.resize(m_pieces.size() + 1);
    qint64 y = kInset;
    std::size_t i = 0;
    for (int s = 0; s < count; ++s) {
        m_sectionTops[s] = clamped(y);
        // Outside the window a section counts as one height; inside it the pieces are added up one
        // by one.
        if (s < m_windowBegin || s >= m_windowEnd) {
            y += sectionHeight(s);
            continue;
        }
        for (; i < m_pieces.size() && m_pieces[i].section == s; ++i) {
            const Piece& piece = m_pieces[i];
            y += piece.gapBefore;
            m_tops[i] = clamped(y);
            y += piece.measured ? piece.height : estimate(piece);
        }
        if (s + 1 == m_windowEnd)
            m_tops[m_pieces.size()] = clamped(y);
    }
    m_sectionTops[count] = clamped(y);
    // The loop sets the closing entry at the window's last section, which an empty window does not
    // have.
    if (m_windowBegin == m_windowEnd)
        m_tops[m_pieces.size()] = clamped(y);
    const int viewHeight = viewport()->height();
    // The farthest position shows the end of the note at the lower edge: 1000 of height in a view
    // of 400 scrolls to 600, and a note shorter than the view not at all.
    verticalScrollBar()->setRange(0, std::max(0, clamped(y + kInset) - viewHeight));
    verticalScrollBar()->setPageStep(viewHeight);
}

// Swaps the block's pieces for the present cuts of its reading and hands on the row and height
// where a cut is the same. Both lists ascend, so one walk is enough: old pieces 0-100 and 100-200
// against cuts 0-100, 100-180 and 180-200 keep the first row and drop the second. m_tops no longer
// fits afterwards, so placeTops has to follow.
void MarkdownPreview::placeLongPieces(int block)
{
    const auto byBlock = [](const Piece& piece, int b) { return piece.block < b; };
    const auto begin = std::lower_bound(m_pieces.begin(), m_pieces.end(), block, byBlock);
    auto end = begin;
    while (end != m_pieces.end() && end->block == block)
        ++end;
    if (begin == end)
        return;
    const QList<PreviewPieces::TextPiece> cuts = m_long.at(block).seams->pieces();
    std::vector<Piece> placed;
    placed.reserve(cuts.size());
    auto was = begin;
    for (const PreviewPieces::TextPiece& cut : cuts) {
        Piece piece;
        piece.block = block;
        piece.local = begin->local;
        piece.section = begin->section;
        piece.text = cut;
        piece.gapBefore = cut.from == 0 && block > 0 ? 3 : 0;
        while (was != end && was->text.from < cut.from) {
            if (was->row)
                dropRow(was->row);
            ++was;
        }
        if (was != end && was->text == cut) {
            piece.row = was->row;
            piece.height = was->height;
            piece.measured = was->measured;
            was->row = nullptr;
            ++was;
        }
        placed.push_back(piece);
    }
    for (; was != end; ++was) {
        if (was->row)
            dropRow(was->row);
    }
    const auto at = m_pieces.erase(begin, end);
    m_pieces.insert(at, std::make_move_iterator(placed.begin()), std::make_move_iterator(placed.end()));
}

void MarkdownPreview::seamsChanged(const ParagraphSeams* seams)
{
    // The reading may have moved to another block since it was connected, or have left m_long;
    // then there is nothing to place.
    int block = -1;
    for (const auto& [b, paragraph] : m_long) {
        if (paragraph.seams.get() == seams)
            block = b;
    }
    if (block < 0)
        return;
    // What is at the top of the view stays there, though pieces above it
    // change their lengths.
    QScrollBar* bar = verticalScrollBar();
    auto [anchor, into] = topPiece();
    const std::size_t before = m_pieces.size();
    const int anchorBlock = anchor < m_pieces.size() ? m_pieces[anchor].block : -1;
    const qsizetype anchorFrom = anchor < m_pieces.size() ? m_pieces[anchor].text.from : 0;
    placeLongPieces(block);
    placeTops();
    // A piece past the changed block moves by the difference in number: piece 12 becomes 14 when
    // the block has two pieces more.
    if (anchorBlock > block)
        anchor = anchor + m_pieces.size() - before;
    // In the changed block itself the anchor is the first piece that ends after the old one's
    // start: for an old start of 150 and new pieces 0-120 and 120-240, the second.
    for (std::size_t i = 0; anchorBlock == block && i < m_pieces.size(); ++i) {
        if (m_pieces[i].block == block && m_pieces[i].text.to > anchorFrom) {
            anchor = i;
            break;
        }
    }
    if (anchorBlock >= 0 && anchor < m_pieces.size())
        bar->setValue(m_tops[anchor] + into);
    relayout();
}

// Gathers, for each long paragraph, the stretch from its first to its last piece near the view,
// then has the reading cut there. This takes two steps because placeLongPieces replaces entries of
// m_pieces, which the first loop walks by index. True tells relayout to place everything again.
bool MarkdownPreview::cutLongNear(std::size_t begin, int to)
{
    std::map<int, std::pair<qsizetype, qsizetype>> near;
    for (std::size_t i = begin; i < m_pieces.size() && m_tops[i] <= to; ++i) {
        const Piece& piece = m_pieces[i];
        if (!m_long.count(piece.block))
            continue;
        auto [it, added] = near.try_emplace(piece.block, piece.text.from, piece.text.to);
        it->second.second = piece.text.to;
    }
    bool changed = false;
    for (const auto& [block, range] : near) {
        if (m_long.at(block).seams->cutNear(range.first, range.second)) {
            placeLongPieces(block);
            changed = true;
        }
    }
    return changed;
}

// True once the long paragraphs are cut for the present width and settled, and the long cells are
// read and shown. m_cellsArriving covers the time between a cell's signal and the queued cellRead,
// when the cell is read but its slices are still the old ones.
bool MarkdownPreview::seamsSettled() const
{
    catchUp();
    return std::all_of(m_long.cbegin(), m_long.cend(),
                       [this](const auto& entry) {
                           const MarkdownBlock* block = windowBlock(entry.first);
                           const ParagraphSeams& seams = *entry.second.seams;
                           return (!block || seams.width() == TextRow::textWidth(*block, m_width)) && seams.isSettled();
                       })
           && m_cellsArriving == 0
           && std::all_of(m_cells.cbegin(), m_cells.cend(), [](const auto& cell) { return cell.second->isRead(); });
}

// The piece at the upper edge of the view and how many pixels of it lie above that edge. Tops 9
// and 59 with an end at 109 and a scroll position of 70 give piece 1 and 11; scrolled to 0, the
// number is -9. The count of pieces stands for none.
std::pair<std::size_t, int> MarkdownPreview::topPiece() const
{
    if (m_tops.size() != m_pieces.size() + 1 || m_pieces.empty())
        return {m_pieces.size(), 0};
    const int scroll = verticalScrollBar()->value();
    const auto next = std::upper_bound(m_tops.begin(), m_tops.end() - 1, scroll);
    const std::size_t piece = next == m_tops.begin() ? 0 : std::size_t(next - m_tops.begin() - 1);
    return {piece, scroll - m_tops[piece]};
}

// Gives the one reading that all slices of a cell share, made when first asked for. `row` counts
// within the parsed part of the table, so firstRow is added for the key; otherwise two parts of
// one table would mix up their cells.
const FormattedText& MarkdownPreview::longCell(int block, int firstRow, int row, int column)
{
    std::unique_ptr<FormattedReading>& cell = m_cells[{block, firstRow + row, column}];
    if (cell)
        return cell->text();
    const MarkdownBlock* table = windowBlock(block, firstRow);
    const QString source = table ? table->rows.value(row).value(column) : QString();
    const auto kept = std::find_if(m_keptCells.begin(), m_keptCells.end(),
                                   [&source](const auto& reading) { return reading->source() == source; });
    if (kept != m_keptCells.end()) {
        cell = std::move(*kept);
        m_keptCells.erase(kept);
        // A kept reading is still connected with the block index it had before the change; these
        // connections go before the new ones are made.
        cell->disconnect(this);
    } else {
        cell = std::make_unique<FormattedReading>(source);
    }
    // Queued: what the slices are made again with may let this reading go.
    connect(cell.get(), &FormattedReading::read, this, [this] { ++m_cellsArriving; });
    // The connection above counts up as the signal comes, this one counts down when the queued
    // call runs, so seamsSettled can tell that a change is still waiting.
    connect(
        cell.get(), &FormattedReading::read, this,
        [this, block] {
            --m_cellsArriving;
            cellRead(block);
        },
        Qt::QueuedConnection);
    return cell->text();
}

void MarkdownPreview::cellRead(int block)
{
    // The slices come out as many as before, each at its share of the cell,
    // only shorter, their marks gone: the view stays as far into the slice
    // at its top, in proportion, as it was. (Sections parsed or let go on
    // the way renumber the pieces: the slice is found again each time.)
    const auto [top, into] = topPiece();
    if (top >= m_pieces.size()) {
        relayout();
        return;
    }
    // A copy, since relayout may move or erase the entry while its cut is still needed to find it
    // again.
    const Piece anchor = m_pieces[top];
    const int anchorRow = m_blocks[anchor.local].firstRow;
    const auto find = [&]() -> std::size_t {
        for (std::size_t i = 0; i < m_pieces.size(); ++i) {
            const Piece& piece = m_pieces[i];
            if (piece.block == anchor.block && piece.text == anchor.text && piece.table == anchor.table
                && m_blocks[piece.local].firstRow == anchorRow)
                return i;
        }
        return m_pieces.size();
    };
    // An unmeasured slice has no height to take a share of; the distance is then used in pixels as
    // it is.
    const int was = anchor.measured ? anchor.height : 0;
    // Only slices of long cells show the marks that are gone now; whole rows have a negative part
    // and stay.
    for (Piece& piece : m_pieces) {
        if (piece.block != block || piece.table.part < 0)
            continue;
        if (piece.row)
            dropRow(piece.row);
        piece.measured = false;
    }
    // Again while measuring the slices above it near the view moves it.
    for (int round = 0; round < 8; ++round) {
        placeTops();
        std::size_t at = find();
        if (at >= m_pieces.size())
            break;
        const int y = m_tops[at];
        const int now = m_pieces[at].measured ? m_pieces[at].height : estimate(m_pieces[at]);
        // 50 pixels into a slice that was 200 high become 30 when it is 120 high now. The product
        // is taken in 64 bits.
        verticalScrollBar()->setValue(y + (was > 0 ? int(qint64(into) * now / was) : into));
        relayout();
        at = find();
        // Done once a relayout left the slice's top and height as they were and the height is
        // measured, not guessed.
        if (at >= m_pieces.size() || (m_tops[at] == y && m_pieces[at].measured && m_pieces[at].height == now))
            break;
    }
    relayout();
}

// The row of the block's first piece in the window. Null does not mean there is no such block: its
// section may not be parsed, or the row not made because it is far from the view.
QWidget* MarkdownPreview::rowFor(int block) const
{
    catchUp();
    for (const Piece& piece : m_pieces) {
        if (piece.block == block)
            return piece.row;
    }
    return nullptr;
}

void MarkdownPreview::dropRow(QPointer<QWidget>& row)
{
    // The keyboard stays in the preview when the row it was in goes, so the
    // keys that scroll keep working.
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == row || row->isAncestorOf(focus)))
        setFocus(Qt::OtherFocusReason);
    if (m_toggling < 0) {
        // The pointer clears itself when the widget is deleted, so the piece counts as having no
        // row. Below, where the widget lives on for a while, it has to be cleared by hand.
        delete row.data();
        return;
    }
    // Ticking comes from a row's own click or key: it goes once that is done.
    row->hide();
    row->setParent(nullptr);
    row->deleteLater();
    row = nullptr;
}

QWidget* MarkdownPreview::lastRowFor(int block) const
{
    catchUp();
    for (auto it = m_pieces.crbegin(); it != m_pieces.crend(); ++it) {
        if (it->block == block)
            return it->row;
    }
    return nullptr;
}

int MarkdownPreview::builtRows() const
{
    catchUp();
    return int(std::count_if(m_pieces.cbegin(), m_pieces.cend(), [](const Piece& p) { return bool(p.row); }));
}

bool MarkdownPreview::eventFilter(QObject* watched, QEvent* event)
{
    // During a layout m_tops may not fit m_pieces yet, so focus changes then do not scroll.
    // Otherwise the view moves just far enough to show the row, and the event goes on as usual.
    if (event->type() == QEvent::FocusIn && !m_laying) {
        for (std::size_t i = 0; i < m_pieces.size(); ++i) {
            if (m_pieces[i].row != watched)
                continue;
            const int top = m_tops[i];
            const int bottom = top + m_pieces[i].row->height();
            QScrollBar* bar = verticalScrollBar();
            if (top < bar->value())
                bar->setValue(top - kInset);
            else if (bottom > bar->value() + viewport()->height())
                bar->setValue(bottom + kInset - viewport()->height());
            break;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void MarkdownPreview::scrollToBlock(int block)
{
    catchUp();
    // Its section first, so its pieces are there.
    const int s = sectionOf(block);
    if (s < 0)
        return;
    // Parses the sections around the block; until then its pieces may not exist and only the
    // section's top is known. relayout is called as well because a value that does not change sets
    // off no scrolling.
    verticalScrollBar()->setValue(m_sectionTops[s]);
    relayout();
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        if (m_pieces[i].block == block) {
            // Set twice: the first relayout replaces guesses near the block with measured heights,
            // which can move its top.
            verticalScrollBar()->setValue(m_tops[i]);
            relayout();
            verticalScrollBar()->setValue(m_tops[i]);
            relayout();
            return;
        }
    }
}

void MarkdownPreview::openLink(const QString& href)
{
    // A link that openableLink gives no address for does nothing.
    if (const std::optional<QUrl> url = openableLink(href))
        linkOpener()(*url);
}

void MarkdownPreview::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void MarkdownPreview::scrollContentsBy(int, int)
{
    // The distances are not needed: relayout places the rows from the bar's value and makes those
    // that have come near. Scrolling by key, wheel or setValue reaches the layout through here.
    relayout();
}

void MarkdownPreview::keyPressEvent(QKeyEvent* event)
{
    // Arrows and pages come from the scroll area; Home and End go to the ends.
    QScrollBar* bar = verticalScrollBar();
    if (event->key() == Qt::Key_Home || event->matches(QKeySequence::MoveToStartOfDocument)) {
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        return;
    }
    if (event->key() == Qt::Key_End || event->matches(QKeySequence::MoveToEndOfDocument)) {
        // The rows at the end may turn out taller than guessed: go again.
        for (int round = 0; round < 3 && bar->value() != bar->maximum(); ++round)
            bar->triggerAction(QAbstractSlider::SliderToMaximum);
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool MarkdownPreview::viewportEvent(QEvent* event)
{
    // The rows paint themselves; the viewport draws nothing of its own.
    if (event->type() == QEvent::Paint)
        return true;
    return QAbstractScrollArea::viewportEvent(event);
}
