/*
 * Works out the clock tool's texts and proportions from plain numbers and a locale, keeping no
 * state between calls. The chart functions belong together: chartScale() picks the value that
 * fills the bar area, and chartBarHeight() measures a day against it. The date format is made by
 * cutting the locale's long format down, which keeps that locale's own order of day and month.
 */
#include "clock/view/ClockFormat.h"

#include "clock/WorkClock.h"

#include <cmath>

QString formatDuration(double seconds)
{
    // 2^62 keeps every conversion below exact and in range.
    constexpr double kLargest = 4.6e18;
    const double clamped = std::isfinite(seconds) ? std::clamp(seconds, 0.0, kLargest) : 0.0;
    // Seconds are cut off, not rounded: 3725 gives 62 whole minutes and reads "1h 2m", and 59.9
    // still reads "0m".
    const auto whole = qint64(std::trunc(clamped));
    const qint64 minutes = whole / 60;
    if (whole < 3600)
        return QString::number(minutes) + u'm';
    return QString::number(minutes / 60) + QStringLiteral("h ") + QString::number(minutes % 60) + u'm';
}

double ringShare(int remaining, bool onBreak)
{
    // The length is a double so that the division keeps its fraction: 750 left of 1500 gives 0.5,
    // where whole numbers would give 0.
    const double length = onBreak ? WorkClock::kBreakSeconds : WorkClock::kFocusSeconds;
    const double share = 1 - (1 - remaining / length);
    return std::max(share, kSmallestRingShare);
}

double chartScale(const QList<double>& seconds)
{
    // Starting from 3600 means the result is never zero, so chartBarHeight() can divide by it.
    double scale = kSmallestChartScale;
    for (double v : seconds)
        if (std::isfinite(v))
            scale = std::max(scale, v);
    return scale;
}

double chartBarHeight(double seconds, double scale, double areaHeight)
{
    const double v = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    // The smallest height is applied last and so wins over areaHeight when the area is lower than
    // 2. With a scale of 7200 and an area of 32, a day of 5400 seconds gets 24.
    return std::max(kSmallestBarHeight, std::min(areaHeight, v * areaHeight / scale));
}

namespace {

bool isField(QChar c)
{
    return c == u'd' || c == u'M' || c == u'y';
}

} // namespace

QString abbreviatedDateFormat(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Quoted literals never hold fields; skip them when looking for the year.
    const auto yearAt = [&](qsizetype& length) -> qsizetype {
        bool quoted = false;
        for (qsizetype i = 0; i < format.size(); ++i) {
            if (format[i] == u'\'')
                quoted = !quoted;
            else if (!quoted && format[i] == u'y') {
                length = 0;
                while (i + length < format.size() && format[i + length] == u'y')
                    ++length;
                return i;
            }
        }
        return -1;
    };
    qsizetype length = 0;
    // Each pass removes at least the year's own letters, so the loop ends; the search starts over
    // because the positions have shifted. "dddd, MMMM d, yyyy" loses ", yyyy" and ends up as "ddd,
    // MMM d".
    for (qsizetype at = yearAt(length); at >= 0; at = yearAt(length)) {
        // The year goes with the literal text that ties it to its neighbour:
        // the text before it when it ends the date, else the text after it.
        qsizetype start = at, end = at + length;
        bool last = true;
        for (qsizetype i = end; i < format.size(); ++i)
            if (isField(format[i]))
                last = false;
        if (last) {
            while (start > 0 && !isField(format[start - 1]))
                --start;
        } else {
            while (end < format.size() && !isField(format[end]))
                ++end;
        }
        format.remove(start, end - start);
    }
    // Four letters stand for the full name in Qt's date formats and three for the short one.
    format.replace(QStringLiteral("dddd"), QStringLiteral("ddd"));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

