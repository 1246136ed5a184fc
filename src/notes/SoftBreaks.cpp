#include "notes/SoftBreaks.h"

#include "notes/NoteText.h"
#include "platform/ColourEmoji.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <iterator>

namespace {

// Where a block that starts at `from` with `budget` left reaches: the end of
// the longest stretch of `display` that costs no more, or the text's end.
qsizetype reachOf(QStringView display, qsizetype from, qsizetype budget)
{
    const qsizetype n = display.size();
    qsizetype at = from;
    while (at < n) {
        budget -= ColourEmoji::unitCost(display[at].unicode());
        if (budget < 0)
            return at;
        ++at;
    }
    return n;
}

bool isRegionalIndicator(QStringView display, qsizetype at)
{
    return at >= 2 && display[at - 2].unicode() == 0xD83C && display[at - 1].unicode() >= 0xDDE6
        && display[at - 1].unicode() <= 0xDDFF;
}

// A cut at `cut` moved back to where a character (a grapheme cluster: a
// flag, an emoji joined with others, a letter and its accents) starts, so
// no character shows in two pieces; a cluster longer than a short look back
// (thousands of accents) is cut where it must be, never inside a pair, and
// `inside` tells so.
qsizetype clusterCut(QStringView display, qsizetype from, qsizetype cut, qsizetype end, bool& inside)
{
    inside = false;
    constexpr qsizetype kLookBack = 64;
    qsizetype window = std::max(from, cut - kLookBack);
    // Flags pair their letters from the run's start: the look back starts
    // there, or at the block's start, which is a character's.
    if (NoteText::splitsPair(display, window))
        --window;
    while (window > from && isRegionalIndicator(display, window))
        window -= 2;
    const qsizetype windowEnd = std::min(end, cut + 16);
    const QStringView seen = display.sliced(window, windowEnd - window);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, seen.data(), int(seen.size()));
    graphemes.setPosition(int(cut - window));
    inside = !graphemes.isAtBoundary();
    if (inside) {
        // A boundary just after a look back that starts inside a character
        // (at a joiner between emoji) is the look back's, not the text's.
        const qsizetype before = graphemes.toPreviousBoundary();
        const bool seenWhole = window == from || before >= 16;
        if (before > 0 && seenWhole && window + before > from && !NoteText::splitsPair(display, window + before)) {
            inside = false;
            return window + before;
        }
    }
    if (NoteText::splitsPair(display, cut))
        return cut - 1 > from ? cut - 1 : cut + 1;
    return cut;
}

} // namespace

void SoftBreaks::place(QStringView display, qsizetype lead)
{
    m_breaks.clear();
    // Counted only as far as the bound: a note of millions of lines need
    // not be counted through.
    qsizetype lines = 0;
    for (qsizetype feed = display.indexOf(u'\n'); feed >= 0 && lines <= kGroupAboveLines;
         feed = display.indexOf(u'\n', feed + 1))
        ++lines;
    m_groupLines = lines > kGroupAboveLines;
    qsizetype start = 0;
    // A lead of a whole block or more is a block that is already long; the
    // text then starts its own.
    qsizetype run = lead < kUnits ? lead : 0;
    while (start < display.size()) {
        // Every line that ends within a block's reach fits: the search jumps
        // to the last line feed there, so a note of millions of short lines
        // is crossed a block at a time.
        const qsizetype reach = reachOf(display, start, kUnits - run);
        if (reach >= display.size())
            break;
        const qsizetype feed = display.sliced(start, reach - start + 1).lastIndexOf(u'\n');
        if (feed >= 0) {
            start += feed + 1;
            run = 0;
            continue;
        }
        qsizetype end = display.indexOf(u'\n', reach + 1);
        if (end < 0)
            end = display.size();
        // The line's current block, and what it may still take.
        qsizetype from = start;
        qsizetype budget = kUnits - run;
        // A space in the second half of a block ends it, where there is one.
        qsizetype half = run >= kUnits / 2 ? start : reachOf(display, start, kUnits / 2 - run);
        run = 0;
        while (true) {
            const qsizetype limit = reachOf(display, from, budget);
            if (limit >= end)
                break;
            qsizetype cut = limit;
            const qsizetype space = display.sliced(from, cut - from).lastIndexOf(u' ');
            bool inside = false;
            if (space >= 0 && from + space >= half)
                cut = from + space + 1;
            else
                cut = clusterCut(display, from, cut, end, inside);
            // A block that ends inside one long character is one line that
            // cannot wrap (accents stacked on a letter, emoji joined by the
            // thousand): a screen of such lines would hold dozens of blocks,
            // so each holds only what a line shows.
            if (inside) {
                const qsizetype shorter = reachOf(display, from, kClusterUnits);
                cut = clusterCut(display, from, std::max(shorter, from + 1), end, inside);
            }
            // Each block takes at least a character: one costlier than what
            // a lead left goes into the next.
            if (cut <= start)
                cut = start + (NoteText::splitsPair(display, start + 1) ? 2 : 1);
            // A break at the line's end would end no block.
            if (cut >= end)
                break;
            m_breaks.push_back(cut);
            from = cut;
            budget = kUnits;
            half = reachOf(display, from, kUnits / 2);
        }
        start = end + 1;
    }
}

bool SoftBreaks::hasLongLine(QStringView display)
{
    qsizetype start = 0;
    while (start < display.size()) {
        qsizetype end = display.indexOf(u'\n', start);
        if (end < 0)
            end = display.size();
        if (reachOf(display, start, kUnits) < end)
            return true;
        start = end + 1;
    }
    return false;
}

