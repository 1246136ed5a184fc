/*
 * Keeps undo and redo steps on two stacks, with the next step to take at the back of each.
 * `record` merges or pushes a change and empties the redo side; `undo` and `redo` move a step
 * across and return it without changing the text themselves. `m_units` counts both stacks, so
 * whatever drops a step must subtract it, and `m_open` says whether the next change may join the
 * newest step.
 */
#include "notes/EditHistory.h"

void EditHistory::clear()
{
    m_undo.clear();
    m_redo.clear();
    m_units = 0;
    m_open = false;
}

void EditHistory::rebase(qsizetype at, qsizetype removed, qsizetype added)
{
    m_open = false;
    const qsizetype delta = added - removed;
    // The change as it stands in the text each step is taken back from (or
    // made again in): undo steps from the newest back, redo steps from the
    // next one on. A step left wholly before it moves it; one after it moves.
    qsizetype change = at;
    for (auto step = m_undo.rbegin(); step != m_undo.rend(); ++step) {
        if (change + removed <= step->at) {
            step->at += delta;
        } else if (change >= step->at + step->inserted.size()) {
            // If the step typed 3 units at 10 and the outside change is at 20, the step stays, and
            // older steps are compared with the change at 17, where it stood before that typing.
            change += step->removed.size() - step->inserted.size();
        } else {
            for (auto gone = step; gone != m_undo.rend(); ++gone)
                m_units -= units(*gone);
            // `step.base()` is one past the touched step, so it goes along with the older ones in
            // front of it.
            m_undo.erase(m_undo.begin(), step.base());
            break;
        }
    }
    change = at;
    for (auto step = m_redo.rbegin(); step != m_redo.rend(); ++step) {
        if (change + removed <= step->at) {
            step->at += delta;
        } else if (change >= step->at + step->removed.size()) {
            // Before a redo step is made again the text holds its `removed`, so the two lengths
            // swap roles here.
            change += step->inserted.size() - step->removed.size();
        } else {
            for (auto gone = step; gone != m_redo.rend(); ++gone)
                m_units -= units(*gone);
            m_redo.erase(m_redo.begin(), step.base());
            break;
        }
    }
}

bool EditHistory::merge(const Step& step)
{
    if (!m_open || m_undo.empty() || m_undo.back().kind != step.kind)
        return false;
    Step& last = m_undo.back();
    switch (step.kind) {
    case Kind::typing:
        // A typed line break ends the run: each line typed is a step.
        if (!step.removed.isEmpty() || step.at != last.at + last.inserted.size() || last.inserted.endsWith(u'\n'))
            return false;
        last.inserted += step.inserted;
        return true;
    case Kind::backward:
        // In "abc", Backspace removes "c" at 2, then "b" at 1: 1 + 1 meets the old start, giving
        // one step that removed "bc" at 1.
        if (!step.inserted.isEmpty() || !last.inserted.isEmpty() || step.at + step.removed.size() != last.at)
            return false;
        last.removed.prepend(step.removed);
        last.at = step.at;
        return true;
    case Kind::forward:
        // Delete leaves the caret where it is, so a run shares one offset and its text grows at
        // the end.
        if (!step.inserted.isEmpty() || !last.inserted.isEmpty() || step.at != last.at)
            return false;
        last.removed += step.removed;
        return true;
    case Kind::other: return false;
    }
    return false;
}

void EditHistory::record(qsizetype at, QString removed, QString inserted, Kind kind)
{
    for (const Step& step : m_redo)
        m_units -= units(step);
    m_redo.clear();
    Step step{at, std::move(removed), std::move(inserted), kind};
    // Counted before merging, as the units are kept either way, in the newest step or in a new
    // one.
    m_units += units(step);
    if (!merge(step))
        m_undo.push_back(std::move(step));
    m_open = kind != Kind::other;
    trim();
}

void EditHistory::trim()
{
    while (m_units > m_keptUnits && m_undo.size() > 1) {
        m_units -= units(m_undo.front());
        m_undo.pop_front();
    }
}

std::optional<EditHistory::Step> EditHistory::undo(QStringView text)
{
    m_open = false;
    if (m_undo.empty())
        return std::nullopt;
    Step step = std::move(m_undo.back());
    m_undo.pop_back();
    // The length is checked first because `sliced` must stay within the text.
    if (step.at + step.inserted.size() > text.size() || text.sliced(step.at, step.inserted.size()) != step.inserted) {
        clear();
        return std::nullopt;
    }
    m_redo.push_back(step);
    return step;
}

std::optional<EditHistory::Step> EditHistory::redo(QStringView text)
{
    m_open = false;
    if (m_redo.empty())
        return std::nullopt;
    Step step = std::move(m_redo.back());
    m_redo.pop_back();
    if (step.at + step.removed.size() > text.size() || text.sliced(step.at, step.removed.size()) != step.removed) {
        clear();
        return std::nullopt;
    }
    m_undo.push_back(step);
    return step;
}
