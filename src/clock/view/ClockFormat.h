#pragma once

#include <QList>
#include <QLocale>
#include <QString>

#include "platform/TimeFormat.h"

// The clock tool's texts and measures that need no widget.

// "0m" .. "59m" under an hour, else "1h 0m", "25h 1m": whole minutes,
// truncated. Values the clock cannot give (negative, not finite, beyond a
// 64-bit count) read as the nearest it can.
QString formatDuration(double seconds);

// The share of the ring still to go: remaining of the period's length, but
// never below a dot, so a finished count still shows where the arc ends.
double ringShare(int remaining, bool onBreak);
inline constexpr double kSmallestRingShare = 0.001;

// The chart: a day with an hour of work fills the bar area until a longer
// day sets the scale; an empty day still shows a 2-point stub.
double chartScale(const QList<double>& seconds);
double chartBarHeight(double seconds, double scale, double areaHeight);
inline constexpr double kSmallestChartScale = 3600;
inline constexpr double kSmallestBarHeight = 2;
inline constexpr int kDailyRoundGoal = 8;


// A short date in the locale's own order and words: abbreviated weekday,
// abbreviated month and day, no year ("Tue, Jun 4"; "Di., 4. Juni").
QString abbreviatedDateFormat(const QLocale& locale);
