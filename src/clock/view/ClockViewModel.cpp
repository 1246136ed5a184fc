/*
 * Turns the work clock's numbers into the texts, flags and shares the widgets show, and passes the
 * button actions back to it. Values are computed anew on each call from a clock held by reference,
 * which must outlive this object. The header and the worked time go by now(), while toggling and
 * the chart's idea of today go by currentTime().
 */
#include "clock/view/ClockViewModel.h"

#include "clock/WorkClock.h"
#include "clock/view/ClockFormat.h"

ClockViewModel::ClockViewModel(WorkClock& clock, QLocale locale)
    : m_clock(clock)
    , m_locale(std::move(locale))
{
}

QString ClockViewModel::timeText() const
{
    return m_locale.toString(m_clock.now().toLocalTime().time(), shortTimeFormat(m_locale));
}

QString ClockViewModel::dateText() const
{
    return m_locale.toString(m_clock.now().toLocalTime().date(), abbreviatedDateFormat(m_locale));
}

QString ClockViewModel::clockButtonText() const
{
    return m_clock.isClockedIn() ? QStringLiteral("Clock Out") : QStringLiteral("Clock In");
}

bool ClockViewModel::clockButtonProminent() const
{
    return !m_clock.isClockedIn();
}

double ClockViewModel::ringShare() const
{
    // The leading :: reaches the free function; without it the name would find this member, which
    // takes no arguments.
    return ::ringShare(m_clock.remaining(), m_clock.onBreak());
}

QString ClockViewModel::ringTimeText() const
{
    const int remaining = m_clock.remaining();
    // Minutes are not carried into hours: 65 seconds give 1:05, 1500 give 25:00 and 3600 give
    // 60:00.
    return QString::asprintf("%d:%02d", remaining / 60, remaining % 60);
}

QString ClockViewModel::ringCaption() const
{
    return m_clock.onBreak() ? QStringLiteral("break left") : QStringLiteral("focus left");
}

QString ClockViewModel::ringAccessibleLabel() const
{
    // Split the same way as the visible time, so 1505 seconds of focus read as "25 minutes 5
    // seconds of focus left".
    const int remaining = m_clock.remaining();
    return QString::number(remaining / 60) + QStringLiteral(" minutes ") + QString::number(remaining % 60)
         + QStringLiteral(" seconds of ") + (m_clock.onBreak() ? QStringLiteral("break") : QStringLiteral("focus"))
         + QStringLiteral(" left");
}

QString ClockViewModel::startPauseText() const
{
    return m_clock.running() ? QStringLiteral("Pause") : QStringLiteral("Start");
}

QString ClockViewModel::workedTodayText() const
{
    return formatDuration(m_clock.worked(m_clock.now()));
}

QString ClockViewModel::roundsText() const
{
    return QString::number(m_clock.roundsToday()) + QStringLiteral(" of ") + QString::number(kDailyRoundGoal);
}

QList<ClockViewModel::ChartDay> ClockViewModel::chartDays() const
{
    // Read once before the loop, so the days are all compared with the same date even if midnight
    // passes meanwhile.
    const QDate today = m_clock.currentTime().toLocalTime().date();
    QList<ChartDay> days;
    for (const QDateTime& date : m_clock.recentDays()) {
        ChartDay day;
        day.date = date;
        day.seconds = m_clock.worked(date);
        const QDate local = date.toLocalTime().date();
        day.today = local == today;
        day.label = day.today ? QStringLiteral("Today") : m_locale.dayName(local.dayOfWeek(), QLocale::ShortFormat);
        // The spoken label keeps the full weekday name for the current day too, where the visible
        // one says "Today".
        day.accessibleLabel = m_locale.dayName(local.dayOfWeek(), QLocale::LongFormat) + QStringLiteral(": ")
                            + formatDuration(day.seconds) + QStringLiteral(" worked");
        days.append(day);
    }
    return days;
}

double ClockViewModel::chartScale(const QList<ChartDay>& days)
{
    QList<double> seconds;
    for (const ChartDay& day : days)
        seconds.append(day.seconds);
    return ::chartScale(seconds);
}

void ClockViewModel::toggleClock()
{
    m_clock.toggle(m_clock.currentTime());
}

void ClockViewModel::startPause()
{
    // Start and Pause are one action: the new state is the opposite of what the clock reports at
    // the click.
    m_clock.setRunning(!m_clock.running());
}

void ClockViewModel::reset()
{
    m_clock.reset();
}
