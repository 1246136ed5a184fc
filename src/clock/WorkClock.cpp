/*
 * Keeps a record of shifts and finished focus rounds next to a countdown that loses one second per
 * tick(). A tick moves m_now first and the countdown after it, so a round that ends on that tick
 * is booked on the day m_now has just reached. Changes made here to the record go into m_saved,
 * are announced with savedChanged and are then written by save(); the countdown stays in memory.
 * Records changed elsewhere come in through takeStored(), and a damaged one waits in m_unreadable
 * until the next save sets it aside.
 */
#include "clock/WorkClock.h"

#include "clock/DaySplit.h"
#include "platform/Defaults.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QtDebug>

WorkClock::WorkClock(Defaults& defaults, Services services, bool startTimer, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_services(std::move(services))
{
    m_now = m_services.currentTime();
    const QJsonValue stored = m_defaults.value(kDefaultsKey);
    const SavedRead read = readWorkClockSaved(stored);
    m_saved = read.saved;
    // A value that was only repaired is held back as well: m_saved no longer has the entries that
    // were dropped or clamped, so the next save would erase them for good.
    if (read.outcome == SavedReading::repaired || read.outcome == SavedReading::unreadable)
        m_unreadable = stored;
    // The record is the user's: days worked here and in another program
    // (the file synced from another machine, edited by hand) both stay.
    m_defaults.setValueMerge(kDefaultsKey, &mergedWorkClockStored);
    connect(&m_defaults, &Defaults::changedElsewhere, this, [this](const QStringList& keys) {
        if (keys.contains(kDefaultsKey))
            takeStored();
    });

    m_timer.setInterval(kTickMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    // The tick runs as a task of its own on the main thread, and not at all
    // once the clock is gone.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(
            this, [clock = QPointer<WorkClock>(this)] {
                if (clock)
                    clock->tick(clock->currentTime());
            },
            Qt::QueuedConnection);
    });
    if (startTimer) {
        m_timer.start();
        // The day's totals and "Today" move at once when the day turns, not
        // at the next tick; the focus timer counts ticks only.
        connect(&WallClock::instance(), &WallClock::dayChanged, this, [this] {
            const QDateTime now = currentTime();
            if (now != m_now) {
                m_now = now;
                Q_EMIT nowChanged();
            }
        });
    }
}

void WorkClock::tick(const QDateTime& date)
{
    if (date != m_now) {
        m_now = date;
        Q_EMIT nowChanged();
    }
    // m_now has to advance even while the countdown stands still, because the open shift and
    // today's rounds are worked out from it.
    if (!m_running)
        return;
    // remainingChanged fires for 0 here and again below for 300 or 1500, so listeners see the
    // period reach its end before the next length appears.
    setRemaining(m_remaining - 1);
    if (m_remaining >= 1)
        return;
    if (!m_services.testing && m_services.chime)
        m_services.chime();
    if (!m_onBreak) {
        const QString key = dayKey(m_now);
        m_saved.rounds.insert(key, addRound(m_saved.rounds.value(key, 0)));
        Q_EMIT savedChanged();
        save();
    }
    setOnBreak(!m_onBreak);
    setRemaining(m_onBreak ? kBreakSeconds : kFocusSeconds);
    // m_onBreak has just been flipped. A finished focus period therefore runs straight on into its
    // 300-second break, while a finished break stops with 1500 on the count and waits to be
    // started.
    setRunning(m_onBreak);
}

void WorkClock::toggle(const QDateTime& at)
{
    if (!m_saved.clockedInAt) {
        m_saved.clockedInAt = at;
    } else {
        // Each piece is added to what its day already holds, so several shifts on one day sum up.
        // When `at` is not later than the clock-in there are no pieces, and the shift ends with
        // nothing added.
        for (const DayPiece& piece : splitAtMidnights(*m_saved.clockedInAt, at))
            m_saved.worked.insert(piece.key, addWorked(m_saved.worked.value(piece.key, 0), piece.seconds));
        m_saved.clockedInAt.reset();
    }
    Q_EMIT savedChanged();
    save();
}

