#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>

// What the work clock keeps across runs: the open clock-in, the seconds worked
// and the focus rounds finished per day key. Dates are written as seconds
// since 1 January 2001 UTC.
struct WorkClockSaved {
    std::optional<QDateTime> clockedInAt;
    QMap<QString, double> worked;
    QMap<QString, int> rounds;

    bool operator==(const WorkClockSaved&) const = default;
};

// Bounds that keep every total a plain, finite number: a day's stored seconds
// stop at kMaxWorkedSeconds (exact in a double and far inside a 64-bit whole
// number, with room for today's open shift), its rounds at kMaxRounds.
inline constexpr double kMaxWorkedSeconds = 1e15;
inline constexpr int kMaxRounds = 1'000'000'000;

// A stored clock-in must lie in 2001 .. 9999; anything else is damage (a
// value outside that cannot have come from a clock and would not convert).
inline constexpr double kLatestClockInSeconds = 252'423'993'600.0; // 10000-01-01 UTC

enum class SavedReading {
    absent,     // nothing stored
    clean,      // read as it stands
    repaired,   // read, but damaged entries were dropped or clamped
    unreadable, // not a record at all: the clock starts empty
};

struct SavedRead {
    WorkClockSaved saved;
    SavedReading outcome = SavedReading::absent;
};

SavedRead readWorkClockSaved(const QJsonValue& stored);
QJsonObject writeWorkClockSaved(const WorkClockSaved& saved);

// The record as changed here (`ours`) and by another program (`theirs`),
// both from `base`, in one: a day one side changed keeps that change, and a
// day both added time to holds the time of both (each side's addition
// counted once); a clock-in both changed keeps ours.
WorkClockSaved mergedWorkClockSaved(const WorkClockSaved& base, const WorkClockSaved& ours,
                                    const WorkClockSaved& theirs);
// The same on stored values: one of theirs that can't be read is given back
// as it is (the clock keeps it aside before it is written over).
QJsonValue mergedWorkClockStored(const QJsonValue& base, const QJsonValue& ours, const QJsonValue& theirs);

// Seconds since 2001 as a date, when inside the range above.
std::optional<QDateTime> dateFromReferenceSeconds(double seconds);
double referenceSeconds(const QDateTime& date);

// Adding that never leaves the bounds above.
double addWorked(double stored, double seconds);
int addRound(int stored);
