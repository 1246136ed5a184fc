#include "notes/NoteMerge.h"

#include "core/KeyedMerge.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <vector>

namespace NoteMerge {

namespace {

// A text as its lines, without their breaks, and whether it ends in one.
struct Lines {
    QList<QStringView> lines;
    bool endsWithBreak = false;
};

Lines linesOf(const QString& text)
{
    Lines l;
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype at = text.indexOf(u'\n', from);
        if (at < 0) {
            l.lines.append(QStringView(text).sliced(from));
            break;
        }
        l.lines.append(QStringView(text).sliced(from, at - from));
        from = at + 1;
        l.endsWithBreak = from == text.size();
    }
    return l;
}

// The longest run of lines a and b share in order: for each line of a, the
// line of b it is matched with, or -1. Beyond this many pairs of lines to
// compare, the lines between the common start and end count as unmatched.
constexpr qsizetype kMaxPairs = 1'000'000;

QList<qsizetype> matchOf(const QList<QStringView>& a, const QList<QStringView>& b)
{
    QList<qsizetype> match(a.size(), -1);
    qsizetype head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) {
        match[head] = head;
        ++head;
    }
    qsizetype tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
        match[a.size() - 1 - tail] = b.size() - 1 - tail;
        ++tail;
    }
    const qsizetype n = a.size() - head - tail;
    const qsizetype m = b.size() - head - tail;
    if (n == 0 || m == 0 || n * m > kMaxPairs)
        return match;
    std::vector<int> longest(size_t((n + 1) * (m + 1)), 0);
    const auto at = [&](qsizetype i, qsizetype j) -> int& { return longest[size_t(i * (m + 1) + j)]; };
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j)
            at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    }
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n && j < m) {
        if (a[head + i] == b[head + j]) {
            match[head + i] = head + j;
            ++i;
            ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    return match;
}

QString joined(const QList<QStringView>& lines)
{
    QString text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text.append(u'\n');
        text.append(lines.at(i));
    }
    return text;
}

// How many characters lines that differ differ in. A line typed on (the two
// start alike) counts what was typed; every other line counts whole, with
// its break. Letters two lines happen to share elsewhere (the same last
// word) say nothing of one being made from the other.
qsizetype linesApart(const QList<QStringView>& a, const QList<QStringView>& b)
{
    const auto whole = [](QStringView line) { return line.size() + 1; };
    qsizetype total = 0;
    qsizetype j = 0;
    for (const QStringView line : a) {
        qsizetype k = j;
        Difference d;
        for (; k < b.size(); ++k) {
            d = differenceOf(line, b.at(k));
            if (d.head > 0 && 2 * (d.head + d.tail) >= std::min(line.size(), b.at(k).size()))
                break;
        }
        if (k == b.size()) {
            total += whole(line);
            continue;
        }
        for (; j < k; ++j)
            total += whole(b.at(j));
        total += line.size() + b.at(k).size() - 2 * (d.head + d.tail) + 1;
        j = k + 1;
    }
    for (; j < b.size(); ++j)
        total += whole(b.at(j));
    return total;
}

