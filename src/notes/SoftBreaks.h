#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// Line breaks that exist only in the editor's document, never in the note. A
// plain-text editor lays out a whole line again on every key typed into it,
// so a line of megabytes (minified text, one long paragraph) would take
// seconds a key; the editor shows such a line as blocks that cost at most
// kUnits letters instead, cut where the text would wrap anyway. A colour
// emoji costs some twenty letters (ColourEmoji::cost): Qt reads its picture
// again each time it shapes it, so a block of a thousand emoji took a
// second a key. Positions map between
// the editor's text (EditorText's display text) and the document, which holds
// one extra break at each soft break.
//
// The other way round, in a note of very many lines, runs of short lines
// share one block: the document pays for every block it holds (2 MB of empty
// lines made two million blocks and 650 MB), so there the first line feed at
// or after each multiple of kGroupUnits stays a block break and the others
// are line separators in the document. Both stand for one unit, so positions
// are the same either way.
class SoftBreaks
{
public:
    static constexpr qsizetype kUnits = 2000;
    // What a block inside one character far longer than a block costs at
    // most: such a block is one line that cannot wrap.
    static constexpr qsizetype kClusterUnits = 100;
    static constexpr qsizetype kGroupUnits = 2000;
    // Lines share blocks in notes of more lines than this.
    static constexpr qsizetype kGroupAboveLines = 10'000;

    // Soft breaks for a display text: lines that cost more than kUnits are
    // cut after a space in the second half of each block where there is one,
    // else where the block's cost reaches kUnits, at the start of a
    // character (a flag, joined emoji, a letter and its accents) unless one
    // is far longer, and never inside a surrogate pair. What costs `lead`
    // of the first line stands before the text (text inserted into a line):
    // its first block ends where that line's run reaches kUnits.
    void place(QStringView display, qsizetype lead = 0);
    // Whether a text has a line that costs more than kUnits.
    static bool hasLongLine(QStringView display);
    // Adds the breaks of `inserted` (placed for a text inserted at the
    // display position `at`, after documentChanged took the insertion).
    void insert(qsizetype at, const SoftBreaks& inserted);
    void clear() { m_breaks.clear(); }
    // Whether documentText shares blocks among lines (place sets it for a
    // text of very many lines).
    bool groupsLines() const { return m_groupLines; }
    void setGroupsLines(bool group) { m_groupLines = group; }
    bool isEmpty() const { return m_breaks.empty(); }
    qsizetype count() const { return qsizetype(m_breaks.size()); }

    // The last break at or before a display position, the first one after
    // it, or -1; and whether one stands exactly there.
    qsizetype lastAtOrBefore(qsizetype display) const;
    qsizetype firstAfter(qsizetype display) const;
    bool contains(qsizetype display) const;

    // The document's text for the display range [from, to): the display
    // text given for that range with a line feed at each soft break inside,
    // and, when lines share blocks, a line separator for each line feed that
    // ends no block. `previousFeed` is the display position of the last line
    // feed before `from` (-1 for none).
    QString documentText(QStringView display, qsizetype from, qsizetype previousFeed = -1) const;

    // The document's text for the document range [from, to), given the
    // display text that range shows: U+2029 at each soft break, as the
    // document reports its block breaks.
    QString documentRange(QStringView display, qsizetype from, qsizetype to) const;

    // A display position in the document: after a soft break that stands at
    // it (the start of the next block).
    qsizetype toDocument(qsizetype display) const;
    // A document position in the display text; both sides of a soft break
    // give the same position.
    qsizetype toDisplay(qsizetype document) const;

    // The document replaced [position, position + removed) by `added`, which
    // holds no soft break: soft breaks inside the range are gone, later ones
    // move. Returns the display range that was replaced (start, removed) and
    // whether a soft break went with it.
    struct DisplayChange {
        qsizetype position = 0;
        qsizetype removed = 0;
        bool removedBreak = false;
    };
    DisplayChange documentChanged(qsizetype position, qsizetype removed, qsizetype added);

    // The display range [position, position + removed) is to be replaced by
    // `added` units: the document range to replace (start, removed) and
    // whether soft breaks inside it go.
    DisplayChange displayChanged(qsizetype position, qsizetype removed, qsizetype added);

private:
    // Display positions of the breaks, ascending; the i-th stands at
    // document position m_breaks[i] + i.
    std::vector<qsizetype> m_breaks;
    bool m_groupLines = false;
};
