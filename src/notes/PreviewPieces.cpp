#include "notes/PreviewPieces.h"

#include "notes/NoteText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace PreviewPieces {

namespace {

using NoteText::splitsPair;

// Moves a cut back out of a surrogate pair or an underline tag.
// Moves a cut back out of a surrogate pair.
qsizetype safeCut(QStringView text, qsizetype cut, qsizetype floor)
{
    if (splitsPair(text, cut) && cut - 1 > floor)
        --cut;
    return cut;
}

bool endsParagraph(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator;
}

int longestColumns(const QStringList& row)
{
    return int(std::min<qsizetype>(row.size(), kMaxColumns));
}

} // namespace

ClusterCuts overlongClusters(QStringView text, qsizetype limit, qsizetype run)
{
    ClusterCuts found;
    // Most text has no unit that extends a cluster far: only a long run of
    // units that are not cluster starters needs the boundary finder.
    qsizetype extending = 0;
    bool any = false;
    for (const QChar c : text) {
        const bool starter = c.unicode() < 0x300 || (c.isLetter() && !c.isMark());
        extending = starter ? 0 : extending + 1;
        if (extending >= limit / 2) {
            any = true;
            break;
        }
    }
    if (!any)
        return found;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; start = end, end = finder.toNextBoundary()) {
        if (end - start <= limit)
            continue;
        found.overlong.append({start, end});
        for (qsizetype cut = start + run; cut < end; cut += run) {
            if (splitsPair(text, cut))
                ++cut;
            if (cut < end)
                found.cuts.append(cut);
        }
    }
    return found;
}

qsizetype pieceEnd(QStringView text, qsizetype from, qsizetype limit)
{
    if (text.size() - from <= limit)
        return text.size();
    const qsizetype space = text.sliced(from, limit).lastIndexOf(u' ');
    return space >= limit / 2 ? from + space + 1 : safeCut(text, from + limit, from);
}

QList<TextPiece> cutText(QStringView text, qsizetype from, qsizetype limit)
{
    QList<TextPiece> pieces;
    do {
        const qsizetype to = pieceEnd(text, from, limit);
        pieces.append({from, to});
        from = to;
    } while (from < text.size());
    return pieces;
}

bool ParagraphDirections::rightToLeftAt(QStringView text, qsizetype at)
{
    at = std::clamp<qsizetype>(at, 0, text.size());
    auto known = m_known.upper_bound(at);
    if (known != m_known.begin() && at < std::prev(known)->second.first)
        return std::prev(known)->second.second;
    qsizetype start = at;
    while (start > 0 && !endsParagraph(text[start - 1]))
        --start;
    qsizetype end = at;
    while (end < text.size() && !endsParagraph(text[end]))
        ++end;
    const bool rightToLeft = text.sliced(start, end - start).isRightToLeft();
    m_known[start] = {end, rightToLeft};
    return rightToLeft;
}

QList<TextPiece> cutCode(QStringView text, int lines, qsizetype limit)
{
    QList<TextPiece> pieces;
    qsizetype from = 0;
    for (;;) {
        qsizetype to = from;
        int count = 0;
        bool lineEnd = false;
        for (;;) {
            // Look no further than the piece could reach: a line of megabytes
            // is not searched again for every piece cut from it.
            const qsizetype window = std::min(text.size(), from + limit + 1);
            const qsizetype feed = text.first(window).indexOf(u'\n', to);
            const qsizetype end = feed < 0 ? window : feed;
            if (end - from > limit) {
                // The line does not fit: the piece ends before it, or, when it
                // is the piece's first line, inside it.
                if (count == 0)
                    to = safeCut(text, from + limit, from);
                else
                    lineEnd = true;
                break;
            }
            to = end;
            ++count;
            if (feed < 0 || count == lines) {
                lineEnd = feed >= 0;
                break;
            }
            to = feed + 1;
        }
        if (lineEnd && to > from && text[to - 1] == u'\n')
            --to;
        pieces.append({from, to});
        from = lineEnd ? to + 1 : to;
        if (to >= text.size() || from > text.size())
            break;
    }
    return pieces;
}

QList<TablePiece> cutTable(const QList<QStringList>& rows, int maxRows, qsizetype limit, qsizetype slice)
{
    QList<TablePiece> pieces;
    TablePiece current;
    qsizetype units = 0;
    for (int r = 0; r < rows.size(); ++r) {
        qsizetype rowUnits = 0;
        qsizetype longest = 0;
        for (int c = 0; c < longestColumns(rows[r]); ++c) {
            rowUnits += rows[r][c].size();
            longest = std::max(longest, rows[r][c].size());
        }
        if (current.rowCount > 0 && (current.rowCount == maxRows || units + rowUnits > limit)) {
            pieces.append(current);
            current = {r, 0};
            units = 0;
        }
        if (current.rowCount == 0)
            current.firstRow = r;
        if (rowUnits > limit || longest > slice) {
            if (current.rowCount > 0)
                pieces.append(current);
            const int parts = int((longest + slice - 1) / slice);
            for (int p = 0; p < std::max(parts, 1); ++p)
                pieces.append({r, 1, p, p == std::max(parts, 1) - 1});
            current = {r + 1, 0};
            units = 0;
            continue;
        }
        ++current.rowCount;
        units += rowUnits;
    }
    if (current.rowCount > 0 || pieces.isEmpty())
        pieces.append(current);
    return pieces;
}

TextPiece cellSlice(QStringView shown, qsizetype sourceUnits, int part, qsizetype slice)
{
    const qsizetype parts = std::max<qsizetype>(1, (sourceUnits + slice - 1) / slice);
    if (part >= parts)
        return {shown.size(), shown.size()};
    // Each boundary near its even share, moved back after a space within a
    // quarter slice (and half a share, so no slice overlaps the one before),
    // so words stay whole where they can.
    const auto boundary = [&](qsizetype p) -> qsizetype {
        if (p <= 0)
            return 0;
        if (p >= parts)
            return shown.size();
        const qsizetype even = shown.size() * p / parts;
        const qsizetype reach = std::min(slice / 4, shown.size() / parts / 2);
        const qsizetype space = shown.sliced(even - reach, reach).lastIndexOf(u' ');
        return space >= 0 ? even - reach + space + 1 : safeCut(shown, even, 0);
    };
    const qsizetype from = boundary(part);
    return {from, std::max(from, boundary(part + 1))};
}

} // namespace PreviewPieces
