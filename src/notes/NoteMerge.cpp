#include "notes/NoteMerge.h"

#include <algorithm>

namespace NoteMerge {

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

QString merged(const QString& base, const QString& ours, const QString& theirs)
{
    if (theirs == base || theirs == ours)
        return ours;
    if (ours == base)
        return theirs;
    const Difference o = differenceOf(base, ours);
    const Difference t = differenceOf(base, theirs);
    const qsizetype oursEnd = base.size() - o.tail;
    const qsizetype theirsEnd = base.size() - t.tail;
    const QStringView written = QStringView(ours).sliced(o.head, ours.size() - o.head - o.tail);
    // Past their stretch, theirs holds the base text moved by this much.
    const qsizetype shift = theirs.size() - base.size();
    qsizetype from = 0;
    qsizetype to = 0;
    if (oursEnd <= t.head) {
        from = o.head;
        to = oursEnd;
    } else if (theirsEnd <= o.head) {
        from = o.head + shift;
        to = oursEnd + shift;
    } else {
        from = to = theirsEnd + shift;
    }
    QString result;
    result.reserve(theirs.size() - (to - from) + written.size());
    result.append(QStringView(theirs).first(from));
    result.append(written);
    result.append(QStringView(theirs).sliced(to));
    return result;
}

const QString& closestBase(const QList<QString>& versions, const QString& theirs)
{
    Q_ASSERT(!versions.isEmpty());
    qsizetype best = 0;
    qsizetype fewest = -1;
    for (qsizetype i = 0; i < versions.size(); ++i) {
        const QString& version = versions.at(i);
        const Difference d = differenceOf(version, theirs);
        const qsizetype changed = version.size() + theirs.size() - 2 * (d.head + d.tail);
        if (fewest < 0 || changed <= fewest) {
            fewest = changed;
            best = i;
        }
    }
    return versions.at(best);
}

} // namespace NoteMerge
