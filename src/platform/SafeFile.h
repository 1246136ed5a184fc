#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The one way the stores touch files: atomic whole-file writes, and reads that
// refuse anything that is not a regular file or is larger than the caller's cap,
// before reading a single byte.
namespace SafeFile {

enum class ReadError { missing, notRegular, tooLarge, empty, unreadable };

struct ReadResult {
    std::optional<QByteArray> bytes;
    ReadError error = ReadError::missing;
    explicit operator bool() const { return bytes.has_value(); }
    const QByteArray& operator*() const { return *bytes; }
    const QByteArray* operator->() const { return &*bytes; }
};

// Reads at most maxBytes; a longer file is refused as tooLarge. Empty files
// read as an empty array unless refuseEmpty is set. The file is opened without
// waiting and checked as opened, so a FIFO or device swapped in after a look
// at the path is refused too, never read.
ReadResult read(const QString& path, qint64 maxBytes, bool refuseEmpty = false);

enum class WriteError {
    none,
    // Something other than a regular file is at the path (after links): a
    // folder, FIFO, socket or device is never replaced.
    notRegular,
    // The folder is missing where it must exist, or could not be made.
    noFolder,
    // Opening, writing or the final rename failed; an earlier file stays whole.
    failed,
};

struct WriteResult {
    WriteError error = WriteError::none;
    // The system's error number behind a failure (ENOSPC, EACCES ...), or 0
    // when there is none to tell.
    int osError = 0;
    explicit operator bool() const { return error == WriteError::none; }
};

// Why a write failed, as one sentence for the user ("The disk is full.").
QString reason(const WriteResult& result);
// The words for a system error number, lower case and without a full stop
// ("the disk is full"), for sentences of the caller's own.
QString errorWords(int osError);

// Makes a folder and any missing parents, one at a time, so the reason of a
// failure is known: the system's error number, or 0 when the folder is there.
int makeFolders(const QString& path);

// Writes the whole file atomically: every byte reaches the disk (written and
// synced) before the file takes the name, so a write cut short by a full disk
// or a quota fails and leaves the file it was to replace byte for byte as it
// was. Our own folders are created when missing;
// a destination the user chose is written only where it already exists. The
// replacement keeps the creation date of the file it replaces (see
// FileDates), so documents listed by creation keep their order across saves.
enum class Folders { create, mustExist };
WriteResult write(const QString& path, const QByteArray& bytes, Folders folders = Folders::create);

} // namespace SafeFile
