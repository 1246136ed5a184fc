/*
 * Turns the stored JSON record into a WorkClockSaved and back, and merges two copies that were
 * changed apart. Reading refuses a value of the wrong overall shape, but checks the days one by
 * one, so a bad entry costs only itself. The outcome tells the caller whether the result still
 * stands for all that was stored. Merging stored values goes through the same reader and writer,
 * and the header's bounds are applied in reading, adding and merging alike.
 */
#include "clock/WorkClockSaved.h"

#include "core/KeyedMerge.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

const QString kClockedInAt = QStringLiteral("clockedInAt");
const QString kWorked = QStringLiteral("worked");
const QString kRounds = QStringLiteral("rounds");

qint64 referenceMSecs()
{
    static const qint64 ms = QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    return ms;
}

// One day's stored seconds: negative and non-finite values are dropped, huge
// ones clamped.
std::optional<double> readWorked(const QJsonValue& value, bool& repaired)
{
    const double seconds = value.toDouble(std::nan(""));
    if (!value.isDouble() || !std::isfinite(seconds) || seconds < 0) {
        repaired = true;
        return std::nullopt;
    }
    if (seconds > kMaxWorkedSeconds) {
        repaired = true;
        return kMaxWorkedSeconds;
    }
    return seconds;
}

// One day's rounds: a whole number from 0; others are dropped, huge ones clamped.
std::optional<int> readRounds(const QJsonValue& value, bool& repaired)
{
    const double count = value.toDouble(std::nan(""));
    // The comparison with floor() refuses fractions: 2.5 is dropped, 2.0 is kept. The range check
    // that follows has to come before the cast, because converting a double too large for an int
    // is undefined.
    if (!value.isDouble() || !std::isfinite(count) || count < 0 || count != std::floor(count)) {
        repaired = true;
        return std::nullopt;
    }
    if (count > kMaxRounds) {
        repaired = true;
        return kMaxRounds;
    }
    return int(count);
}

// A day's count merged: each side's change from the base added once, so time
// worked on two machines on the same day is all there.
template <typename T, typename Add>
QMap<QString, T> mergedDays(const QMap<QString, T>& base, const QMap<QString, T>& ours, const QMap<QString, T>& theirs,
                            Add add)
{
    QMap<QString, T> days = mergedByKey(base, ours, theirs);
    for (auto it = ours.cbegin(); it != ours.cend(); ++it) {
        const auto other = theirs.constFind(it.key());
        const T was = base.value(it.key(), T(0));
        // Only a day that both sides changed, and to different values, needs the sum; the rest
        // stays as mergedByKey left it. Equal values on both sides are taken as one and the same
        // change and are not added twice.
        if (other == theirs.cend() || *other == it.value() || it.value() == was || *other == was)
            continue;
        days.insert(it.key(), add(it.value(), *other, was));
    }
    return days;
}

} // namespace

WorkClockSaved mergedWorkClockSaved(const WorkClockSaved& base, const WorkClockSaved& ours,
                                    const WorkClockSaved& theirs)
{
    WorkClockSaved merged;
    merged.clockedInAt = mergedValue(base.clockedInAt, ours.clockedInAt, theirs.clockedInAt);
    merged.worked = mergedDays(base.worked, ours.worked, theirs.worked, [](double mine, double other, double was) {
        // Taking the base off once leaves both additions on top of it: from 3600, with 5400 here
        // and 4500 there, the day becomes 5400 + 4500 - 3600 = 6300.
        const double sum = mine + other - was;
        return std::isfinite(sum) ? std::clamp(sum, 0.0, kMaxWorkedSeconds) : kMaxWorkedSeconds;
    });
    merged.rounds = mergedDays(base.rounds, ours.rounds, theirs.rounds, [](int mine, int other, int was) {
        const qint64 sum = qint64(mine) + other - was;
        // When both sides lowered a count the sum can fall below zero: from 5, with 1 here and 2
        // there, it is -2 and is held at 0.
        return int(std::clamp<qint64>(sum, 0, kMaxRounds));
    });
    return merged;
}

