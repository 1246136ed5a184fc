#include "notes/PreviewPieces.h"

#include "notes/InlineMarkdown.h"
#include "notes/NoteText.h"

#include <algorithm>

namespace PreviewPieces {

namespace {

using NoteText::splitsPair;

// Moves a cut back out of a surrogate pair or an underline tag.
qsizetype safeCut(QStringView text, qsizetype cut, qsizetype floor)
{
    for (qsizetype back = 1; back <= 3 && cut - back > floor; ++back) {
        const qsizetype at = cut - back;
        if (text[at] == u'<' && (text.sliced(at).startsWith(u"<u>") || text.sliced(at).startsWith(u"</u>"))) {
            const qsizetype tagEnd = at + (text[at + 1] == u'/' ? 4 : 3);
            if (tagEnd > cut)
                cut = at;
            break;
        }
    }
    if (splitsPair(text, cut) && cut - 1 > floor)
        --cut;
    return cut;
}

int underlineTags(QStringView text)
{
    return int(text.count(u"<u>") + text.count(u"</u>"));
}

int longestColumns(const QStringList& row)
{
    return int(std::min<qsizetype>(row.size(), kMaxColumns));
}

} // namespace

QList<TextPiece> cutText(QStringView text, qsizetype limit, qsizetype whole)
{
    if (text.size() <= std::max(limit, whole))
        return {{0, text.size(), false}};
    // Underline tags, [start, end): spans never cross them, so the stretches
    // between them are read on their own and a tag's either side is a cut.
    std::vector<std::pair<qsizetype, qsizetype>> tags;
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        const QStringView rest = text.sliced(at);
        if (rest.startsWith(u"<u>"))
            tags.emplace_back(at, at + 3);
        else if (rest.startsWith(u"</u>"))
            tags.emplace_back(at, at + 4);
    }
    // The cuts of the stretch read last: a stretch of megabytes is read once.
    qsizetype readFrom = -1;
    QList<qsizetype> readCuts;
    const auto stretchCuts = [&](qsizetype from, qsizetype to) -> const QList<qsizetype>& {
        if (from != readFrom) {
            readFrom = from;
            readCuts = spacesOutsideSpans(text.sliced(from, to - from));
            for (qsizetype& cut : readCuts)
                cut += from + 1;
        }
        return readCuts;
    };

    QList<TextPiece> pieces;
    bool underlined = false;
    qsizetype from = 0;
    while (text.size() - from > limit) {
        const qsizetype low = from + limit / 2;
        const qsizetype high = from + limit;
        qsizetype to = -1;
        // The stretch that holds the window's end (or ends in the tag that does).
        auto next = std::upper_bound(tags.cbegin(), tags.cend(), high,
                                     [](qsizetype at, const auto& tag) { return at < tag.first; });
        qsizetype stretchStart = next == tags.cbegin() ? 0 : (next - 1)->second;
        qsizetype stretchEnd = next == tags.cend() ? text.size() : next->first;
        if (next != tags.cbegin() && (next - 1)->second > high) {
            // The end falls inside a tag: the cut goes before it at the latest.
            stretchEnd = (next - 1)->first;
            stretchStart = next - 1 == tags.cbegin() ? 0 : (next - 2)->second;
            if (stretchEnd >= low)
                to = stretchEnd;
        }
        if (to < 0) {
            const QList<qsizetype>& cuts = stretchCuts(stretchStart, stretchEnd);
            const auto last = std::upper_bound(cuts.cbegin(), cuts.cend(), high);
            if (last != cuts.cbegin() && *(last - 1) >= low)
                to = *(last - 1);
            else if (stretchStart >= low && stretchStart > from)
                to = stretchStart;
        }
        if (to < 0) {
            // No cut that keeps every span whole (one span longer than half
            // a piece): any space, else inside a word.
            const qsizetype space = text.sliced(from, limit).lastIndexOf(u' ');
            to = space >= limit / 2 ? from + space + 1 : safeCut(text, high, from);
        }
        pieces.append({from, to, underlined});
        if (underlineTags(text.sliced(from, to - from)) % 2)
            underlined = !underlined;
        from = to;
    }
    pieces.append({from, text.size(), underlined});
    return pieces;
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
        pieces.append({from, to, false});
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

QString cellText(const QList<QStringList>& rows, const TablePiece& piece, int row, int column, qsizetype slice)
{
    const QString cell = rows.value(piece.firstRow + row).value(column);
    if (piece.part < 0)
        return cell;
    qsizetype from = std::min(cell.size(), piece.part * slice);
    qsizetype to = std::min(cell.size(), from + slice);
    if (splitsPair(cell, from))
        ++from;
    if (splitsPair(cell, to))
        ++to;
    return cell.sliced(from, to - from);
}

} // namespace PreviewPieces