// Lines both sides changed, each in its own way.
void mergeBoth(const QList<QStringView>& base, const QList<QStringView>& oursChanged,
               const QList<QStringView>& theirsChanged, const Lines& oursWhole, const Lines& theirsWhole,
               qsizetype typing, QList<QString>& out)
{
    // Changes to different parts of one line (a word here, a box ticked
    // there) are both made. Across lines, what lies between the changes
    // may have been taken for the wrong line: every line stays instead.
    const QString b = joined(base);
    const QString o = joined(oursChanged);
    const QString t = joined(theirsChanged);
    const Difference dOurs = differenceOf(b, o);
    const Difference dTheirs = differenceOf(b, t);
    const qsizetype oursEnd = b.size() - dOurs.tail;
    const qsizetype theirsEnd = b.size() - dTheirs.tail;
    // Both wrote at one place: which goes first is not to be guessed.
    const bool samePlace = dOurs.head == oursEnd && dTheirs.head == theirsEnd && oursEnd == theirsEnd;
    const bool oneLine = base.size() == 1 && oursChanged.size() == 1 && theirsChanged.size() == 1;
    // A change at the end of the line is the line typed on. Put together
    // with a change in the same word before it (letters replaced, or put in
    // with a letter both happen to end in), it would glue two lines typed
    // on in two ways into one: "Buy the m" typed on as "Buy the milk" here
    // and "Buy the bread" there, "e" as "end" and "END", "call the e" as
    // "call the electr" and "call the plumbe".
    const auto apart = [&b](const Difference& first, qsizetype firstEnd, const Difference& second) {
        if (firstEnd > second.head)
            return false;
        if (second.tail > 0 || (firstEnd == first.head && firstEnd == second.head))
            return true;
        const QStringView between = QStringView(b).sliced(firstEnd, second.head - firstEnd);
        return std::any_of(between.cbegin(), between.cend(), [](QChar c) { return !c.isLetterOrNumber(); });
    };
    if (oneLine && !samePlace && (apart(dOurs, oursEnd, dTheirs) || apart(dTheirs, theirsEnd, dOurs))) {
        const QStringView written = QStringView(o).sliced(dOurs.head, o.size() - dOurs.head - dOurs.tail);
        const qsizetype shift = t.size() - b.size();
        const bool before = apart(dOurs, oursEnd, dTheirs);
        const qsizetype from = before ? dOurs.head : dOurs.head + shift;
        const qsizetype to = before ? oursEnd : oursEnd + shift;
        QString text = t.first(from);
        text.append(written);
        text.append(QStringView(t).sliced(to));
        for (const QStringView line : QStringView(text).split(u'\n'))
            out.append(line.toString());
        return;
    }
    // Otherwise every line of both stays, once: the lines they share in
    // order, and around them what each holds alone. A line both hold in
    // other places (moved on one side) is there as often as the side that
    // holds it more often has it. A line one side holds only the start of
    // (read while it was being typed on) is there as typed on; a line that
    // starts like one its own side holds too is a line of its own.
    // The line the user is typing on is theirs: it always stays.
    const auto typedOn = [](const QList<QStringView>& lines, const QList<QStringView>& other, const Lines& whole,
                            qsizetype keep) {
        QList<QStringView> kept;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QStringView line = lines.at(i);
            const bool partOfAnother =
                i != keep && !line.isEmpty() && std::any_of(other.cbegin(), other.cend(), [&](QStringView longer) {
                    return longer.size() > line.size() && longer.startsWith(line) && !whole.lines.contains(longer);
                });
            if (!partOfAnother)
                kept.append(line);
        }
        return kept;
    };
    const QList<QStringView> ours = typedOn(oursChanged, theirsChanged, oursWhole, typing);
    const QList<QStringView> theirs = typedOn(theirsChanged, oursChanged, theirsWhole, -1);
    const QList<qsizetype> match = matchOf(theirs, ours);
    QHash<QStringView, qsizetype> left;
    QHash<QStringView, qsizetype> inOurs;
    for (const QStringView line : ours)
        ++inOurs[line];
    for (const QStringView line : theirs)
        ++left[line];
    for (auto it = inOurs.cbegin(); it != inOurs.cend(); ++it)
        left[it.key()] = std::max(left.value(it.key()), it.value());
    const auto put = [&](QStringView line) {
        qsizetype& count = left[line];
        if (count <= 0)
            return;
        --count;
        out.append(line.toString());
    };
    const auto add = [&put](const QList<QStringView>& first, const QList<QStringView>& second) {
        for (const QStringView line : first)
            put(line);
        for (const QStringView line : second)
            put(line);
    };
    const auto runs = [&](const QList<QStringView>& theirsRun, const QList<QStringView>& oursRun) {
        // The same order on both sides, so two instances agree.
        if (joined(oursRun) < joined(theirsRun))
            add(oursRun, theirsRun);
        else
            add(theirsRun, oursRun);
    };
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < theirs.size() || j < ours.size()) {
        qsizetype next = i;
        while (next < theirs.size() && match[next] < 0)
            ++next;
        const qsizetype oursNext = next < theirs.size() ? match[next] : ours.size();
        runs(theirs.mid(i, next - i), ours.mid(j, oursNext - j));
        if (next == theirs.size())
            break;
        put(theirs.at(next));
        i = next + 1;
        j = oursNext + 1;
    }
}

