#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// Moves a file to the user's freedesktop Trash. Nothing is ever deleted
// outright, and a move is all or nothing: the Trash ends up holding both the
// file and its ".trashinfo" (written, synced and named exclusively before the
// file moves), or the file stays where it was and no info is left behind.
namespace Trash {

enum class Failure {
    none,
    // There is no file at the path.
    missing,
    // The Trash's folders are missing and can't be made, or no Trash of the
    // file's disk can be used.
    noTrash,
    // The ".trashinfo" could not be created or written in full.
    infoNotWritten,
    // Every name tried is taken in the Trash.
    noFreeName,
    // The file itself could not be moved.
    notMoved,
};

struct Result {
    Failure failure = Failure::none;
    // The system's error number behind the failure, 0 when there is none.
    int osError = 0;

    Result() = default;
    Result(Failure why, int error = 0)
        : failure(why)
        , osError(error)
    {
    }
    // For trashes that only say whether the file went (a test's stand-in).
    Result(bool moved)
        : failure(moved ? Failure::none : Failure::notMoved)
    {
    }
    explicit operator bool() const { return failure == Failure::none; }
    bool operator==(const Result&) const = default;
};

// Why a move failed, as one sentence for the user ("The Trash can't be
// written to (permission denied).").
QString reason(const Result& result);

// How many names ("a.json", "a.2.json" ...) are tried before giving up: a
// Trash that refuses every name is not tried for ever.
inline constexpr int kMaxNames = 1000;

// The home Trash ($XDG_DATA_HOME/Trash, also when it is a link to a folder)
// for a file on its disk, else the Trash at the top of the file's own disk
// (".Trash/<uid>" or ".Trash-<uid>"), so the file is renamed, never copied.
// The disk is the one the file's folder really is on, links resolved. Only
// when that disk has no Trash that can be used does the home Trash take a
// copy (synced before the file goes).
Result moveToTrash(const QString& path);

// Called with the ".trashinfo" path once it is on disk and before the file
// moves (tests look at that moment).
using BeforeMove = std::function<void(const QString& infoPath)>;

// The move into one given Trash folder (its "files" and "info" are made when
// missing); `originalPath` is the Path the info records (absolute for the
// home Trash, relative to the disk's top for a disk's own Trash).
// `across` copies the file in and then removes it, for a Trash on another
// disk than the file.
enum class Across { rename, copy };
Result moveInto(const QString& path, const QString& trashFolder, const QByteArray& originalPath,
                const BeforeMove& beforeMove = {}, Across across = Across::rename);

// The text of a ".trashinfo": the Path percent-encoded ('/' kept), the
// DeletionDate in local time, "YYYY-MM-DDThh:mm:ss".
QByteArray infoText(const QByteArray& originalPath, const QDateTime& deleted);

// For tests only: which disk a path (links followed) is on, so a folder can
// stand for another disk; none when it can't be looked at.
namespace Testing {
using DiskOf = std::function<std::optional<quint64>(const QByteArray& path)>;
void setDiskOf(DiskOf diskOf);
} // namespace Testing

} // namespace Trash
