#pragma once

#include "core/RecentVersions.h"
#include "platform/FileDates.h"
#include "platform/SafeFile.h"
#include "platform/Trash.h"
#include "todo/TodoItem.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// How large a list file the store reads, and reads before the panel shows
// (tests make them small).
struct TodoFileLimits {
    // The list has no limit on items or text length, so its reader takes
    // what memory allows; a larger file is left exactly as it is (never
    // replaced, emptied or moved to the Trash), and the tool says so.
    qint64 maxFileBytes = 1024LL * 1024 * 1024;
    // Larger files are read on a thread of their own after the store is
    // made: the panel opens at once, and the list arrives when it is read.
    qint64 loadAtOnceBytes = 4 * 1024 * 1024;
};

class QFileSystemWatcher;
class QTimer;
class TodoBell;

// The user's one to-do list, kept in "To Do.json" of the data directory.
// Every change writes the whole file at once; open items always come before
// done ones. Reminders go to the bell, which a test run does not have.
// Another program (a sync service, an editor) may change the file while the
// list is open: the store watches it, shows what is there now, and reads it
// again before any change of its own. Its writes swap the new file in and
// look at the version they displace (SafeFile::replace): another program's
// version that lands in the very moment of a write is merged by item, never
// written over. A change whose write failed stays, merged with whatever the
// file brings meanwhile, until a write succeeds.
class TodoStore : public QObject
{
    Q_OBJECT
public:
    using TrashFunction = std::function<Trash::Result(const QString& path)>;
    using Clock = std::function<QDateTime()>;

    using Limits = TodoFileLimits;
    static constexpr qint64 kMaxFileBytes = TodoFileLimits().maxFileBytes;
    // How long the file must be left alone before an outside change is read.
    static constexpr int kSettleMs = 150;

    // `bell` is none in a test run: then no reminder is scheduled, withdrawn
    // or shown. `clock` defaults to the wall clock.
    TodoStore(const QString& dataDirectory, TrashFunction trash, TodoBell* bell, Clock clock = {},
              QObject* parent = nullptr, Limits limits = {});
    ~TodoStore() override;

    // The file is still being read: the list is empty meanwhile, no change
    // is taken and nothing is written.
    bool isLoading() const { return m_loading; }
    // The file is larger than the reader takes: the list is empty, no
    // change is taken and the file is never written over.
    bool isTooLarge() const { return m_tooLarge; }
    // Changes are taken (neither of the above).
    bool isReady() const { return !m_loading && !m_tooLarge; }
    // Waits until the file is read (tests).
    void finishLoading();

    const QList<TodoItem>& items() const { return m_items; }
    // Tells observers only when the list really differs.
    void setItems(const QList<TodoItem>& items);
    QList<TodoItem> open() const;
    const QString& file() const { return m_file; }

    void add(const QString& text);
    void rename(const QUuid& id, const QString& text);
    void toggle(const QUuid& id);
    void deleteItem(const QUuid& id);
    // An item another program removed while the user edited it comes back,
    // at this position (counted in the list as it is), with its text as
    // typed; when the item is there again, this is a rename.
    void putBack(const TodoItem& item, int position);
    // Positions as a list drag gives them, both counted before the move.
    void move(const QList<int>& sources, int destination);
    void setReminder(const QUuid& id, const std::optional<QDateTime>& moment);
    void save();
    // Writes the list again when `file` is its file (its last write
    // failed); false otherwise.
    bool writeAgain(const QString& file);

    std::optional<int> index(const QUuid& id) const;
    int firstDoneIndex() const;

    static QList<TodoItem> defaultItems();
    // What the user knows the list by.
    static inline const QString kName = QStringLiteral("To Do");

    // Reads the file again when its size or dates show that something other
    // than this store changed it since the store last read or wrote it.
    // Answers whether the list came from the file anew.
    bool catchUp();

Q_SIGNALS:
    void itemsChanged();
    // isLoading() or isTooLarge() changed.
    void readinessChanged();
    // Every write of the list's file, under the list's name
    // and how it ended: a failed one leaves the old file as it was and the
    // document as it is here, and the next change writes it again.
    void writeFinished(const QString& file, const QString& name, const SafeFile::WriteResult& result);

private:
    // catchUp, or (`byContent`) a comparison of the bytes themselves, for
    // when the watch saw a change: two writes in one tick of the file
    // system's clock can leave the same size and dates.
    bool reread(bool byContent);

    void load();
    // The list after another program's version came in: merged with the
    // change a failed write left unsaved, and the reminders that differ
    // scheduled or withdrawn.
    void takeOutside(const QList<TodoItem>& known, const QList<TodoItem>& theirs);
    void rescheduleAfter(const QList<TodoItem>& before);
    // A version another program wrote that is no list: moved out of the
    // way under a name of its own, never written over; to the Trash too
    // unless it is a list too large to read, which stays beside the list.
    void keepAside(const QString& path, bool toTrash);
    // "To Do (unreadable <date>).json", the n-th such name of the moment.
    static QString unreadableName(int n);
    // The file's list, ordered, with unique identifiers and the reminders
    // that are due cleared (shown as missed); none when it cannot be read.
    // `repaired` says whether the list differs from the file.
    std::optional<QList<TodoItem>> readList(const SafeFile::ReadResult& read, bool& repaired);
    std::optional<QList<TodoItem>> readList(const SafeFile::ReadResult& read, const TodoFileContents& contents,
                                            bool& repaired);
    // Takes the list read from `bytes` as the one on screen (at start, or
    // when the loader is done).
    void take(const SafeFile::ReadResult& bytes, const TodoFileContents& contents);
    void takeLoaded();
    void setReadiness(bool loading, bool tooLarge);
    void watch();
    bool keepUnreadableFile();

    QString m_file;
    Limits m_limits;
    TrashFunction m_trash;
    TodoBell* m_bell;
    Clock m_clock;
    QList<TodoItem> m_items;
    // The file on disk could not be read: its bytes are moved aside before the
    // first write, so a damaged list is never lost to the default one.
    bool m_unreadableOnDisk = false;
    // The file as the store last read or wrote it: its stamp, its bytes
    // (none while no file was seen) and its list.
    FileStamp m_known;
    std::optional<QByteArray> m_knownBytes;
    QList<TodoItem> m_knownItems;
    // The lists this store read or wrote lately: another program may have
    // read one of them and written its change on it.
    RecentVersions<QList<TodoItem>> m_recent;
    // Theirs merged into ours, from the lists theirs may have started from:
    // `known`, or one this store read or wrote lately.
    QList<TodoItem> mergedOutside(const QList<TodoItem>& known, const QList<TodoItem>& ours,
                                  const QList<TodoItem>& theirs) const;
    QFileSystemWatcher* m_watcher;
    // Editors write in several steps: the file is read once they are done.
    QTimer* m_settle;
    // The watch saw the file itself change, not only its folder.
    bool m_fileTouched = false;
    bool m_loading = false;
    bool m_tooLarge = false;
    // The thread reading a large file, and what it read.
    std::thread m_loader;
    std::mutex m_loadedMutex;
    std::optional<std::pair<SafeFile::ReadResult, TodoFileContents>> m_loaded;
};