// One side's change, in lines: base [from, to) became side [sideFrom, sideTo).
struct Hunk {
    qsizetype from = 0;
    qsizetype to = 0;
    qsizetype sideFrom = 0;
    qsizetype sideTo = 0;
};

QList<Hunk> hunksOf(const QList<qsizetype>& match, qsizetype sideSize)
{
    QList<Hunk> hunks;
    qsizetype i = 0;
    qsizetype s = 0;
    const qsizetype n = match.size();
    for (;;) {
        qsizetype next = i;
        while (next < n && match[next] < 0)
            ++next;
        const qsizetype sideNext = next < n ? match[next] : sideSize;
        if (next > i || sideNext > s)
            hunks.append({i, next, s, sideNext});
        if (next == n)
            break;
        i = next + 1;
        s = sideNext + 1;
    }
    return hunks;
}

// Lines put in at a place go before lines replaced from there on.
bool comesBefore(const Hunk& a, const Hunk& b)
{
    if (a.from != b.from)
        return a.from < b.from;
    return a.from == a.to && b.from != b.to;
}

// Whether a change touches the lines of base [from, to) another one changed
// (or, for lines put in, the same place): both sides' changes of them are
// then merged as one. Lines put in right before or after lines replaced
// touch nothing.
bool touches(const Hunk& h, qsizetype from, qsizetype to)
{
    if (from == to)
        return h.from == from && h.to == h.from;
    if (h.from == h.to)
        return h.from > from && h.from < to;
    return h.from < to && h.to > from;
}

bool sameLines(const QList<QStringView>& a, const QList<QStringView>& b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend());
}

// Lines only theirs changed take their change, but the line the user is
// typing on (`typing`, one of `ours`) stays as it is here. A longer line of
// theirs that starts with it is a line of theirs begun with the same words:
// the user's goes in right before it. A shorter one at its place or beside it
// (`typed` is the line then) is the user's line read a few keys ago, and
// gives way to it.
void copyTheirs(const QList<QStringView>& ours, qsizetype typing, const QList<QStringView>& theirs,
                QStringView typed, QList<QString>& out)
{
    const QStringView line = typing >= 0 ? ours.at(typing) : QStringView();
    bool put = line.isEmpty() || theirs.contains(line);
    for (const QStringView other : theirs) {
        if (!put && other.size() > line.size() && other.startsWith(line)) {
            out.append(line.toString());
            put = true;
        }
        if (other.isEmpty() || other.size() >= typed.size() || !typed.startsWith(other))
            out.append(other.toString());
    }
}

} // namespace

Difference differenceOf(QStringView before, QStringView after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    Difference d;
    while (d.head < shorter && before[d.head] == after[d.head])
        ++d.head;
    while (d.tail < shorter - d.head && before[before.size() - 1 - d.tail] == after[after.size() - 1 - d.tail])
        ++d.tail;
    return d;
}

