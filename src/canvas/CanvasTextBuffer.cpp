/*
 * Holds an editable text with its caret, selection and undo history, all positions counted in
 * UTF-16 units. Caret moves end in place, which keeps both ends of the selection valid. Edits end
 * in change, which records a step and may merge it with the one before. Undo and redo take a step
 * from one stack, apply it and push it on the other, while setText drops both. The boundary
 * searches read only near the caret and add what they read to m_examined.
 */
#include "canvas/CanvasTextBuffer.h"

#include <QTextBoundaryFinder>

namespace {

// How much of the beginning decides the text's direction, as much as the
// editor lays out at first.
constexpr qsizetype kDirectionChars = 4096;

// A character boundary found this close to the start of a window read
// backwards may come from the window cutting a character: read further.
constexpr qsizetype kBackSlack = 32;

// The punctuation a word step stops at, as Qt's text layout has it.
bool isWordSeparator(QChar c)
{
    static constexpr QStringView kSeparators = u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\";
    return kSeparators.contains(c);
}

// A regional indicator (half a flag) ends just before `at`.
bool regionalIndicatorBefore(const QString& text, qsizetype at)
{
    return at >= 2 && text[at - 2].unicode() == 0xD83C && text[at - 1].unicode() >= 0xDDE6
           && text[at - 1].unicode() <= 0xDDFF;
}

} // namespace

QString CanvasTextBuffer::selectedText() const
{
    return m_text.mid(selectionStart(), selectionEnd() - selectionStart());
}

void CanvasTextBuffer::setText(const QString& text)
{
    // Recorded steps hold positions in the old text, so both stacks have to go with it.
    m_text = text;
    m_caret = m_anchor = m_text.size();
    m_undo.clear();
    m_redo.clear();
    m_joinable = false;
    updateDirection();
}

void CanvasTextBuffer::updateDirection()
{
    m_rightToLeft = QStringView(m_text).left(kDirectionChars).isRightToLeft();
}

// --- the caret -------------------------------------------------------------------

void CanvasTextBuffer::place(qsizetype caret, qsizetype anchor)
{
    // Clamps first, then steps off the middle of a surrogate pair. In a text of one letter and one
    // emoji (three units), position 2 becomes 1.
    const auto onChar = [this](qsizetype at) {
        at = std::clamp<qsizetype>(at, 0, m_text.size());
        if (at > 0 && at < m_text.size() && m_text[at].isLowSurrogate() && m_text[at - 1].isHighSurrogate())
            --at;
        return at;
    };
    caret = onChar(caret);
    anchor = onChar(anchor);
    // A real move ends the run of joined edits, so letters typed before and after it undo
    // separately. Setting the caret where it already stands keeps the run open.
    if (caret != m_caret || anchor != m_anchor)
        m_joinable = false;
    m_caret = caret;
    m_anchor = anchor;
}

void CanvasTextBuffer::setCaret(qsizetype at, bool select)
{
    place(at, select ? m_anchor : at);
}

void CanvasTextBuffer::setSelection(qsizetype anchor, qsizetype caret)
{
    place(caret, anchor);
}

void CanvasTextBuffer::selectAll()
{
    place(m_text.size(), 0);
}

qsizetype CanvasTextBuffer::nextChar(qsizetype from) const
{
    if (from >= m_text.size())
        return m_text.size();
    // Read from the caret, which stands between two characters, a window at
    // a time until a boundary shows inside it (the window's end is no
    // boundary unless the text ends there).
    for (qsizetype window = kWindow;; window *= 4) {
        const qsizetype end = std::min(m_text.size(), from + window);
        // A window that is read again at a larger size is counted again.
        m_examined += end - from;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text.constData() + from, end - from);
        const qsizetype next = finder.toNextBoundary();
        // A boundary at the window's end is trusted only at the end of the text, because a
        // combining mark could follow just outside the window.
        if (next > 0 && (from + next < end || end == m_text.size()))
            return from + next;
        if (end == m_text.size())
            return end;
    }
}