void SoftBreaks::insert(qsizetype at, const SoftBreaks& inserted)
{
    std::vector<qsizetype> added;
    added.reserve(inserted.m_breaks.size());
    for (qsizetype b : inserted.m_breaks)
        added.push_back(at + b);
    std::vector<qsizetype> merged;
    merged.reserve(m_breaks.size() + added.size());
    std::merge(m_breaks.cbegin(), m_breaks.cend(), added.cbegin(), added.cend(), std::back_inserter(merged));
    m_breaks.swap(merged);
}

qsizetype SoftBreaks::lastAtOrBefore(qsizetype display) const
{
    const auto it = std::upper_bound(m_breaks.cbegin(), m_breaks.cend(), display);
    return it == m_breaks.cbegin() ? -1 : *(it - 1);
}

qsizetype SoftBreaks::firstAfter(qsizetype display) const
{
    const auto it = std::upper_bound(m_breaks.cbegin(), m_breaks.cend(), display);
    return it == m_breaks.cend() ? -1 : *it;
}

bool SoftBreaks::contains(qsizetype display) const
{
    return std::binary_search(m_breaks.cbegin(), m_breaks.cend(), display);
}

QString SoftBreaks::documentText(QStringView display, qsizetype from, qsizetype previousFeed) const
{
    const qsizetype to = from + display.size();
    auto soft = std::upper_bound(m_breaks.cbegin(), m_breaks.cend(), from);
    const auto softEnd = std::lower_bound(soft, m_breaks.cend(), to);
    // Written straight into place: a note's whole text passes through here.
    QString out(display.size() + (softEnd - soft), Qt::Uninitialized);
    char16_t* written = reinterpret_cast<char16_t*>(out.data());
    const auto* units = reinterpret_cast<const char16_t*>(display.data());
    // A line feed ends a block when it is the first at or after a multiple
    // of kGroupUnits: the first after the previous one's group.
    qsizetype groupEnd = previousFeed < 0 ? 0 : (previousFeed / kGroupUnits + 1) * kGroupUnits;
    for (qsizetype i = 0; i < display.size();) {
        const qsizetype runEnd = soft != softEnd ? *soft - from : display.size();
        if (!m_groupLines) {
            written = std::copy(units + i, units + runEnd, written);
        } else {
            for (qsizetype at = i; at < runEnd; ++at) {
                char16_t c = units[at];
                if (c == u'\n') {
                    const qsizetype position = from + at;
                    if (position < groupEnd)
                        c = QChar::LineSeparator;
                    else
                        groupEnd = (position / kGroupUnits + 1) * kGroupUnits;
                }
                *written++ = c;
            }
        }
        if (soft != softEnd) {
            *written++ = u'\n';
            ++soft;
        }
        i = runEnd;
    }
    return out;
}

QString SoftBreaks::documentRange(QStringView display, qsizetype from, qsizetype to) const
{
    QString out;
    out.reserve(to - from);
    qsizetype at = 0;
    qsizetype emitted = 0;
    for (qsizetype i = 0; i < qsizetype(m_breaks.size()); ++i) {
        const qsizetype documentAt = m_breaks[i] + i;
        if (documentAt < from)
            continue;
        if (documentAt >= to)
            break;
        // The display units of the range that stand before this break.
        const qsizetype upTo = std::min(documentAt - from - emitted, display.size());
        out += display.sliced(at, upTo - at);
        out += QChar::ParagraphSeparator;
        at = upTo;
        ++emitted;
    }
    out += display.sliced(at);
    return out;
}

qsizetype SoftBreaks::toDocument(qsizetype display) const
{
    return display + (std::upper_bound(m_breaks.cbegin(), m_breaks.cend(), display) - m_breaks.cbegin());
}

qsizetype SoftBreaks::toDisplay(qsizetype document) const
{
    // Breaks whose character stands before the position: m_breaks[i] + i < document.
    qsizetype lo = 0;
    qsizetype hi = qsizetype(m_breaks.size());
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (m_breaks[mid] + mid < document)
            lo = mid + 1;
        else
            hi = mid;
    }
    return document - lo;
}

SoftBreaks::DisplayChange SoftBreaks::documentChanged(qsizetype position, qsizetype removed, qsizetype added)
{
    DisplayChange change;
    change.position = toDisplay(position);
    const qsizetype end = toDisplay(position + removed);
    change.removed = end - change.position;
    // Breaks whose character lay in [position, position + removed) go.
    const auto inside = [](qsizetype documentAt, qsizetype from, qsizetype to) {
        return documentAt >= from && documentAt < to;
    };
    std::vector<qsizetype> kept;
    kept.reserve(m_breaks.size());
    const qsizetype delta = added - change.removed;
    for (qsizetype i = 0; i < qsizetype(m_breaks.size()); ++i) {
        const qsizetype at = m_breaks[i] + i;
        if (inside(at, position, position + removed)) {
            change.removedBreak = true;
            continue;
        }
        kept.push_back(at >= position + removed ? m_breaks[i] + delta : m_breaks[i]);
    }
    m_breaks.swap(kept);
    return change;
}

SoftBreaks::DisplayChange SoftBreaks::displayChanged(qsizetype position, qsizetype removed, qsizetype added)
{
    DisplayChange change;
    change.position = toDocument(position);
    const qsizetype end =
        removed > 0
            ? position + removed
                  + (std::lower_bound(m_breaks.cbegin(), m_breaks.cend(), position + removed) - m_breaks.cbegin())
            : change.position;
    change.removed = std::max<qsizetype>(0, end - change.position);
    const qsizetype delta = added - removed;
    std::vector<qsizetype> kept;
    kept.reserve(m_breaks.size());
    for (qsizetype b : m_breaks) {
        if (b > position && b < position + removed) {
            change.removedBreak = true;
            continue;
        }
        // A break at the start stays in front of the new text.
        kept.push_back(b > position ? b + delta : b);
    }
    m_breaks.swap(kept);
    return change;
}