void WorkClock::reset()
{
    // Leaving a period this way counts no round, since that happens in tick() when the count runs
    // out.
    setRunning(false);
    setOnBreak(false);
    setRemaining(kFocusSeconds);
}

void WorkClock::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    Q_EMIT runningChanged();
}

void WorkClock::setOnBreak(bool onBreak)
{
    if (onBreak == m_onBreak)
        return;
    m_onBreak = onBreak;
    Q_EMIT onBreakChanged();
}

void WorkClock::setRemaining(int remaining)
{
    if (remaining == m_remaining)
        return;
    m_remaining = remaining;
    Q_EMIT remainingChanged();
}

int WorkClock::roundsToday() const
{
    return m_saved.rounds.value(dayKey(m_now), 0);
}

double WorkClock::worked(const QDateTime& on) const
{
    const double stored = m_saved.worked.value(dayKey(on), 0);
    if (!m_saved.clockedInAt)
        return stored;
    // The open shift clipped to the asked day directly: a clock-in later than
    // `now` has not begun yet and adds nothing.
    const double open = secondsOnDay(*m_saved.clockedInAt, m_now, on.toLocalTime().date());
    return addWorked(stored, open);
}

QList<QDateTime> WorkClock::recentDays() const
{
    QList<QDateTime> days;
    // Counting down from 4 puts the day four days back first and today last.
    for (int back = 4; back >= 0; --back) {
        const QDateTime day = m_now.addDays(-back);
        if (day.isValid())
            days.append(day);
    }
    return days;
}

QString WorkClock::dayKey(const QDateTime& date)
{
    return ::dayKey(date);
}

QList<DayPiece> WorkClock::split(const QDateTime& from, const QDateTime& to)
{
    return splitAtMidnights(from, to);
}

void WorkClock::takeStored()
{
    const QJsonValue stored = m_defaults.value(kDefaultsKey);
    const SavedRead read = readWorkClockSaved(stored);
    if (read.outcome == SavedReading::repaired || read.outcome == SavedReading::unreadable) {
        // Damaged from outside: the record here stays, and theirs is kept
        // aside before the next save writes over it.
        m_unreadable = stored;
        return;
    }
    // An equal record causes no signal. A different one is taken over whole and not saved again,
    // as it is what the preferences already hold.
    if (read.saved == m_saved)
        return;
    m_saved = read.saved;
    Q_EMIT savedChanged();
}

void WorkClock::save()
{
    // This comes first so that the damaged original has been put elsewhere before its key is
    // written over.
    keepUnreadableAside();
    m_defaults.setValue(kDefaultsKey, writeWorkClockSaved(m_saved));
}

void WorkClock::keepUnreadableAside()
{
    if (!m_unreadable)
        return;
    // Taking the value out of the member means it is set aside once, not again at every later
    // save.
    const QJsonValue value = *std::exchange(m_unreadable, std::nullopt);
    // A JSON document holds an object or an array at its top level, so a bare value such as a
    // string or a number is wrapped in an array of one.
    const QByteArray bytes = value.isObject() ? QJsonDocument(value.toObject()).toJson()
                             : value.isArray() ? QJsonDocument(value.toArray()).toJson()
                                               : QJsonDocument(QJsonArray {value}).toJson();
    const QString stamp = m_services.currentTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    // With no folder set, or when the file can't be written, the value goes under kUnreadableKey
    // instead.
    if (!m_services.folder.isEmpty()) {
        const QString path = QDir(m_services.folder).filePath(QStringLiteral("Work clock, unreadable %1.json").arg(stamp));
        if (SafeFile::write(path, bytes)) {
            qWarning("Work clock: the stored state could not be read whole; the original is kept in %s",
                     qPrintable(path));
            return;
        }
    }
    m_defaults.setValue(kUnreadableKey, value);
    qWarning("Work clock: the stored state could not be read whole; the original is kept under \"%s\"",
             qPrintable(kUnreadableKey));
}
