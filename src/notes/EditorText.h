#pragma once

#include "notes/TextRange.h"

#include <QString>

#include <vector>

// The note text as a plain-text editor holds it, and the map between the two.
// Qt's text document turns CR, CR LF, U+2029, U+FDD0 and U+FDD1 into block
// breaks (CR LF: two units into one position), so reading its whole text back
// after a key would silently rewrite untouched parts of an imported note.
// Instead the stored text stays the truth: every reported change is mapped
// back and only the part that really differs is applied, and a new stored
// text reaches the editor as one minimal replacement.
class EditorText
{
public:
    explicit EditorText(const QString& stored = {});

    const QString& stored() const { return m_stored; }
    // What the editor is given: the stored text with every block break as
    // one line feed.
    QString display() const;
    // The display text of the display range [from, to).
    QString display(qsizetype from, qsizetype to) const { return displayOf(toStored(from), toStored(to)); }
    // The same as a view, valid while `holder` lives: into the stored text
    // when the range holds nothing to convert (no copy of megabytes), else
    // into the converted copy `holder` keeps.
    QStringView display(qsizetype from, qsizetype to, QString& holder) const;
    qsizetype displayLength() const { return m_stored.size() - qsizetype(m_crlf.size()); }

    // Positions: a stored offset between CR and LF maps to the break's start.
    qsizetype toStored(qsizetype displayPosition) const;
    qsizetype toDisplay(qsizetype storedOffset) const;
    TextRange toStored(TextRange display) const;
    TextRange toDisplay(TextRange stored) const;

    // The editor reported that [position, position + removed) became the
    // given text (as the document holds it: U+2029 for a block break). Breaks
    // typed or pasted become line feeds, or CR LF in a note of CR LF lines;
    // reported text equal to what was there is left alone. Returns whether the stored text changed.
    bool documentChanged(qsizetype position, qsizetype removed, const QString& added);
    // Whether a line break typed into the note is CR LF: the kind its first
    // line ends with.
    bool breaksWithCrLf() const;

    // A replacement the editor should make to show a new stored text: the
    // display range [position, position + removed) becomes the display text
    // [position, position + added) of the new one.
    struct DisplayEdit {
        qsizetype position = 0;
        qsizetype removed = 0;
        qsizetype added = 0;
        friend bool operator==(const DisplayEdit&, const DisplayEdit&) = default;
    };
    DisplayEdit setStored(const QString& text);

    // What the last change (documentChanged or setStored) did to the stored
    // text: the units [from, from + removed) became [from, from + added).
    // Everything it touched lies inside, lone CRs turned to line feeds
    // included, so the text before it comes back exactly from these ends.
    struct StoredChange {
        qsizetype from = 0;
        qsizetype removed = 0;
        qsizetype added = 0;
        friend bool operator==(const StoredChange&, const StoredChange&) = default;
    };
    const StoredChange& lastChange() const { return m_last; }

private:
    void replace(qsizetype from, qsizetype to, const QString& text);
    // Finds the CR LF pairs again after [from, to) became `inserted` units.
    void pairsReplaced(qsizetype from, qsizetype to, qsizetype inserted);
    QString displayOf(qsizetype from, qsizetype to) const;
    // The first unit of the stored range [from, to) that the display text
    // shows otherwise (a break other than a line feed), or its end.
    const char16_t* firstSpecialBreak(qsizetype from, qsizetype to) const;

    QString m_stored;
    // Stored offsets of the CR of every CR LF pair, ascending.
    std::vector<qsizetype> m_crlf;
    StoredChange m_last;
};

// How many units two texts share at their start, and then at their end
// (never overlapping the start): what a reported change did not change.
struct SharedEnds {
    qsizetype head = 0;
    qsizetype tail = 0;
};
SharedEnds sharedEnds(QStringView before, QStringView after);
// The same for what the editor's document reports after a change: a line
// separator there may stand for a line feed (lines sharing a block, see
// SoftBreaks).
SharedEnds sharedDocumentEnds(QStringView before, QStringView reported);

// Whether the editor's document turns this character into a block break.
inline bool isEditorBlockBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}
