#include "notes/view/ParagraphSeams.h"

#include "notes/view/SelectableText.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// Pieces worked out at once when a width is set, so the paragraph's start
// shows its true cuts without waiting (a few milliseconds).
constexpr int kAtOnce = 4;
// Widths whose chains are kept, for a panel resized back and forth.
constexpr std::size_t kKeptWidths = 4;
// How often the thread hands on what it found.
constexpr int kBatchMs = 60;

} // namespace

ParagraphSeams::ParagraphSeams(std::shared_ptr<const FormattedText> text, Fonts fonts, QObject* parent)
    : QObject(parent)
    , m_text(std::move(text))
    , m_makeFonts(std::move(fonts))
    , m_fonts(m_makeFonts())
{
}

ParagraphSeams::~ParagraphSeams()
{
    stopWorker();
}

QList<int> ParagraphSeams::lineStarts(const QList<InlineRun>& runs, const QFont& font, const QFont& codeFont, int width)
{
    QTextDocument document;
    SelectableText::fillDocument(document, runs, font, codeFont);
    document.setTextWidth(width);
    // Laid out only when asked for its size.
    document.size();
    QList<int> starts;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; layout && i < layout->lineCount(); ++i)
            starts.append(block.position() + layout->lineAt(i).textStart());
    }
    return starts;
}

qsizetype ParagraphSeams::nextCut(qsizetype from, int width, const std::pair<QFont, QFont>& fonts) const
{
    const QString& shown = m_text->text();
    // A piece that is one line (text of no width) is taken longer once, then
    // as it is.
    for (const qsizetype limit : {PreviewPieces::kTextUnits, 8 * PreviewPieces::kTextUnits}) {
        const qsizetype end = PreviewPieces::pieceEnd(shown, from, limit);
        if (end >= shown.size())
            return shown.size();
        const QList<int> starts = lineStarts(m_text->runs(from, end), fonts.first, fonts.second, width);
        if (starts.size() > 1 && starts.last() > 0)
            return from + starts.last();
        if (limit > PreviewPieces::kTextUnits)
            return end;
    }
    return shown.size();
}

ParagraphSeams::Chain* ParagraphSeams::chainFor(int width)
{
    for (auto& [w, chain] : m_chains) {
        if (w == width)
            return &chain;
    }
    return nullptr;
}

const ParagraphSeams::Chain* ParagraphSeams::chainFor(int width) const
{
    return const_cast<ParagraphSeams*>(this)->chainFor(width);
}

void ParagraphSeams::setWidth(int width)
{
    width = std::max(1, width);
    if (width == m_width)
        return;
    stopWorker();
    m_width = width;
    // The width set last goes to the back; the least recent beyond a few go.
    Chain chain;
    if (Chain* known = chainFor(width))
        chain = std::move(*known);
    std::erase_if(m_chains, [width](const auto& entry) { return entry.first == width; });
    while (!chain.complete && chain.cuts.size() <= kAtOnce) {
        const qsizetype cut = nextCut(chain.cuts.last(), width, m_fonts);
        if (cut >= m_text->text().size())
            chain.complete = true;
        else
            chain.cuts.append(cut);
    }
    m_chains.emplace_back(width, std::move(chain));
    if (m_chains.size() > kKeptWidths)
        m_chains.erase(m_chains.begin());
    startWorker();
}

bool ParagraphSeams::isSettled() const
{
    const Chain* chain = chainFor(m_width);
    return chain && chain->complete;
}

QList<PreviewPieces::TextPiece> ParagraphSeams::pieces() const
{
    const QString& shown = m_text->text();
    const Chain* chain = chainFor(m_width);
    if (!chain)
        return PreviewPieces::cutText(shown);
    QList<PreviewPieces::TextPiece> pieces;
    for (qsizetype i = 0; i + 1 < chain->cuts.size(); ++i)
        pieces.append({chain->cuts[i], chain->cuts[i + 1]});
    qsizetype from = chain->cuts.last();
    if (chain->complete) {
        pieces.append({from, shown.size()});
        return pieces;
    }
    if (!chain->near.isEmpty()) {
        // By the text alone up to the cuts ahead, then those.
        while (from < chain->near.first()) {
            const qsizetype to = std::min(PreviewPieces::pieceEnd(shown, from), chain->near.first());
            pieces.append({from, to});
            from = to;
        }
        for (qsizetype i = 0; i + 1 < chain->near.size(); ++i)
            pieces.append({chain->near[i], chain->near[i + 1]});
        from = chain->near.last();
        if (from >= shown.size())
            return pieces;
    }
    return pieces + PreviewPieces::cutText(shown, from);
}

