#include "notes/EditorText.h"

#include <algorithm>

namespace {

void findCrlf(QStringView text, qsizetype from, qsizetype to, std::vector<qsizetype>& out)
{
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, text.size() - 1);
    for (qsizetype i = text.indexOf(u'\r', from); i >= 0 && i < to; i = text.indexOf(u'\r', i + 1)) {
        if (text[i + 1] == u'\n')
            out.push_back(i);
    }
}

} // namespace

namespace {

template <typename Same>
SharedEnds sharedEndsBy(QStringView before, QStringView after, Same same)
{
    SharedEnds ends;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (ends.head < shorter && same(before[ends.head], after[ends.head]))
        ++ends.head;
    while (ends.tail < shorter - ends.head
           && same(before[before.size() - 1 - ends.tail], after[after.size() - 1 - ends.tail]))
        ++ends.tail;
    return ends;
}

} // namespace

SharedEnds sharedEnds(QStringView before, QStringView after)
{
    return sharedEndsBy(before, after, [](QChar a, QChar b) { return a == b; });
}

SharedEnds sharedDocumentEnds(QStringView before, QStringView reported)
{
    return sharedEndsBy(before, reported,
                        [](QChar a, QChar b) { return a == b || (a == u'\n' && b == QChar::LineSeparator); });
}

EditorText::EditorText(const QString& stored)
    : m_stored(stored)
{
    findCrlf(m_stored, 0, m_stored.size(), m_crlf);
}

QString EditorText::display() const
{
    return displayOf(0, m_stored.size());
}

QStringView EditorText::display(qsizetype from, qsizetype to, QString& holder) const
{
    const qsizetype storedFrom = toStored(from);
    const qsizetype storedTo = toStored(to);
    if (firstSpecialBreak(storedFrom, storedTo) == reinterpret_cast<const char16_t*>(m_stored.constData()) + storedTo) {
        holder = m_stored;
        return QStringView(holder).sliced(storedFrom, storedTo - storedFrom);
    }
    holder = displayOf(storedFrom, storedTo);
    return holder;
}

const char16_t* EditorText::firstSpecialBreak(qsizetype from, qsizetype to) const
{
    const auto* stored = reinterpret_cast<const char16_t*>(m_stored.constData());
    const auto special = [](char16_t c) { return c == u'\r' || c == 0x2029 || (c & 0xFFFE) == 0xFDD0; };
    // Runs are first looked through without a branch per unit (a whole note
    // passes through here as it opens), then the one that holds a break.
    constexpr qsizetype kRun = 1024;
    const char16_t* at = stored + from;
    const char16_t* const end = stored + to;
    for (; end - at >= kRun; at += kRun) {
        unsigned any = 0;
        for (qsizetype i = 0; i < kRun; ++i) {
            const char16_t c = at[i];
            any |= unsigned(c == u'\r') | unsigned(c == 0x2029) | unsigned((c & 0xFFFE) == 0xFDD0);
        }
        if (any)
            break;
    }
    return std::find_if(at, end, special);
}

QString EditorText::displayOf(qsizetype from, qsizetype to) const
{
    const auto* stored = reinterpret_cast<const char16_t*>(m_stored.constData());
    const char16_t* special = firstSpecialBreak(from, to);
    // Most notes break lines with line feeds alone: their display text is
    // the stored one, shared rather than copied (a whole note is megabytes).
    if (special == stored + to)
        return m_stored.mid(from, to - from);
    QString out(to - from, Qt::Uninitialized);
    char16_t* written = std::copy(stored + from, special, reinterpret_cast<char16_t*>(out.data()));
    for (qsizetype i = special - stored; i < to; ++i) {
        const char16_t c = stored[i];
        if (c == u'\r' && i + 1 < m_stored.size() && stored[i + 1] == u'\n') {
            *written++ = u'\n';
            ++i;
        } else {
            *written++ = isEditorBlockBreak(c) ? u'\n' : c;
        }
    }
    out.truncate(written - reinterpret_cast<const char16_t*>(out.constData()));
    return out;
}

qsizetype EditorText::toStored(qsizetype displayPosition) const
{
    displayPosition = std::clamp<qsizetype>(displayPosition, 0, displayLength());
    // Breaks strictly before the position each add their LF. The i-th break
    // stands at display position m_crlf[i] - i.
    qsizetype lo = 0;
    qsizetype hi = qsizetype(m_crlf.size());
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (m_crlf[mid] - mid < displayPosition)
            lo = mid + 1;
        else
            hi = mid;
    }
    return displayPosition + lo;
}

qsizetype EditorText::toDisplay(qsizetype storedOffset) const
{
    storedOffset = std::clamp<qsizetype>(storedOffset, 0, m_stored.size());
    // Pairs that end at or before the offset, and one more when it sits
    // between a pair's CR and LF.
    const auto whole = std::upper_bound(m_crlf.cbegin(), m_crlf.cend(), storedOffset - 2);
    qsizetype before = whole - m_crlf.cbegin();
    if (whole != m_crlf.cend() && *whole + 1 == storedOffset)
        ++before;
    return storedOffset - before;
}

