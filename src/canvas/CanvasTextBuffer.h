#pragma once

#include <QList>
#include <QString>

#include <algorithm>
#include <utility>

// The text of an item being edited in place, with its caret, its selection
// and its undo history, for texts of any length. A line edit lays its whole
// text out on every change, which for a megabyte of text costs a second or
// far more a keystroke; here every step looks only at the characters it
// passes over (a caret step at a few around the caret), so typing, moving,
// selecting and undoing cost the same in a long text as in a short one.
//
// The steps behave as a line edit's do: the caret moves by characters as
// they are seen (an emoji, a flag or a letter with its accents is one), by
// words (spaces and punctuation as Qt's line edit skips them) and to either
// end; Backspace takes one code point, Delete one character; undo takes back
// a run of typing or deleting at once, and restores the selection it replaced.
class CanvasTextBuffer
{
public:
    // Positions are in UTF-16 code units of the text, as QString counts them.
    const QString& text() const { return m_text; }
    qsizetype caret() const { return m_caret; }
    qsizetype anchor() const { return m_anchor; }
    bool hasSelection() const { return m_caret != m_anchor; }
    qsizetype selectionStart() const { return std::min(m_caret, m_anchor); }
    qsizetype selectionEnd() const { return std::max(m_caret, m_anchor); }
    QString selectedText() const;
    // Whether the text reads right to left, as its beginning says.
    bool rightToLeft() const { return m_rightToLeft; }

    // A text from elsewhere: the caret goes to its end and the history is
    // forgotten.
    void setText(const QString& text);

    // --- the caret -------------------------------------------------------------
    // Places the caret (never between the halves of a surrogate pair); with
    // `select` the anchor stays where it is.
    void setCaret(qsizetype at, bool select = false);
    void setSelection(qsizetype anchor, qsizetype caret);
    void selectAll();
    // The caret one character, one word, or to an end forwards or backwards
    // in the text's order.
    void moveChar(bool forward, bool select);
    void moveWord(bool forward, bool select);
    void moveToEnd(bool forward, bool select);
    // The neighbouring caret positions, in the text's order.
    qsizetype nextChar(qsizetype from) const;
    qsizetype previousChar(qsizetype from) const;
    qsizetype nextWord(qsizetype from) const;
    qsizetype previousWord(qsizetype from) const;

    // --- changes; each answers whether the text changed ------------------------
    // Typing: replaces the selection; typing on from where it ended joins
    // the same undo step.
    bool type(const QString& text);
    // A paste or an input method's commit: a step of its own.
    bool insert(const QString& text);
    // Replaces `length` code units from `from` (an input method's
    // replacement), as a step of its own.
    bool replace(qsizetype from, qsizetype length, const QString& with);
    bool removeSelection();
    // Backspace and Delete: the selection, or one code point before the
    // caret, or one character after it.
    bool removeBack();
    bool removeForward();
    // Ctrl+Backspace and Ctrl+Delete: the selection, or to the word's edge.
    bool removeWordBack();
    bool removeWordForward();
    bool undo();
    bool redo();
    bool canUndo() const { return !m_undo.isEmpty(); }
    bool canRedo() const { return !m_redo.isEmpty(); }

    // How many characters the caret steps have looked at since the last
    // call, to check that a step never reads the whole text.
    qsizetype takeExamined() const { return std::exchange(m_examined, 0); }

    // How far a caret step reads around the caret at first; it reads further
    // only inside a character longer than that.
    static constexpr qsizetype kWindow = 256;

private:
    enum class Kind { typing, removingBack, removingForward, other };
    struct Step {
        qsizetype at = 0;
        QString removed;
        QString inserted;
        qsizetype caretBefore = 0;
        qsizetype anchorBefore = 0;
        Kind kind = Kind::other;
    };
    bool change(qsizetype from, qsizetype length, const QString& with, Kind kind);
    void place(qsizetype caret, qsizetype anchor);
    void updateDirection();

    QString m_text;
    qsizetype m_caret = 0;
    qsizetype m_anchor = 0;
    bool m_rightToLeft = false;
    QList<Step> m_undo;
    QList<Step> m_redo;
    // The last undo step may take the next change (no caret move between).
    bool m_joinable = false;
    mutable qsizetype m_examined = 0;
};