QJsonValue mergedWorkClockStored(const QJsonValue& base, const QJsonValue& ours, const QJsonValue& theirs)
{
    const SavedRead other = readWorkClockSaved(theirs);
    if (other.outcome == SavedReading::unreadable || other.outcome == SavedReading::repaired)
        return theirs;
    // The outcome of base and ours is not looked at: one that is absent or unreadable counts as an
    // empty record.
    return writeWorkClockSaved(
        mergedWorkClockSaved(readWorkClockSaved(base).saved, readWorkClockSaved(ours).saved, other.saved));
}

std::optional<QDateTime> dateFromReferenceSeconds(double seconds)
{
    // The range check comes before the conversion, so the milliseconds stay far inside 64 bits.
    // The upper limit itself is already outside the range.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= kLatestClockInSeconds)
        return std::nullopt;
    const auto ms = qint64(std::llround(seconds * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(referenceMSecs() + ms);
}

double referenceSeconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch() - referenceMSecs()) / 1000.0;
}

double addWorked(double stored, double seconds)
{
    // Negative seconds count as 0, so adding a shift can't take time away from a day.
    const double sum = stored + std::max(0.0, seconds);
    return std::isfinite(sum) ? std::min(sum, kMaxWorkedSeconds) : kMaxWorkedSeconds;
}

int addRound(int stored)
{
    // Comparing before adding keeps the count from going past the bound, even for a moment.
    return stored < kMaxRounds ? stored + 1 : kMaxRounds;
}

SavedRead readWorkClockSaved(const QJsonValue& stored)
{
    // Nothing stored is not damage: the default outcome is absent, so the caller has no original
    // to set aside.
    if (stored.isUndefined() || stored.isNull())
        return {};
    const SavedRead unreadable {{}, SavedReading::unreadable};
    if (!stored.isObject())
        return unreadable;
    const QJsonObject object = stored.toObject();
    const QJsonValue worked = object.value(kWorked);
    const QJsonValue rounds = object.value(kRounds);
    const QJsonValue clockedInAt = object.value(kClockedInAt);
    // Both maps have to be there, even if empty; writeWorkClockSaved writes them every time. The
    // clock-in may be missing or null, which means clocked out.
    if (!worked.isObject() || !rounds.isObject())
        return unreadable;
    if (!clockedInAt.isUndefined() && !clockedInAt.isNull() && !clockedInAt.isDouble())
        return unreadable;

    SavedRead read;
    bool repaired = false;
    if (clockedInAt.isDouble()) {
        read.saved.clockedInAt = dateFromReferenceSeconds(clockedInAt.toDouble());
        // A clock-in before 2001 or beyond any real date can only be damage;
        // the clock starts clocked out rather than count centuries.
        repaired = !read.saved.clockedInAt;
    }
    const QJsonObject workedDays = worked.toObject();
    for (auto it = workedDays.begin(); it != workedDays.end(); ++it) {
        if (const auto seconds = readWorked(it.value(), repaired))
            read.saved.worked.insert(it.key(), *seconds);
    }
    const QJsonObject roundDays = rounds.toObject();
    for (auto it = roundDays.begin(); it != roundDays.end(); ++it) {
        if (const auto count = readRounds(it.value(), repaired))
            read.saved.rounds.insert(it.key(), *count);
    }
    read.outcome = repaired ? SavedReading::repaired : SavedReading::clean;
    return read;
}

QJsonObject writeWorkClockSaved(const WorkClockSaved& saved)
{
    QJsonObject worked;
    for (auto it = saved.worked.begin(); it != saved.worked.end(); ++it)
        worked.insert(it.key(), it.value());
    QJsonObject rounds;
    for (auto it = saved.rounds.begin(); it != saved.rounds.end(); ++it)
        rounds.insert(it.key(), it.value());
    QJsonObject object {{kWorked, worked}, {kRounds, rounds}};
    // The key is left out when clocked out, and the reader takes its absence as just that.
    if (saved.clockedInAt)
        object.insert(kClockedInAt, referenceSeconds(*saved.clockedInAt));
    return object;
}
