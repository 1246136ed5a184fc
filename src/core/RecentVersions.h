#pragma once

#include <QElapsedTimer>
#include <QList>

// The versions of a file a store read or wrote lately. Another program that read
// the file a moment before one of our writes and then wrote its own change
// (a sync client that reads, adds and renames its file over ours) made that
// change on an older version of ours: merged against the newest one, it
// would look as if it had deleted what the user typed in between. A version
// counts as such a starting point only while it was on disk a moment ago.
template <typename Version>
class RecentVersions
{
public:
    // How long after it was replaced a version may still have been read.
    static constexpr qint64 kWindowMs = 5'000;
    // Ten keys a second fill the window with fifty; the units cap keeps
    // long documents to a few.
    static constexpr int kMaxVersions = 64;

    // `units` weighs the version; the oldest go once the total passes
    // `maxUnits` (the newest always stays).
    explicit RecentVersions(qsizetype maxUnits = 0)
        : m_maxUnits(maxUnits)
    {
    }

    void add(const Version& version, qsizetype units = 1)
    {
        const qint64 now = clock().elapsed();
        // What was replaced longer ago than the window can't be a starting point any more.
        while (m_entries.size() > 1 && m_entries.at(1).writtenAt < now - kWindowMs)
            m_entries.removeFirst();
        m_entries.append({version, now, units});
        qsizetype total = 0;
        for (const Entry& entry : std::as_const(m_entries))
            total += entry.units;
        while (m_entries.size() > kMaxVersions || (m_entries.size() > 1 && m_maxUnits > 0 && total > m_maxUnits)) {
            total -= m_entries.constFirst().units;
            m_entries.removeFirst();
        }
    }

    // The versions another program may have started from, oldest first:
    // ours that were on disk within the window, then `known`, the file as
    // last read or written.
    QList<Version> candidates(const Version& known) const
    {
        const qint64 since = clock().elapsed() - kWindowMs;
        QList<Version> versions;
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            const qint64 replaced =
                i + 1 < m_entries.size() ? m_entries.at(i + 1).writtenAt : m_entries.at(i).writtenAt;
            if (replaced >= since)
                versions.append(m_entries.at(i).version);
        }
        versions.append(known);
        return versions;
    }

private:
    struct Entry {
        Version version;
        qint64 writtenAt = 0;
        qsizetype units = 1;
    };
    static const QElapsedTimer& clock()
    {
        static const QElapsedTimer timer = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return timer;
    }

    QList<Entry> m_entries;
    qsizetype m_maxUnits = 0;
};
