#include "notes/view/ParagraphSeams.h"

#include "notes/view/SelectableText.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <chrono>

namespace {

// Pieces worked out at once when a width is set, so the paragraph's start
// shows its true cuts without waiting (a few milliseconds).
constexpr int kAtOnce = 4;
// Widths whose chains are kept, for a panel resized back and forth.
constexpr std::size_t kKeptWidths = 4;
// How often the thread hands on what it found: never sooner than this after
// the last batch was taken.
constexpr qint64 kBatchMs = 60;

qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

ParagraphSeams::ParagraphSeams(std::shared_ptr<const FormattedText> text, Fonts fonts, QObject* parent)
    : QObject(parent)
    , m_text(std::move(text))
    , m_makeFonts(std::move(fonts))
    , m_fonts(m_makeFonts())
{
}

ParagraphSeams::ParagraphSeams(const QString& source, Fonts fonts, QObject* parent)
    : ParagraphSeams(std::shared_ptr<const FormattedText>(), std::move(fonts), parent)
{
    m_reading = std::make_unique<FormattedReading>(source);
    m_text = m_reading->shared();
    connect(m_reading.get(), &FormattedReading::read, this, [this] { adopt(m_reading->shared()); });
}

ParagraphSeams::~ParagraphSeams()
{
    m_reading.reset();
    stopWorker();
}

void ParagraphSeams::adopt(std::shared_ptr<const FormattedText> text)
{
    stopWorker();
    m_text = std::move(text);
    // The cuts were those of the text as written: each width's chain starts
    // again, the current one first.
    m_chains.clear();
    const int width = std::exchange(m_width, -1);
    if (width > 0)
        setWidth(width);
    Q_EMIT piecesChanged();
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
    return isRead() && chain && chain->complete;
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
    // By the text alone up to each cut ahead (the last may be the end).
    for (const qsizetype cut : chain->near) {
        while (from < cut) {
            const qsizetype to = std::min(PreviewPieces::pieceEnd(shown, from), cut);
            pieces.append({from, to});
            from = to;
        }
    }
    if (from < shown.size())
        pieces += PreviewPieces::cutText(shown, from);
    return pieces;
}

bool ParagraphSeams::meetNear(Chain& chain, int width) const
{
    QList<qsizetype>& near = chain.near;
    if (near.isEmpty() || chain.cuts.last() < near.first())
        return false;
    // The chain came to the cuts ahead (the first cut by the text alone, out
    // of view). Where one of them starts a line of the chain's own layout,
    // the lines from there on are the whole's, and so are the cuts ahead:
    // the chain takes them, and the rows in view stay as they are.
    const QString& shown = m_text->text();
    for (qsizetype j = 0; j < near.size() && near[j] <= chain.cuts.last() && near[j] < shown.size(); ++j) {
        const auto below = std::lower_bound(chain.cuts.cbegin(), chain.cuts.cend(), near[j]) - 1;
        if (below < chain.cuts.cbegin())
            continue;
        const qsizetype end = PreviewPieces::pieceEnd(shown, *below);
        if (near[j] >= end
            || !lineStarts(m_text->runs(*below, end), m_fonts.first, m_fonts.second, width)
                    .contains(int(near[j] - *below)))
            continue;
        const qsizetype last = chain.cuts.last();
        QList<qsizetype> cuts = chain.cuts.first(below - chain.cuts.cbegin() + 1);
        for (qsizetype i = j; i < near.size() && near[i] < shown.size(); ++i)
            cuts.append(near[i]);
        for (const qsizetype cut : chain.cuts) {
            if (cut > near.last())
                cuts.append(cut);
        }
        chain.complete = chain.complete || near.last() >= shown.size();
        chain.cuts = cuts;
        near.clear();
        return !chain.complete && chain.cuts.last() != last;
    }
    // Passed them all without meeting one: they go.
    if (chain.complete || near.last() <= chain.cuts.last())
        near.clear();
    return false;
}

bool ParagraphSeams::cutNear(qsizetype from, qsizetype to)
{
    Chain* chain = chainFor(m_width);
    const qsizetype size = m_text->text().size();
    if (!chain || chain->complete || chain->cuts.last() >= to)
        return false;
    if (meetNear(*chain, m_width))
        restartWorker();
    if (chain->complete || chain->cuts.last() >= to)
        return true;
    QList<qsizetype>& near = chain->near;
    const qsizetype end = std::min(to, size);
    if (!near.isEmpty() && near.first() <= std::max(from, chain->cuts.last()) && near.last() >= end)
        return false;
    // The cuts ahead start at the chain's last cut, or at a cut by the text
    // alone a piece above the range, well out of view.
    qsizetype anchor = chain->cuts.last();
    if (from > anchor) {
        qsizetype above = anchor;
        for (const PreviewPieces::TextPiece& piece : pieces()) {
            if (piece.from < anchor || piece.from > from)
                continue;
            above = anchor;
            anchor = piece.from;
        }
        anchor = above;
    }
    // (Cut again from above, the lines meet those cut before within a few
    // lines, as greedy wrapping does: what was in view keeps its lines.)
    if (near.isEmpty() || anchor < near.first() || anchor > near.last())
        near = {anchor};
    while (near.last() < end)
        near.append(nextCut(near.last(), m_width, m_fonts));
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

void ParagraphSeams::restartWorker()
{
    stopWorker();
    startWorker();
}

void ParagraphSeams::startWorker()
{
    const Chain* chain = chainFor(m_width);
    // Cuts of the text as written would be of no use once it is read.
    if (!chain || chain->complete || !isRead())
        return;
    const int width = m_width;
    const qsizetype start = chain->cuts.last();
    // The thread reads only the shared text and fonts of its own; what it
    // finds comes back as events.
    m_takenAt = nowMs();
    m_worker = std::thread([this, width, start, fonts = m_makeFonts()] {
        const qsizetype size = m_text->text().size();
        qsizetype from = start;
        qsizetype batchFrom = start;
        QList<qsizetype> found;
        while (!m_stop) {
            const qsizetype cut = nextCut(from, width, fonts);
            const bool complete = cut >= size;
            if (!complete)
                found.append(cut);
            const qsizetype taken = m_takenAt;
            if (complete || (taken >= 0 && nowMs() - taken >= kBatchMs)) {
                // (The last batch goes at once; queued calls keep their order.)
                m_takenAt = -1;
                QMetaObject::invokeMethod(
                    this,
                    [this, width, batchFrom, found, complete] {
                        merge(width, batchFrom, found, complete);
                        m_takenAt = nowMs();
                    },
                    Qt::QueuedConnection);
                if (!found.isEmpty())
                    batchFrom = found.last();
                found.clear();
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
    if (meetNear(*chain, width) && width == m_width)
        restartWorker();
    if (width == m_width)
        Q_EMIT piecesChanged();
}