TextRange EditorText::toStored(TextRange display) const
{
    const qsizetype start = toStored(display.location);
    return {start, toStored(display.end()) - start};
}

TextRange EditorText::toDisplay(TextRange stored) const
{
    const qsizetype start = toDisplay(stored.location);
    return {start, toDisplay(stored.end()) - start};
}

void EditorText::replace(qsizetype from, qsizetype to, const QString& text)
{
    m_stored.replace(from, to - from, text);
    pairsReplaced(from, to, text.size());
}

void EditorText::pairsReplaced(qsizetype from, qsizetype to, qsizetype inserted)
{
    const qsizetype delta = inserted - (to - from);
    // Pairs whose CR or LF lay in the replaced range, or whose LF began it,
    // are found again; later ones move.
    const auto first = std::lower_bound(m_crlf.begin(), m_crlf.end(), from - 1);
    const auto last = std::lower_bound(first, m_crlf.end(), to);
    for (auto it = last; it != m_crlf.end(); ++it)
        *it += delta;
    std::vector<qsizetype> found;
    findCrlf(m_stored, from - 1, from + inserted, found);
    const auto at = m_crlf.erase(first, last);
    m_crlf.insert(at, found.cbegin(), found.cend());
}

bool EditorText::breaksWithCrLf() const
{
    // Its first line ends in CR LF. Only the text before the first pair is
    // looked through, and the pairs are known.
    if (m_crlf.empty())
        return false;
    return QStringView(m_stored).first(m_crlf.front()).indexOf(u'\n') < 0;
}

bool EditorText::documentChanged(qsizetype position, qsizetype removed, const QString& added)
{
    const qsizetype length = displayLength();
    position = std::clamp<qsizetype>(position, 0, length);
    removed = std::clamp<qsizetype>(removed, 0, length - position);

    QString now = added;
    for (QChar& c : now) {
        if (c == QChar::ParagraphSeparator)
            c = u'\n';
    }
    const QString before = displayOf(toStored(position), toStored(position + removed));

    // The document over-reports (an input-method commit reports its whole
    // block): keep what is the same at either end.
    const auto [head, tail] = sharedDocumentEnds(before, now);
    if (head == before.size() && head == now.size()) {
        m_last = {toStored(position), 0, 0};
        return false;
    }

    QString middle = now.mid(head, now.size() - head - tail);
    // A break typed with Shift+Return arrives as a line separator; markdown
    // only knows line feeds.
    middle.replace(QChar::LineSeparator, u'\n');
    // A break typed or pasted takes the note's own kind: a note of CR LF
    // lines stays one.
    if (middle.contains(u'\n') && breaksWithCrLf())
        middle.replace(u'\n', QStringLiteral("\r\n"));
    const qsizetype from = toStored(position + head);
    const qsizetype to = toStored(position + removed - tail);
    // A lone CR (its own break in the editor) that the change would put
    // right before a line feed would read back as one CR LF break: the user
    // sees two breaks there, so the CR becomes a line feed, and so does every
    // lone CR right before it, which would pair with that one in turn.
    const bool joins = middle.isEmpty() ? (to < m_stored.size() && m_stored[to] == u'\n') : middle.startsWith(u'\n');
    qsizetype first = from;
    for (qsizetype i = from - 1; joins && i >= 0 && m_stored[i] == u'\r'; --i) {
        m_stored[i] = u'\n';
        first = i;
    }
    replace(from, to, middle);
    m_last = {first, to - first, from - first + middle.size()};
    return true;
}

EditorText::DisplayEdit EditorText::setStored(const QString& text)
{
    auto [head, tail] = sharedEnds(m_stored, text);
    // Never cut a CR LF pair: the editor holds it as one position.
    if (head > 0 && m_stored[head - 1] == u'\r')
        --head;
    // (only a line feed with a carriage return before it, in either text, is
    // half of one: widening past any line feed would move a caret at the end
    // of the changed line onto the next).
    const auto crBefore = [tail = tail](const QString& s) {
        const qsizetype at = s.size() - tail - 1;
        return at >= 0 && s[at] == u'\r';
    };
    if (tail > 0 && m_stored[m_stored.size() - tail] == u'\n' && (crBefore(m_stored) || crBefore(text)))
        --tail;
    const qsizetype from = head;
    const qsizetype to = m_stored.size() - tail;
    const qsizetype displayFrom = toDisplay(from);
    const qsizetype displayTo = toDisplay(to);
    // The new text is taken as it is, shared with whoever holds it: a note
    // written from outside may be megabytes.
    m_stored = text;
    pairsReplaced(from, to, text.size() - head - tail);
    m_last = {from, to - from, text.size() - head - tail};
    DisplayEdit edit;
    edit.position = displayFrom;
    edit.removed = displayTo - displayFrom;
    edit.added = toDisplay(from + (text.size() - head - tail)) - displayFrom;
    return edit;
}