QString merged(const QString& base, const QString& ours, const QString& theirs, qsizetype typing,
               qsizetype* typingNow)
{
    if (typingNow)
        *typingNow = typing;
    if (theirs == base || theirs == ours)
        return ours;
    if (ours == base && typing < 0)
        return theirs;
    const Lines b = linesOf(base);
    const Lines o = linesOf(ours);
    const Lines t = linesOf(theirs);
    const QList<Hunk> mine = hunksOf(matchOf(b.lines, o.lines), o.lines.size());
    const QList<Hunk> other = hunksOf(matchOf(b.lines, t.lines), t.lines.size());
    QList<QString> out;
    // Where the merge stands in base, ours and theirs.
    qsizetype i = 0;
    qsizetype io = 0;
    qsizetype it = 0;
    qsizetype nextMine = 0;
    qsizetype nextOther = 0;
    const auto copy = [&out](const QList<QStringView>& lines, qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k)
            out.append(lines.at(k).toString());
    };
    // Where the line being typed on went: unchanged lines keep their
    // order; of the lines a change gave, the one most like it.
    const auto follow = [&](qsizetype oursFrom, qsizetype oursTo, qsizetype outFrom, bool copied) {
        if (!typingNow || typing < oursFrom || typing >= oursTo)
            return;
        if (copied) {
            *typingNow = outFrom + typing - oursFrom;
            return;
        }
        const QStringView line = o.lines.at(typing);
        qsizetype longest = -1;
        for (qsizetype k = outFrom; k < out.size(); ++k) {
            const qsizetype shared = differenceOf(line, out.at(k)).head;
            if (out.at(k) == line) {
                *typingNow = k;
                return;
            }
            if (shared > longest) {
                longest = shared;
                *typingNow = k;
            }
        }
    };
    while (nextMine < mine.size() || nextOther < other.size()) {
        // The next change of either side, and every change of the other
        // side that touches the same lines of base.
        const bool mineFirst = nextOther == other.size()
                               || (nextMine < mine.size() && comesBefore(mine.at(nextMine), other.at(nextOther)));
        const Hunk& first = mineFirst ? mine.at(nextMine) : other.at(nextOther);
        qsizetype from = first.from;
        qsizetype to = first.to;
        qsizetype growOurs = 0;
        qsizetype growTheirs = 0;
        qsizetype mineCount = 0;
        qsizetype otherCount = 0;
        for (bool more = true; more;) {
            more = false;
            if (nextMine < mine.size() && touches(mine.at(nextMine), from, to)) {
                const Hunk& h = mine.at(nextMine++);
                to = std::max(to, h.to);
                growOurs += (h.sideTo - h.sideFrom) - (h.to - h.from);
                ++mineCount;
                more = true;
            }
            if (nextOther < other.size() && touches(other.at(nextOther), from, to)) {
                const Hunk& h = other.at(nextOther++);
                to = std::max(to, h.to);
                growTheirs += (h.sideTo - h.sideFrom) - (h.to - h.from);
                ++otherCount;
                more = true;
            }
        }
        const qsizetype copiedAt = out.size();
        copy(b.lines, i, from);
        follow(io, io + from - i, copiedAt, true);
        io += from - i;
        it += from - i;
        const qsizetype oursEnd = io + (to - from) + growOurs;
        const qsizetype theirsEnd = it + (to - from) + growTheirs;
        const QList<QStringView> mineLines = o.lines.mid(io, oursEnd - io);
        const QList<QStringView> otherLines = t.lines.mid(it, theirsEnd - it);
        const qsizetype typingHere = typing >= io && typing < oursEnd ? typing - io : -1;
        const qsizetype groupAt = out.size();
        const bool besideTyping = typing >= 0 && typing >= io - 1 && typing <= oursEnd && typing < o.lines.size();
        if (otherCount == 0 || sameLines(mineLines, otherLines))
            copy(o.lines, io, oursEnd);
        else if (mineCount == 0)
            copyTheirs(mineLines, typingHere, otherLines, besideTyping ? o.lines.at(typing) : QStringView(), out);
        else
            mergeBoth(b.lines.mid(from, to - from), mineLines, otherLines, o, t, typingHere, out);
        follow(io, oursEnd, groupAt, otherCount == 0 || sameLines(mineLines, otherLines));
        i = to;
        io = oursEnd;
        it = theirsEnd;
    }
    const qsizetype copiedAt = out.size();
    copy(b.lines, i, b.lines.size());
    follow(io, io + b.lines.size() - i, copiedAt, true);
    QString result = out.join(u'\n');
    if (!out.isEmpty() && mergedValue(b.endsWithBreak, o.endsWithBreak, t.endsWithBreak))
        result.append(u'\n');
    return result;
}

qsizetype distance(const QString& version, const QString& theirs, qsizetype over)
{
    const qsizetype least = std::abs(version.size() - theirs.size());
    if (over >= 0 && least > over)
        return least;
    const Lines v = linesOf(version);
    const Lines t = linesOf(theirs);
    const QList<qsizetype> match = matchOf(v.lines, t.lines);
    qsizetype total = v.endsWithBreak != t.endsWithBreak ? 1 : 0;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < v.lines.size() || j < t.lines.size()) {
        qsizetype next = i;
        while (next < v.lines.size() && match[next] < 0)
            ++next;
        const qsizetype theirsNext = next < v.lines.size() ? match[next] : t.lines.size();
        if (next > i || theirsNext > j)
            total += linesApart(v.lines.mid(i, next - i), t.lines.mid(j, theirsNext - j));
        if (next == v.lines.size())
            break;
        i = next + 1;
        j = theirsNext + 1;
    }
    return std::max(total, least);
}

} // namespace NoteMerge