void ParagraphSeams::trimNear(Chain& chain) const
{
    // Where the chain has come to a cut ahead, the cuts after it are the
    // chain's own; where it passed them without meeting one, they go.
    if (chain.near.isEmpty() || chain.cuts.last() < chain.near.first())
        return;
    const qsizetype at = chain.near.indexOf(chain.cuts.last());
    if (chain.complete || at < 0 || at + 1 >= chain.near.size())
        chain.near.clear();
    else
        chain.near.remove(0, at);
}

bool ParagraphSeams::cutNear(qsizetype from, qsizetype to)
{
    Chain* chain = chainFor(m_width);
    const qsizetype size = m_text->text().size();
    if (!chain || chain->complete || chain->cuts.last() >= to)
        return false;
    trimNear(*chain);
    QList<qsizetype>& near = chain->near;
    const qsizetype end = std::min(to, size);
    if (!near.isEmpty() && near.first() <= std::max(from, chain->cuts.last()) && near.last() >= end)
        return false;
    // The first piece over the range the chain has not reached starts the
    // cuts ahead: the chain's last cut, or a cut by the text alone above the
    // range, out of view.
    qsizetype anchor = chain->cuts.last();
    if (from > anchor) {
        for (const PreviewPieces::TextPiece& piece : pieces()) {
            if (piece.from >= anchor && piece.from <= from)
                anchor = piece.from;
        }
    }
    // (Cut again from above, the lines meet those cut before within a few
    // lines, as greedy wrapping does: what was in view keeps its lines.)
    if (near.isEmpty() || anchor < near.first() || anchor > near.last())
        near = {anchor};
    while (near.last() < end)
        near.append(nextCut(near.last(), m_width, m_fonts));
    trimNear(*chain);
    return true;
}

void ParagraphSeams::stopWorker()
{
    if (!m_worker.joinable())
        return;
    m_stop = true;
    m_worker.join();
    m_stop = false;
}

void ParagraphSeams::startWorker()
{
    const Chain* chain = chainFor(m_width);
    if (!chain || chain->complete)
        return;
    const int width = m_width;
    const qsizetype start = chain->cuts.last();
    // The thread reads only the shared text and fonts of its own; what it
    // finds comes back as events.
    m_worker = std::thread([this, width, start, fonts = m_makeFonts()] {
        const qsizetype size = m_text->text().size();
        qsizetype from = start;
        qsizetype batchFrom = start;
        QList<qsizetype> found;
        QElapsedTimer batch;
        batch.start();
        while (!m_stop) {
            const qsizetype cut = nextCut(from, width, fonts);
            const bool complete = cut >= size;
            if (!complete)
                found.append(cut);
            if (complete || batch.elapsed() >= kBatchMs) {
                QMetaObject::invokeMethod(
                    this, [this, width, batchFrom, found, complete] { merge(width, batchFrom, found, complete); },
                    Qt::QueuedConnection);
                if (!found.isEmpty())
                    batchFrom = found.last();
                found.clear();
                batch.restart();
            }
            if (complete)
                break;
            from = cut;
        }
    });
}

void ParagraphSeams::merge(int width, qsizetype from, const QList<qsizetype>& cuts, bool complete)
{
    Chain* chain = chainFor(width);
    // A batch of a thread stopped since, or for a chain gone, is no use.
    if (!chain || chain->complete || chain->cuts.last() != from)
        return;
    chain->cuts += cuts;
    chain->complete = complete;
    trimNear(*chain);
    if (width == m_width)
        Q_EMIT piecesChanged();
}
