/*
 * Turns dates, times and typed titles into the strings the calendar tool shows. Names, digits and
 * formats come from the QLocale passed in, while the joining words are English literals. The
 * placeholder's order of day and month is read out of the locale's own long date pattern. No
 * function here keeps state between calls.
 */
#include "calendar/CalendarTexts.h"

#include "platform/TimeFormat.h"

namespace CalendarTexts {

namespace {

// Whether the locale writes the day before the month in its long dates.
bool dayBeforeMonth(const QLocale& locale)
{
    const QString format = locale.dateFormat(QLocale::LongFormat);
    // Still -1 at the first M means the month leads. "dddd, d MMMM yyyy" skips the run of four,
    // sets day at the single d and gives true; "dddd, MMMM d, yyyy" reaches M first and gives
    // false.
    qsizetype day = -1;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format.at(i) == QLatin1Char('\'')) { // quoted text is no field
            const qsizetype close = format.indexOf(QLatin1Char('\''), i + 1);
            if (close < 0)
                break;
            i = close;
            continue;
        }
        if (format.at(i) == QLatin1Char('M'))
            return day >= 0;
        if (format.at(i) == QLatin1Char('d')) {
            qsizetype run = i;
            while (run < format.size() && format.at(run) == QLatin1Char('d'))
                ++run;
            if (run - i <= 2) // "dddd" is the weekday
                day = i;
            // The loop's ++i then lands just after the run.
            i = run - 1;
        }
    }
    return false;
}

bool isSpaceOrTab(QChar c)
{
    // Separator_Space also takes in no-break spaces; line breaks fall outside it, so trimmedTitle
    // keeps them.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

QString monthTitle(QDate month, const QLocale& locale)
{
    return locale.standaloneMonthName(month.month(), QLocale::LongFormat);
}

QString yearText(QDate month, const QLocale& locale)
{
    return locale.toString(month, QStringLiteral("yyyy"));
}

QString dayLabel(QDate day, bool hasEvents, const QLocale& locale)
{
    const QString date = locale.toString(day, QLocale::LongFormat);
    return hasEvents ? date + QStringLiteral(", has events") : date;
}

QString emptyDayText(QDate day, QDate today, const QLocale& locale)
{
    if (day == today)
        return QStringLiteral("Nothing today");
    return QStringLiteral("Nothing on ") + locale.dayName(day.dayOfWeek(), QLocale::LongFormat) + QLatin1Char(' ')
           + locale.toString(day, QStringLiteral("d"));
}

QString newEventPlaceholder(QDate day, const QLocale& locale)
{
    const QString month = locale.monthName(day.month(), QLocale::ShortFormat);
    const QString number = locale.toString(day, QStringLiteral("d"));
    return QStringLiteral("New event on ")
           + (dayBeforeMonth(locale) ? number + QLatin1Char(' ') + month : month + QLatin1Char(' ') + number);
}

QString startText(const QDateTime& start, bool allDay, const QLocale& locale)
{
    if (allDay)
        return QStringLiteral("all day");
    // An event stored in another time zone is shown at the user's clock time.
    return locale.toString(start.toLocalTime().time(), shortTimeFormat(locale));
}

QString trimmedTitle(const QString& title)
{
    // [begin, end) shrinks from both sides: two spaces, "a b" and a tab give begin 2, end 5 and
    // mid(2, 3). In a blank title the two meet and the result is empty.
    qsizetype begin = 0, end = title.size();
    while (begin < end && isSpaceOrTab(title.at(begin)))
        ++begin;
    while (end > begin && isSpaceOrTab(title.at(end - 1)))
        --end;
    return title.mid(begin, end - begin);
}

} // namespace CalendarTexts
