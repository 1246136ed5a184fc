#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>

struct FileStamp;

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

// Whether the file at `path` is a plain file holding exactly the bytes of
// one of `versions` (null ones count for none): compared part by part, so a
// long file is never held twice in memory.
bool holdsOneOf(const QString& path, std::initializer_list<const QByteArray*> versions);

enum class WriteError {
    none,
    // Something other than a regular file is at the path (after links): a
    // folder, FIFO, socket or device is never replaced.
    notRegular,
    // The folder is missing where it must exist, or could not be made.
    noFolder,
    // Opening, writing or the final rename failed; an earlier file stays whole.
    failed,
    // Larger than the document's reader takes: written, it would be lost at
    // the next start, so it is not written and the earlier file stays.
    tooLarge,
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

// Hands every byte to an open file, however many calls that takes; the
// system's error number when the file took fewer, else 0.
int writeAll(int fd, const QByteArray& bytes);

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
// write(), for a document whose reader takes at most maxBytes: anything
// larger is refused as tooLarge before a byte is written.
WriteResult writeWithin(qint64 maxBytes, const QString& path, const QByteArray& bytes,
                        Folders folders = Folders::create);

// Another program (a sync client, an editor, a shell) may write the same file
// at any moment: by renaming its own file over it, or by rewriting,
// appending to or cutting the file in place. replace() writes like write(),
// then swaps the new file in with whatever is at the path in one step, so
// the version it displaces comes out whole at a hidden name beside the file.
// When that version is neither the one the caller started from nor its own,
// the caller merges it and the merge is written the same way; a displaced
// version is removed only once a write holding it has landed.
//
// Where the file system can't swap two names (EINVAL, ENOSYS), the file
// there is first given a second name by a hard link and ours is then
// renamed over it: a change in place is still caught whenever it happens,
// but a version renamed over the path in the moment between the link and
// the rename is lost. Without hard links either, the file is copied aside
// and ours renamed over it, so the moment is that between copy and rename.
struct Displaced {
    // Where the displaced version lies now.
    QString path;
    // Its bytes, read with the caller's cap.
    ReadResult bytes;
    // Written into after a swap had taken it from its name: the last write
    // of a program that opened the file in the instant before (a shell's
    // `>>`), left alone a moment since. Whole, never a passing state to be
    // put back and waited for.
    bool afterSwap = false;
};
struct Settlement {
    // Both versions in one: written next, in the same way.
    std::optional<QByteArray> rewrite;
    // The caller could not merge the displaced version and has moved its
    // file out of the way (to the Trash, or to a name of its own).
    bool keptAside = false;
    // The displaced version looks like a passing state of a program still
    // writing it (emptied, much shorter): it goes back in place and this
    // write ends unwritten (ReplaceResult::putBack), for the caller to write
    // again once the file has settled.
    bool putBack = false;
};
// `base` is what the round's write started from, `ours` what it wrote.
// A settlement with neither field set says the displaced version holds
// nothing ours lacks: it is removed. A file the caller knew of that is gone
// in the moment of the first round is shown as a displaced version without
// a path whose bytes are missing: only a putBack answer counts then (ours is
// not placed, and the write ends unwritten).
using Merge = std::function<Settlement(const QByteArray& base, const QByteArray& ours, const Displaced& theirs)>;

struct ReplaceResult {
    WriteResult result;
    // The bytes at the path now, as far as this write knows: the last ones
    // written; after a failure, the version it found there and put back.
    // None when the path holds no file this write knows the bytes of.
    std::optional<QByteArray> onDisk;
    // The merge put the displaced version back: nothing of ours was written.
    bool putBack = false;
    explicit operator bool() const { return bool(result); }
};

// `known` is what the caller last read from or wrote to the path (none when
// it knows of no file there); `maxBytes` caps the read of a displaced file.
// On success `stamp` (when given) receives the stamp of the file written
// last, taken from our own descriptor before it took the name, never from a
// later look at the path (which may show another program's file by then).
ReplaceResult replace(const QString& path, const QByteArray& bytes, const std::optional<QByteArray>& known,
                      qint64 maxBytes, const Merge& merge, FileStamp* stamp = nullptr);

// Every write above first writes a hidden file of its own beside the
// document (".<name>.<random>"), which a run ended part way through a write
// (a crash, a power cut) leaves behind. Given a file name, the name of the
// document it is such a file of, or an empty string for any other name:
// another program's hidden files, swap and backup files (".note.md.swp",
// "note.md~", ".#note.md"), hidden documents (".ideas.md").
QString temporaryNameOf(const QString& fileName);

// A swap takes the file from its name, but a program that opened it in the
// instant before (a shell's `echo x >> note.md`) still writes into it a
// moment later. So each file swapped out is followed for a while through a
// descriptor of our own (its name goes at once: nothing is left beside the
// document, even after a crash). What lands in one is the other program's
// version, with what the file held when swapped out as its base: the next
// replace() of the document hands it to the caller's merge (afterSwap set)
// and writes the merge. A program that keeps the file open and goes on
// writing long after is followed only while it keeps writing.
enum class DisplacedState {
    // Nothing swapped out of the document is followed.
    none,
    // Followed, and nothing has landed in them yet.
    watching,
    // Something landed and was left alone a moment: the document is to be
    // written again, through replace(), which merges it.
    written,
};
DisplacedState displacedState(const QString& path);
// At the end of a run: the documents (as replace() was given them, links
// resolved) into whose swapped-out files something landed, still being
// written or not; their next replace() takes them as they are now.
QStringList displacedWritten();

// For tests only: run between our file being written and its swap into
// place, so an outside write can be made to land in that moment; and the
// swap without renameat2's exchange, as on file systems that lack it.
namespace Testing {
void setBeforeSwap(std::function<void(const QString& path)> hook);
void setSwapByLink(bool byLink);
} // namespace Testing

} // namespace SafeFile
