#include "notes/view/MarkdownPreview.h"

#include "notes/InlineMarkdown.h"
#include "notes/view/NotesViewModel.h"
#include "notes/view/PreviewRows.h"

#include <QDesktopServices>
#include <QEvent>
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

QStringList codeLines(const QString& text)
{
    return text.split(u'\n');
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
    for (Piece& piece : m_pieces) {
        if (piece.block == m_toggling && piece.row) {
            delete piece.row.data();
            piece.measured = false;
        }
    }
    relayout();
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

    for (int b = 0; b < m_blocks.size(); ++b) {
        const MarkdownBlock& block = m_blocks[b];
        if (block.kind == MarkdownBlock::Kind::code) {
            const int lines = int(block.text.count(u'\n')) + 1;
            for (int first = 0; first < lines; first += CodeRow::kLines) {
                Piece piece;
                piece.block = b;
                piece.firstLine = first;
                piece.lineCount = std::min(CodeRow::kLines, lines - first);
                piece.gapBefore = first == 0 ? 3 : 0;
                m_pieces.push_back(piece);
            }
        } else {
            Piece piece;
            piece.block = b;
            m_pieces.push_back(piece);
        }
    }
    if (!m_pieces.empty())
        m_pieces.front().gapBefore = 0;

    // Rows of blocks that did not change stay (ticking one item rebuilds one row).
    for (std::size_t i = 0; i < old.size() && i < m_pieces.size(); ++i) {
        Piece& now = m_pieces[i];
        Piece& was = old[i];
        if (was.block < previous.size() && now.block == was.block && now.firstLine == was.firstLine
            && now.lineCount == was.lineCount && previous[was.block] == m_blocks[now.block]) {
            now.row = was.row;
            now.height = was.height;
            now.measured = was.measured;
            was.row = nullptr;
        }
    }
    for (Piece& piece : old) {
        if (piece.row)
            delete piece.row.data();
    }
    relayout();
}

int MarkdownPreview::estimate(const Piece& piece) const
{
    const MarkdownBlock& block = m_blocks[piece.block];
    switch (block.kind) {
    case MarkdownBlock::Kind::gap: return 3;
    case MarkdownBlock::Kind::divider: return 9;
    case MarkdownBlock::Kind::code: return piece.lineCount * 13 + 12;
    case MarkdownBlock::Kind::table: return int(block.rows.size()) * 17 + 16;
    case MarkdownBlock::Kind::heading: return 20;
    default: return 15;
    }
}

QWidget* MarkdownPreview::buildRow(const Piece& piece)
{
    const MarkdownBlock& block = m_blocks[piece.block];
    PreviewRow::Context context;
    const int index = piece.block;
    context.toggle = [this, index](int) { toggle(index); };
    context.openLink = [this](const QString& href) { openLink(href); };
    context.network = [this]() -> QNetworkAccessManager& { return network(); };

    PreviewRow* row = nullptr;
    switch (block.kind) {
    case MarkdownBlock::Kind::check: row = new CheckRow(block, context, viewport()); break;
    case MarkdownBlock::Kind::code: {
        const QStringList lines = codeLines(block.text);
        const bool last = piece.firstLine + piece.lineCount >= lines.size();
        row = new CodeRow(lines.mid(piece.firstLine, piece.lineCount).join(u'\n'), piece.firstLine == 0, last,
                          viewport());
        break;
    }
    case MarkdownBlock::Kind::table: row = new TableRow(block, context, viewport()); break;
    case MarkdownBlock::Kind::image: row = new ImageRow(block, context, viewport()); break;
    case MarkdownBlock::Kind::divider: row = new RuleRow(true, viewport()); break;
    case MarkdownBlock::Kind::gap: row = new RuleRow(false, viewport()); break;
    default: row = new TextRow(block, context, viewport()); break;
    }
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
    }
    const int viewHeight = viewport()->height();
    const int margin = viewHeight;

    for (int round = 0; round < 4; ++round) {
        m_tops.resize(m_pieces.size() + 1);
        int y = kInset;
        for (std::size_t i = 0; i < m_pieces.size(); ++i) {
            Piece& piece = m_pieces[i];
            if (i > 0)
                y += piece.gapBefore;
            m_tops[i] = y;
            y += piece.measured ? piece.height : estimate(piece);
        }
        m_tops[m_pieces.size()] = y + kInset;
        const int total = m_tops[m_pieces.size()];
        verticalScrollBar()->setRange(0, std::max(0, total - viewHeight));
        verticalScrollBar()->setPageStep(viewHeight);

        const int from = verticalScrollBar()->value() - margin;
        const int to = verticalScrollBar()->value() + viewHeight + margin;
        const auto first = std::upper_bound(m_tops.begin(), m_tops.end() - 1, from);
        std::size_t begin = first == m_tops.begin() ? 0 : std::size_t(first - m_tops.begin() - 1);
        bool changed = false;
        for (std::size_t i = begin; i < m_pieces.size() && m_tops[i] <= to; ++i) {
            Piece& piece = m_pieces[i];
            if (!piece.row)
                piece.row = buildRow(piece);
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
            delete piece.row.data();
            continue;
        }
        piece.row->setGeometry(kInset, top - scroll, width, height);
        piece.row->show();
    }
    m_laying = false;
}

QWidget* MarkdownPreview::rowFor(int block) const
{
    for (const Piece& piece : m_pieces) {
        if (piece.block == block)
            return piece.row;
    }
    return nullptr;
}

int MarkdownPreview::builtRows() const
{
    return int(std::count_if(m_pieces.cbegin(), m_pieces.cend(), [](const Piece& p) { return bool(p.row); }));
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

bool MarkdownPreview::viewportEvent(QEvent* event)
{
    // The rows paint themselves; the viewport draws nothing of its own.
    if (event->type() == QEvent::Paint)
        return true;
    return QAbstractScrollArea::viewportEvent(event);
}
