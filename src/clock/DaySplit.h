#pragma once

#include "platform/DayStart.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// Cutting time at local midnights, in the user's current time zone. Days that
// lose or gain an hour to daylight saving, and days whose midnight does not
// exist, are measured by the moments that really occur on them.

// One calendar day's share of an interval.
struct DayPiece {
    QString key;
    double seconds = 0;
    bool operator==(const DayPiece&) const = default;
};

// "%04d-%02d-%02d" of the local year, month and day; an invalid date gives
// zeros for the parts it lacks.
QString dayKey(const QDateTime& moment);
QString dayKey(QDate day);

// `from`..`to` cut at every local midnight, one piece per calendar day
// touched, in time order; the seconds (with fractions) add up to the whole.
// Empty when `from` is not earlier than `to`.
QList<DayPiece> splitAtMidnights(const QDateTime& from, const QDateTime& to);

// The seconds of `from`..`to` that fall on `day`: the same number as that
// day's piece of splitAtMidnights, found without walking the days between, so
// it costs the same whether the interval began a minute or a century ago.
double secondsOnDay(const QDateTime& from, const QDateTime& to, QDate day);
