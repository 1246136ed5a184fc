#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <atomic>
#include <type_traits>

// The clock RecentVersions keeps time by. Tests move it on instead of
// sleeping through a sync client's delay.
namespace RecentClock {

qint64 nowMs();
void advance(qint64 ms);

} // namespace RecentClock

// The versions of a file a store read or wrote since it started. Another
// program that read one of them and wrote its own change on it (a sync
// client delivering the other machine's version, seconds or minutes later)
// made that change on an older version of ours: merged against the newest
// one, it would look as if it had deleted what the user typed in between.
// So every version stays a possible starting point for a long while, within
// a bounded amount of memory: texts are kept as the stretch that differs
// from the next newer version, so an hour of typing costs what was typed.
template <typename Version>
class RecentVersions
{
public:
    // How long after it was replaced a version may still have been read
    // (a sync client that was offline, a machine that slept a while).
    static constexpr qint64 kWindowMs = 2 * 60 * 60 * 1'000;
    // Versions with a weight of their own each cost this much more.
    static constexpr qsizetype kMaxVersions = 200'000;

    // `units` weighs the version; the oldest go once the total passes
    // `maxUnits` (the newest always stays).
    explicit RecentVersions(qsizetype maxUnits = 0)
        : m_maxUnits(maxUnits)
    {
    }

    void add(const Version& version, qsizetype units = 1)
    {
        const qint64 now = RecentClock::nowMs();
        // The same version again (read back, or written unchanged) stays
        // one starting point.
        if (!m_entries.isEmpty() && m_newest == version)
            return;
        if (!m_entries.isEmpty()) {
            Entry& previous = m_entries.last();
            if constexpr (kAsStretches) {
                previous.stretch = stretchOf(version, m_newest);
                previous.units = previous.stretch.text.size() + kStretchUnits;
            }
            m_total += previous.units;
        }
        m_newest = version;
        Entry entry;
        entry.writtenAt = now;
        if constexpr (!kAsStretches)
            entry.version = version;
        entry.units = kAsStretches ? 0 : units;
        m_entries.append(std::move(entry));
        if constexpr (kAsStretches)
            m_newestUnits = units;
        // What was replaced longer ago than the window can't be a starting
        // point any more, nor can the oldest once the memory is spent.
        while (m_entries.size() > 1
               && (m_entries.at(1).writtenAt < now - kWindowMs || m_entries.size() > kMaxVersions
                   || (m_maxUnits > 0 && m_total + newestUnits() > m_maxUnits))) {
            m_total -= m_entries.constFirst().units;
            m_entries.removeFirst();
        }
    }

    // Of the versions another program may have started from (ours still
    // within the window, and `known`, the file as last read or written),
    // the one `distance` scores lowest. Of equals the older wins: taking a
    // newer one than theirs started from would take what was typed in
    // between for something they deleted, while an older one at worst
    // shows a change of ours as made on both sides, and keeps both.
    template <typename Distance>
    Version closest(const Version& known, Distance&& distance) const
    {
        Version best = known;
        qsizetype fewest = distance(known);
        const qint64 since = RecentClock::nowMs() - kWindowMs;
        Version version = m_newest;
        for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
            if (i < m_entries.size() - 1) {
                if constexpr (kAsStretches)
                    version = applied(version, m_entries.at(i).stretch);
                else
                    version = m_entries.at(i).version;
            }
            if (i + 1 < m_entries.size() && m_entries.at(i + 1).writtenAt < since)
                break;
            const qsizetype apart = distance(version);
            if (apart <= fewest) {
                fewest = apart;
                best = version;
            }
        }
        return best;
    }

    // For the keyed merges, whose own rule picks: oldest first, then `known`.
    QList<Version> candidates(const Version& known) const
    {
        QList<Version> versions;
        closest(known, [&versions](const Version& version) {
            versions.prepend(version);
            return qsizetype(0);
        });
        return versions;
    }

    qsizetype size() const { return m_entries.size(); }
    // The memory the versions take, in the units they were weighed in.
    qsizetype units() const { return m_total + newestUnits(); }

private:
    static constexpr bool kAsStretches = std::is_same_v<Version, QString>;
    // What a stretch costs besides its text, in characters (two bytes each).
    static constexpr qsizetype kStretchUnits = 40;

    // An older text as the stretch it differs in from the next newer one:
    // older = newer.first(head) + text + newer.last(tail).
    struct Stretch {
        qsizetype head = 0;
        qsizetype tail = 0;
        QString text;
    };
    static Stretch stretchOf(const QString& newer, const QString& older)
    {
        const qsizetype shorter = std::min(newer.size(), older.size());
        Stretch s;
        while (s.head < shorter && newer[s.head] == older[s.head])
            ++s.head;
        while (s.tail < shorter - s.head && newer[newer.size() - 1 - s.tail] == older[older.size() - 1 - s.tail])
            ++s.tail;
        s.text = older.sliced(s.head, older.size() - s.head - s.tail);
        return s;
    }
    static QString applied(const QString& newer, const Stretch& s)
    {
        QString older;
        older.reserve(s.head + s.text.size() + s.tail);
        older.append(QStringView(newer).first(s.head));
        older.append(s.text);
        older.append(QStringView(newer).last(s.tail));
        return older;
    }

    struct Empty {
    };
    struct Entry {
        // The version itself, or (texts) how it differs from the next one;
        // the newest is m_newest.
        std::conditional_t<kAsStretches, Empty, Version> version {};
        std::conditional_t<kAsStretches, Stretch, Empty> stretch {};
        qint64 writtenAt = 0;
        qsizetype units = 0;
    };
    qsizetype newestUnits() const
    {
        if (m_entries.isEmpty())
            return 0;
        return kAsStretches ? m_newestUnits : m_entries.constLast().units;
    }

    QList<Entry> m_entries;
    Version m_newest {};
    qsizetype m_newestUnits = 0;
    // The units of every entry but the newest.
    qsizetype m_total = 0;
    qsizetype m_maxUnits = 0;
};
