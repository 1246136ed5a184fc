#include "notes/SoftBreaks.h"

#include "notes/NoteText.h"

#include <algorithm>
#include <iterator>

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
        const qsizetype reach = start - run + kUnits;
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
        // Where the line's current block starts; before the text for its lead.
        qsizetype from = start - run;
        run = 0;
        while (end - from > kUnits) {
            qsizetype cut = from + kUnits;
            const qsizetype seen = std::max(from, start);
            const qsizetype space = display.sliced(seen, cut - seen).lastIndexOf(u' ');
            if (space >= 0 && seen + space >= from + kUnits / 2)
                cut = seen + space + 1;
            else if (NoteText::splitsPair(display, cut))
                cut += cut - 1 > start ? -1 : 1;
            // A break at the line's end would end no block.
            if (cut >= end)
                break;
            m_breaks.push_back(cut);
            from = cut;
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
        if (end - start > kUnits)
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
