/*
 * Reads digits typed into a time picker in two steps: the text is split into hours and minutes, by
 * its separator or else by its length, then one shared function checks the ranges and settles the
 * half of the day. The time held before typing fills in what was not typed. A separate test, on
 * length alone, tells whether more typing may follow.
 */
#include "platform/TypedTime.h"

namespace TypedTime {

namespace {

bool allDigits(QStringView text)
{
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    // Empty text passes, which is how "10:" gets through with its minutes read as 0.
    return true;
}

std::optional<QTime> make(int hour, int minute, QTime before, bool twelveHour, bool hourTyped)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    // With 14:30 before, 3 becomes 3 + 12 = 15 and 12 becomes 0 + 12 = 12; with 09:30 before, 12
    // becomes 0.
    if (twelveHour && hourTyped && hour >= 1 && hour <= 12)
        hour = hour % 12 + (before.hour() >= 12 ? 12 : 0);
    return QTime(hour, minute);
}

qsizetype separatorAt(const QString& typed)
{
    for (qsizetype i = 0; i < typed.size(); ++i)
        if (typed[i] == u':' || typed[i] == u'.')
            return i;
    return -1;
}

} // namespace

std::optional<QTime> read(const QString& typed, Start start, QTime before, bool twelveHour)
{
    if (!before.isValid())
        before = QTime(0, 0);
    const qsizetype separator = separatorAt(typed);
    if (separator >= 0) {
        const QStringView hours = QStringView(typed).left(separator);
        const QStringView minutes = QStringView(typed).mid(separator + 1);
        if (hours.isEmpty() || hours.size() > 2 || minutes.size() > 2 || !allDigits(hours) || !allDigits(minutes))
            return std::nullopt;
        return make(hours.toInt(), minutes.isEmpty() ? 0 : minutes.toInt(), before, twelveHour, true);
    }
    if (typed.isEmpty() || typed.size() > 4 || !allDigits(typed))
        return std::nullopt;
    const QStringView digits(typed);
    switch (digits.size()) {
    case 1:
    case 2:
        if (start == Start::minutes)
            return make(before.hour(), digits.toInt(), before, twelveHour, false);
        return make(digits.toInt(), before.minute(), before, twelveHour, true);
    case 3:
        // "193" is tried as 1:93, which fails on the minutes, then as 19:3, giving 19:03.
        if (auto time = make(digits.left(1).toInt(), digits.mid(1).toInt(), before, twelveHour, true))
            return time;
        return make(digits.left(2).toInt(), digits.mid(2).toInt(), before, twelveHour, true);
    default: return make(digits.left(2).toInt(), digits.mid(2).toInt(), before, twelveHour, true);
    }
}

bool mayComplete(const QString& typed)
{
    const qsizetype separator = separatorAt(typed);
    if (separator >= 0)
        return typed.size() - separator - 1 < 2;
    return typed.size() < 4;
}

} // namespace TypedTime
