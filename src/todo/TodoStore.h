#pragma once

#include "core/RecentVersions.h"
#include "core/Untold.h"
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

class SettledFile;
class TodoBell;

// The user's one to-do list, kept in "To Do.json" of the data directory.
// Every change writes the whole file at once; open items always come before
// done ones. Reminders go to the bell, which a test run does not have.
// Another program (a sync service, an editor) may change the file while the
// list is open: the store watches it and takes another program's version
// once it is whole (SettledFile), merged by item with what changed here
// since the version both last had; while it is still being written, changes
// made here wait in memory and are written once it settled. Its writes swap
// the new file in and look at the version they displace (SafeFile::replace):
// another program's version that lands in the very moment of a write is
// merged by item, never written over, or put back when it looks like one
// still being written. A change whose write failed stays, merged with
// whatever the file brings meanwhile, until a write succeeds. A version
// that can't be read is kept beside the list under a name of its own.
class TodoStore : public QObject
{
    Q_OBJECT
public:
    using TrashFunction = std::function<Trash::Result(const QString& path)>;
    using Clock = std::function<QDateTime()>;

    using Limits = TodoFileLimits;
    static constexpr qint64 kMaxFileBytes = TodoFileLimits().maxFileBytes;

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

    // Looks at the file before a change: another program's version left
    // alone a moment already is taken now; one still being written is
    // waited for (the change is written once it settled). Answers whether
    // the list came from the file anew.
    bool catchUp();
    // At the end of the run: waits out another program's change still
    // being written (a few seconds at most) and writes what waits for it.
    void finishWrites();

Q_SIGNALS:
    void itemsChanged();
    // isLoading() or isTooLarge() changed.
    void readinessChanged();
    // Every write of the list's file, under the list's name
    // and how it ended: a failed one leaves the old file as it was and the
    // document as it is here, and the next change writes it again.
    void writeFinished(const QString& file, const QString& name, const SafeFile::WriteResult& result);
    // Another program left a version of the list that can't be read (no
    // list, no permission): it was moved to `path` beside the list, and the
    // list kept as it is here.
    void outsideVersionKeptAside(const QString& path);
    // Another program changed items that were changed here at once, and a
    // value of theirs (a reminder, say) gave way to ours: `theirs` are the
    // other program's versions of those items.
    void changedOnBothSides(const QList<TodoItem>& theirs);

public:
    // What those two signals told that no view has told the user yet.
    Untold<QString>& untoldKeptAside() { return m_keptAside; }
    Untold<QList<TodoItem>>& untoldChangedOnBothSides() { return m_changedOnBothSides; }

private:
    // Another program's whole version of the list: merged with what changed
    // here since the version both last had, and written when something of
    // ours waits for it.
    void takeSettled(const SafeFile::ReadResult& version, const FileStamp& stamp);
    // Tells the watch what the store last read or wrote.
    void knowFile();

    void load();
    // The list after another program's version came in: merged with the
    // change a failed write left unsaved, and the reminders that differ
    // scheduled or withdrawn.
    void takeOutside(const QList<TodoItem>& known, const QList<TodoItem>& theirs);
    void rescheduleAfter(const QList<TodoItem>& before);
    // A version another program wrote that is no list (or can't be read):
    // moved out of the way beside the list under a name of its own, never
    // written over and never sent to the Trash as if it were ours.
    void keepAside(const QString& path);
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
    // The list's file was moved out of the way by this store.
    void movedAway();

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
    // Weighed by items: a long list keeps a few, not dozens of copies.
    static constexpr qsizetype kRecentItems = 100'000;
    RecentVersions<QList<TodoItem>> m_recent {kRecentItems};
    // Theirs merged into ours, from the lists theirs may have started from:
    // `known`, or one this store read or wrote lately.
    // `overruled` is told theirs of items where ours was kept (TodoMerge).
    QList<TodoItem> mergedOutside(const QList<TodoItem>& known, const QList<TodoItem>& ours,
                                  const QList<TodoItem>& theirs, QList<TodoItem>* overruled) const;
    SettledFile* m_outside;
    // A change made here waits for another program's version to settle.
    bool m_pendingSave = false;
    // The list came from the file anew within a look (catchUp).
    bool m_tookNew = false;
    // Writes made so far: a look that wrote needs no write after it.
    quint64 m_writes = 0;
    bool m_loading = false;
    bool m_tooLarge = false;
    // The thread reading a large file, and what it read.
    std::thread m_loader;
    std::mutex m_loadedMutex;
    std::optional<std::pair<SafeFile::ReadResult, TodoFileContents>> m_loaded;
    Untold<QString> m_keptAside;
    Untold<QList<TodoItem>> m_changedOnBothSides;
};