qsizetype CanvasTextBuffer::previousChar(qsizetype from) const
{
    if (from <= 0)
        return 0;
    for (qsizetype window = kWindow;; window *= 4) {
        qsizetype start = std::max<qsizetype>(0, from - window);
        if (start > 0 && m_text[start].isLowSurrogate())
            --start;
        // Flags pair their halves from the start of a run of them.
        while (start > 0 && regionalIndicatorBefore(m_text, start))
            start -= 2;
        m_examined += from - start;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text.constData() + start, from - start);
        finder.toEnd();
        const qsizetype previous = finder.toPreviousBoundary();
        // Nothing was cut off in front, so this answer is final; the finder's -1 for no boundary
        // becomes 0.
        if (start == 0)
            return std::max<qsizetype>(0, previous);
        // With a window starting at 100, a boundary at 40 returns 140, while one at 20, or none at
        // all, leads to a window four times as large.
        if (previous > kBackSlack)
            return start + previous;
    }
}

// Skips one run of separators or of word characters, then the spaces after it. In "foo, bar" the
// stops from 0 are 3, 5 and 8.
qsizetype CanvasTextBuffer::nextWord(qsizetype from) const
{
    const qsizetype size = m_text.size();
    qsizetype at = std::clamp<qsizetype>(from, 0, size);
    if (at < size && isWordSeparator(m_text[at])) {
        while (at < size && isWordSeparator(m_text[at]))
            ++at;
    } else {
        while (at < size && !m_text[at].isSpace() && !isWordSeparator(m_text[at]))
            ++at;
    }
    while (at < size && m_text[at].isSpace())
        ++at;
    m_examined += at - from;
    return at;
}

// Skips spaces first and then one run, so the caret lands at the start of a run. In "foo, bar" the
// stops from 8 are 5, 3 and 0.
qsizetype CanvasTextBuffer::previousWord(qsizetype from) const
{
    qsizetype at = std::clamp<qsizetype>(from, 0, m_text.size());
    while (at > 0 && m_text[at - 1].isSpace())
        --at;
    if (at > 0 && isWordSeparator(m_text[at - 1])) {
        while (at > 0 && isWordSeparator(m_text[at - 1]))
            --at;
    } else {
        while (at > 0 && !m_text[at - 1].isSpace() && !isWordSeparator(m_text[at - 1]))
            --at;
    }
    m_examined += from - at;
    return at;
}

void CanvasTextBuffer::moveChar(bool forward, bool select)
{
    // Without Shift, a selection collapses to its edge in that direction.
    if (hasSelection() && !select) {
        setCaret(forward ? selectionEnd() : selectionStart());
        return;
    }
    setCaret(forward ? nextChar(m_caret) : previousChar(m_caret), select);
}

void CanvasTextBuffer::moveWord(bool forward, bool select)
{
    // A selection isn't collapsed to its edge first, as moveChar does; the step starts from the
    // caret.
    setCaret(forward ? nextWord(m_caret) : previousWord(m_caret), select);
}

void CanvasTextBuffer::moveToEnd(bool forward, bool select)
{
    setCaret(forward ? m_text.size() : 0, select);
}

// --- changes -------------------------------------------------------------------------

bool CanvasTextBuffer::change(qsizetype from, qsizetype length, const QString& with, Kind kind)
{
    // Returning before anything is touched keeps the redo steps when there is nothing to change.
    if (length == 0 && with.isEmpty())
        return false;
    // The removed text, caret and anchor have to be copied before the replacement below, since
    // undo restores all three.
    Step step {from, m_text.mid(from, length), with, m_caret, m_anchor, kind};
    m_text.replace(from, length, with);
    // Set directly and not through place, which would see a move and end the run of joined edits.
    m_caret = m_anchor = from + with.size();
    // Redo steps hold positions that fit only the text as it was before this change.
    m_redo.clear();
    // Only the beginning decides the direction.
    if (from < kDirectionChars)
        updateDirection();
    Step* last = m_joinable && !m_undo.isEmpty() ? &m_undo.last() : nullptr;
    // Typing joins when it replaces nothing and starts where the last insertion ended: "ab" at 4
    // and then "c" at 6 become "abc" at 4. The first step's caret is kept, so one undo goes back
    // to the start of the run.
    if (last && kind == Kind::typing && last->kind == kind && step.removed.isEmpty()
        && last->at + last->inserted.size() == from) {
        last->inserted += with;
    } else if (last && kind == Kind::removingBack && last->kind == kind && from + length == last->at) {
        // Backspacing over "abc" removes "c" at 2 and then "b" at 1. Prepending gives "bc" at 1,
        // in reading order.
        last->removed.prepend(step.removed);
        last->at = from;
    } else if (last && kind == Kind::removingForward && last->kind == kind && from == last->at) {
        // Forward deletion stays at one position, so later text is appended.
        last->removed += step.removed;
    } else {
        m_undo.append(std::move(step));
    }
    m_joinable = kind != Kind::other;
    return true;
}

