#pragma once

#include <QString>
#include <QStringView>

#include <deque>
#include <optional>
#include <vector>

// The note editor's undo and redo, kept on the note's own text rather than
// on what the editor's document shows: the document holds every block break
// as one and cuts long lines with soft breaks of its own, so its history
// could give back neither CR LF, a lone CR, U+2028 and U+2029 as they were
// nor a paragraph longer than a block. Each step holds the units it removed
// and inserted, so undo and redo give back the exact text before and after
// it, whatever its size.
class EditHistory
{
public:
    // Keys typed at the caret, Backspace and Delete each make one step of a
    // run of them; any other change is a step of its own.
    enum class Kind { other, typing, backward, forward };

    // The units [at, at + removed.size()) of the text became `inserted`.
    struct Step {
        qsizetype at = 0;
        QString removed;
        QString inserted;
        Kind kind = Kind::other;
    };

    // The units every step held together are kept up to this many (the
    // oldest steps go first); the latest step is kept whatever its size.
    static constexpr qsizetype kKeptUnits = 64 * 1024 * 1024;
    explicit EditHistory(qsizetype keptUnits = kKeptUnits)
        : m_keptUnits(keptUnits)
    {
    }

    void record(qsizetype at, QString removed, QString inserted, Kind kind);
    // The next change starts a step of its own.
    void close() { m_open = false; }
    void clear();
    // Another program changed the text: its units [at, at + removed) became
    // `added` units. Steps apart from that change move with it and still
    // undo and redo; a step it touched, and every step older than that,
    // can no longer be given back and goes.
    void rebase(qsizetype at, qsizetype removed, qsizetype added);

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    // The step to take back from `text`, moved to the redo side; none when
    // there is none, or when the text no longer holds what the step left
    // (then the history is dropped: it belongs to another text).
    std::optional<Step> undo(QStringView text);
    // The step to make again, moved back to the undo side.
    std::optional<Step> redo(QStringView text);

    qsizetype keptUnits() const { return m_units; }

private:
    static qsizetype units(const Step& step) { return step.removed.size() + step.inserted.size(); }
    bool merge(const Step& step);
    void trim();

    std::deque<Step> m_undo;
    std::vector<Step> m_redo;
    qsizetype m_keptUnits;
    qsizetype m_units = 0;
    bool m_open = false;
};
