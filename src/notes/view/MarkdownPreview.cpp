#include "notes/view/MarkdownPreview.h"

#include "notes/InlineMarkdown.h"
#include "notes/view/NotesViewModel.h"
#include "notes/view/ParagraphSeams.h"
#include "notes/view/PreviewRows.h"
#include "notes/view/RemotePicture.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int kInset = 9;

MarkdownPreview::LinkOpener& linkOpener()
{
    static MarkdownPreview::LinkOpener opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return opener;
}

} // namespace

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
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);

    const NotesStore& store = m_state.store();
    connect(&store, &NotesStore::notesChanged, this, &MarkdownPreview::reparse);
    connect(&store, &NotesStore::currentIDChanged, this, &MarkdownPreview::reparse);
    reparse();
}

MarkdownPreview::~MarkdownPreview() = default;

QNetworkAccessManager& MarkdownPreview::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return *m_network;
}

RemotePictures* MarkdownPreview::pictures()
{
    if (!m_pictures)
        m_pictures = new RemotePictures([this]() -> QNetworkAccessManager& { return network(); }, this);
    return m_pictures;
}

void MarkdownPreview::toggle(int block)
{
    m_toggling = block;
    m_state.toggleCheck(m_blocks[block].line);
    m_toggling = -1;
}

bool MarkdownPreview::patchToggle(const QString& text)
{
    // Ticking an item changes one character of its line and nothing else, so
    // parsing the new text gives the same blocks with that item flipped: no
    // need to parse a long note again for it.
    if (m_toggling < 0 || m_toggling >= m_blocks.size() || !m_hasParsed)
        return false;
    MarkdownBlock& block = m_blocks[m_toggling];
    if (block.kind != MarkdownBlock::Kind::check || toggleCheck(m_parsed, block.line) != text)
        return false;
    block.done = !block.done;
    m_parsed = text;
    bool hadKeyboard = false;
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

void MarkdownPreview::reparse()
{
    const QString text = m_state.store().text();
    if (m_hasParsed && text == m_parsed)
        return;
    if (patchToggle(text))
        return;
    m_hasParsed = true;
    m_parsed = text;
    const QList<MarkdownBlock> previous = std::exchange(m_blocks, MarkdownBlock::parse(text));
    std::vector<Piece> old = std::exchange(m_pieces, {});
    m_pieces.reserve(m_blocks.size());

    m_columns.clear();
    m_cells.clear();
    // A long paragraph whose text and look did not change keeps its reading
    // and its cuts (a key typed elsewhere in the note reads it no more).
    std::map<int, std::unique_ptr<ParagraphSeams>> oldLong = std::exchange(m_long, {});
    const auto sameLook = [](const MarkdownBlock& a, const MarkdownBlock& b) {
        return a.kind == b.kind && a.level == b.level && a.text == b.text;
    };
    const auto longParagraph = [&](int b) -> ParagraphSeams& {
        const MarkdownBlock& block = m_blocks[b];
        std::unique_ptr<ParagraphSeams> seams;
        for (auto it = oldLong.begin(); it != oldLong.end(); ++it) {
            if (it->first < previous.size() && sameLook(previous[it->first], block)) {
                seams = std::move(it->second);
                oldLong.erase(it);
                break;
            }
        }
        if (!seams) {
            MarkdownBlock look;
            look.kind = block.kind;
            look.level = block.level;
            seams = std::make_unique<ParagraphSeams>(
                block.text, [look] { return std::pair(TextRow::textFont(look), previewCodeFont()); });
            connect(seams.get(), &ParagraphSeams::piecesChanged, this,
                    [this, changed = seams.get()] { seamsChanged(changed); });
        }
        if (m_width > 0)
            seams->setWidth(TextRow::textWidth(block, m_width));
        return *(m_long[b] = std::move(seams));
    };
    using Kind = MarkdownBlock::Kind;
    for (int b = 0; b < m_blocks.size(); ++b) {
        const MarkdownBlock& block = m_blocks[b];
        Piece piece;
        piece.block = b;
        switch (block.kind) {
        case Kind::code:
        case Kind::heading:
        case Kind::bullet:
        case Kind::numbered:
        case Kind::check:
        case Kind::quote:
        case Kind::paragraph: {
            QList<PreviewPieces::TextPiece> cuts {{0, block.text.size()}};
            if (block.kind == Kind::code)
                cuts = PreviewPieces::cutCode(block.text);
            else if (block.text.size() > PreviewPieces::kWholeUnits)
                cuts = longParagraph(b).pieces();
            for (const PreviewPieces::TextPiece& cut : cuts) {
                piece.text = cut;
                piece.gapBefore = cut.from == 0 ? 3 : 0;
                m_pieces.push_back(piece);
            }
            break;
        }
        case Kind::table:
            for (const PreviewPieces::TablePiece& cut : PreviewPieces::cutTable(block.rows)) {
                piece.table = cut;
                piece.gapBefore = cut.firstRow == 0 && cut.part <= 0 ? 3 : 0;
                m_pieces.push_back(piece);
            }
            break;
        default: m_pieces.push_back(piece); break;
        }
    }
    if (!m_pieces.empty())
        m_pieces.front().gapBefore = 0;

    // Rows of blocks that did not change stay (ticking one item rebuilds one row).
    for (std::size_t i = 0; i < old.size() && i < m_pieces.size(); ++i) {
        Piece& now = m_pieces[i];
        Piece& was = old[i];
        if (was.block < previous.size() && now.block == was.block && now.text == was.text && now.table == was.table
            && previous[was.block] == m_blocks[now.block]) {
            now.row = was.row;
            now.height = was.height;
            now.measured = was.measured;
            was.row = nullptr;
        }
    }
    for (Piece& piece : old) {
        if (piece.row)
            dropRow(piece.row);
    }
    relayout();
}

int MarkdownPreview::estimate(const Piece& piece) const
{
    // About six points a letter at the panel's widths, until the piece is laid out.
    const int perLine = std::max(1, m_width / 6);
    const auto lines = [perLine](qsizetype units) { return int(units / perLine) + 1; };
    const MarkdownBlock& block = m_blocks[piece.block];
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

const QList<double>& MarkdownPreview::tableColumns(int block)
{
    auto it = m_columns.find(block);
    if (it == m_columns.end())
        it = m_columns.emplace(block, TableRow::naturalColumns(m_blocks[block])).first;
    return it->second;
}

QWidget* MarkdownPreview::buildRow(const Piece& piece)
{
    const MarkdownBlock& block = m_blocks[piece.block];
    PreviewRow::Context context;
    const int index = piece.block;
    context.toggle = [this, index](int) { toggle(index); };
    context.openLink = [this](const QString& href) { openLink(href); };
    context.pictures = [this] { return pictures(); };

    context.longCell = [this, index](int row, int column) -> const FormattedText& {
        return longCell(index, row, column);
    };

    PreviewRow* row = nullptr;
    const auto text = [&]() -> PreviewRow* {
        const auto seams = m_long.find(piece.block);
        if (seams == m_long.end()) {
            if (block.kind == MarkdownBlock::Kind::check)
                return new CheckRow(block, context, viewport());
            return new TextRow(block, context, viewport());
        }
        const QList<InlineRun> runs = seams->second->text().runs(piece.text.from, piece.text.to);
        if (block.kind == MarkdownBlock::Kind::check && piece.text.from == 0)
            return new CheckRow(block, runs, context, viewport());
        return new TextRow(block, runs, piece.text.from == 0, context, viewport());
    };
    switch (block.kind) {
    case MarkdownBlock::Kind::check: row = text(); break;
    case MarkdownBlock::Kind::code:
        row = new CodeRow(block.text.mid(piece.text.from, piece.text.to - piece.text.from), piece.text.from == 0,
                          piece.text.to >= block.text.size(), viewport());
        break;
    case MarkdownBlock::Kind::table:
        row = new TableRow(block, piece.table, tableColumns(piece.block), context, viewport());
        break;
    case MarkdownBlock::Kind::image: row = new ImageRow(block, context, viewport()); break;
    case MarkdownBlock::Kind::divider: row = new RuleRow(true, viewport()); break;
    case MarkdownBlock::Kind::gap: row = new RuleRow(false, viewport(), block.level); break;
    default: row = text(); break;
    }
    if (row->focusPolicy() & Qt::TabFocus)
        row->installEventFilter(this);
    connect(row, &PreviewRow::heightChanged, this, [this, row] {
        for (Piece& piece : m_pieces) {
            if (piece.row == row)
                piece.measured = false;
        }
        relayout();
    });
    return row;
}

void MarkdownPreview::relayout()
{
    if (m_laying)
        return;
    m_laying = true;
    const int width = std::max(1, viewport()->width() - 2 * kInset);
    if (width != m_width) {
        m_width = width;
        for (Piece& piece : m_pieces)
            piece.measured = false;
        // Long paragraphs are cut anew where their lines start at this width.
        for (const auto& [block, seams] : m_long) {
            seams->setWidth(TextRow::textWidth(m_blocks[block], width));
            placeLongPieces(block);
        }
    }
    const int viewHeight = viewport()->height();
    const int margin = viewHeight;
    bool built = false;

    for (int round = 0, cuts = 0; round < 4; ++round) {
        placeTops();

        const int from = verticalScrollBar()->value() - margin;
        const int to = verticalScrollBar()->value() + viewHeight + margin;
        const auto first = std::upper_bound(m_tops.begin(), m_tops.end() - 1, from);
        std::size_t begin = first == m_tops.begin() ? 0 : std::size_t(first - m_tops.begin() - 1);
        // Long paragraphs near the view are cut where their lines start
        // before their rows are made (the pieces may change; then again).
        if (!m_long.empty() && cuts++ < 4 && cutLongNear(begin, to)) {
            --round;
            continue;
        }
        bool changed = false;
        for (std::size_t i = begin; i < m_pieces.size() && m_tops[i] <= to; ++i) {
            Piece& piece = m_pieces[i];
            if (!piece.row) {
                piece.row = buildRow(piece);
                built = true;
            }
            if (!piece.measured) {
                const int height = piece.row->heightForWidth(width);
                changed = changed || height != (piece.measured ? piece.height : estimate(piece));
                piece.height = height;
                piece.measured = true;
            }
        }
        if (!changed)
            break;
    }

    const int scroll = verticalScrollBar()->value();
    const int keepFrom = scroll - 2 * viewHeight;
    const int keepTo = scroll + 3 * viewHeight;
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        Piece& piece = m_pieces[i];
        if (!piece.row)
            continue;
        const int top = m_tops[i];
        const int height = piece.measured ? piece.height : estimate(piece);
        if (top + height < keepFrom || top > keepTo) {
            dropRow(piece.row);
            continue;
        }
        piece.row->setGeometry(kInset, top - scroll, width, height);
        piece.row->show();
    }
    // Rows made as they come near join the window's Tab order at its end:
    // put what takes Tab (check items, text with links) back in reading order.
    if (built) {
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

void MarkdownPreview::placeTops()
{
    m_tops.resize(m_pieces.size() + 1);
    int y = kInset;
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        const Piece& piece = m_pieces[i];
        if (i > 0)
            y += piece.gapBefore;
        m_tops[i] = y;
        y += piece.measured ? piece.height : estimate(piece);
    }
    m_tops[m_pieces.size()] = y + kInset;
    const int viewHeight = viewport()->height();
    verticalScrollBar()->setRange(0, std::max(0, m_tops[m_pieces.size()] - viewHeight));
    verticalScrollBar()->setPageStep(viewHeight);
}

void MarkdownPreview::placeLongPieces(int block)
{
    const auto byBlock = [](const Piece& piece, int b) { return piece.block < b; };
    const auto begin = std::lower_bound(m_pieces.begin(), m_pieces.end(), block, byBlock);
    auto end = begin;
    while (end != m_pieces.end() && end->block == block)
        ++end;
    const QList<PreviewPieces::TextPiece> cuts = m_long.at(block)->pieces();
    std::vector<Piece> placed;
    placed.reserve(cuts.size());
    auto was = begin;
    for (const PreviewPieces::TextPiece& cut : cuts) {
        Piece piece;
        piece.block = block;
        piece.text = cut;
        piece.gapBefore = cut.from == 0 && begin != m_pieces.begin() ? 3 : 0;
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
    int block = -1;
    for (const auto& [b, s] : m_long) {
        if (s.get() == seams)
            block = b;
    }
    if (block < 0)
        return;
    // What is at the top of the view stays there, though pieces above it
    // change their lengths.
    QScrollBar* bar = verticalScrollBar();
    const int scroll = bar->value();
    std::size_t anchor = m_pieces.size();
    int into = 0;
    if (m_tops.size() == m_pieces.size() + 1 && !m_pieces.empty()) {
        const auto next = std::upper_bound(m_tops.begin(), m_tops.end() - 1, scroll);
        anchor = next == m_tops.begin() ? 0 : std::size_t(next - m_tops.begin() - 1);
        into = scroll - m_tops[anchor];
    }
    const std::size_t before = m_pieces.size();
    const int anchorBlock = anchor < m_pieces.size() ? m_pieces[anchor].block : -1;
    const qsizetype anchorFrom = anchor < m_pieces.size() ? m_pieces[anchor].text.from : 0;
    placeLongPieces(block);
    placeTops();
    if (anchorBlock > block)
        anchor = anchor + m_pieces.size() - before;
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
        if (m_long.at(block)->cutNear(range.first, range.second)) {
            placeLongPieces(block);
            changed = true;
        }
    }
    return changed;
}

bool MarkdownPreview::seamsSettled() const
{
    return std::all_of(m_long.cbegin(), m_long.cend(), [this](const auto& entry) {
        return entry.second->width() == TextRow::textWidth(m_blocks[entry.first], m_width) && entry.second->isSettled();
    });
}

const FormattedText& MarkdownPreview::longCell(int block, int row, int column)
{
    std::unique_ptr<FormattedText>& cell = m_cells[{block, row, column}];
    if (!cell)
        cell = std::make_unique<FormattedText>(m_blocks[block].rows.value(row).value(column));
    return *cell;
}

QWidget* MarkdownPreview::rowFor(int block) const
{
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
    delete row.data();
}

QWidget* MarkdownPreview::lastRowFor(int block) const
{
    for (auto it = m_pieces.crbegin(); it != m_pieces.crend(); ++it) {
        if (it->block == block)
            return it->row;
    }
    return nullptr;
}

int MarkdownPreview::builtRows() const
{
    return int(std::count_if(m_pieces.cbegin(), m_pieces.cend(), [](const Piece& p) { return bool(p.row); }));
}

bool MarkdownPreview::eventFilter(QObject* watched, QEvent* event)
{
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
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        if (m_pieces[i].block == block) {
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
    if (isOpenableLink(href))
        linkOpener()(QUrl(href, QUrl::StrictMode));
}

void MarkdownPreview::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void MarkdownPreview::scrollContentsBy(int, int)
{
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