bool CanvasTextBuffer::type(const QString& text)
{
    return change(selectionStart(), selectionEnd() - selectionStart(), text, Kind::typing);
}

bool CanvasTextBuffer::insert(const QString& text)
{
    // Unlike typing, this always makes an undo step of its own.
    return change(selectionStart(), selectionEnd() - selectionStart(), text, Kind::other);
}

bool CanvasTextBuffer::replace(qsizetype from, qsizetype length, const QString& with)
{
    from = std::clamp<qsizetype>(from, 0, m_text.size());
    // Depends on the clamped start: 5 characters from 8 in a text of 10 become 2.
    length = std::clamp<qsizetype>(length, 0, m_text.size() - from);
    return change(from, length, with, Kind::other);
}

bool CanvasTextBuffer::removeSelection()
{
    return change(selectionStart(), selectionEnd() - selectionStart(), {}, Kind::other);
}

bool CanvasTextBuffer::removeBack()
{
    if (hasSelection())
        return removeSelection();
    if (m_caret == 0)
        return false;
    // One code point: an accent typed last goes, its letter stays.
    qsizetype from = m_caret - 1;
    // Taking only the low half of a surrogate pair would leave a broken character behind.
    if (from > 0 && m_text[from].isLowSurrogate() && m_text[from - 1].isHighSurrogate())
        --from;
    return change(from, m_caret - from, {}, Kind::removingBack);
}

bool CanvasTextBuffer::removeForward()
{
    if (hasSelection())
        return removeSelection();
    // Removes a whole visible character, accents included, unlike removeBack. At the end of the
    // text the length is 0 and change returns false.
    return change(m_caret, nextChar(m_caret) - m_caret, {}, Kind::removingForward);
}

bool CanvasTextBuffer::removeWordBack()
{
    if (hasSelection())
        return removeSelection();
    const qsizetype from = previousWord(m_caret);
    // Each word is its own undo step, even when several are removed in a row.
    return change(from, m_caret - from, {}, Kind::other);
}

bool CanvasTextBuffer::removeWordForward()
{
    if (hasSelection())
        return removeSelection();
    return change(m_caret, nextWord(m_caret) - m_caret, {}, Kind::other);
}

bool CanvasTextBuffer::undo()
{
    if (m_undo.isEmpty())
        return false;
    Step step = m_undo.takeLast();
    // Steps are undone last first, so the inserted text is still exactly at step.at.
    m_text.replace(step.at, step.inserted.size(), step.removed);
    // Brings back the selection too, if the edit had replaced one.
    m_caret = step.caretBefore;
    m_anchor = step.anchorBefore;
    if (step.at < kDirectionChars)
        updateDirection();
    m_redo.append(std::move(step));
    // The next edit must not merge into the older step that is now on top.
    m_joinable = false;
    return true;
}

bool CanvasTextBuffer::redo()
{
    if (m_redo.isEmpty())
        return false;
    Step step = m_redo.takeLast();
    m_text.replace(step.at, step.removed.size(), step.inserted);
    // Leaves the caret where the edit itself had left it, with nothing selected.
    m_caret = m_anchor = step.at + step.inserted.size();
    if (step.at < kDirectionChars)
        updateDirection();
    m_undo.append(std::move(step));
    m_joinable = false;
    return true;
}
