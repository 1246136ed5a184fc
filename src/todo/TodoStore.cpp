#include "todo/TodoStore.h"

#include "core/DocumentFolder.h"
#include "core/SettledFile.h"
#include "platform/SafeFile.h"
#include "platform/TextImport.h"
#include "platform/WallClock.h"
#include "todo/TodoBell.h"
#include "todo/TodoMerge.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <utility>

namespace {

// Another program's list in another encoding (a Latin-1 text, UTF-16 with
// a mark) read as the text it holds; UTF-8 as it is.
SafeFile::ReadResult asUtf8(const SafeFile::ReadResult& read)
{
    if (!read || (QByteArrayView(*read).isValidUtf8() && !read->startsWith("\xff\xfe") && !read->startsWith("\xfe\xff")))
        return read;
    const std::optional<QString> text = TextImport::decodeMostlyUtf8(*read);
    return text ? SafeFile::ReadResult {text->toUtf8()} : read;
}

} // namespace

TodoStore::TodoStore(const QString& dataDirectory, TrashFunction trash, TodoBell* bell, Clock clock, QObject* parent,
                     Limits limits)
    : QObject(parent)
    , m_file(dataDirectory + QStringLiteral("/To Do.json"))
    , m_limits(limits)
    , m_trash(std::move(trash))
    , m_bell(bell)
    , m_clock(clock ? std::move(clock) : Clock([] { return WallClock::now().toUTC(); }))
    , m_outside(new SettledFile(limits.maxFileBytes, SettledFile::Watching::own, this))
{
    m_outside->setPath(m_file);
    DocumentFolder::putAwayLeftovers(QFileInfo(m_file).absolutePath(), m_trash, QFileInfo(m_file).fileName());
    connect(m_outside, &SettledFile::settled, this, &TodoStore::takeSettled);
    // What landed in a file swapped out is merged by the next write.
    connect(m_outside, &SettledFile::displacedWritten, this, &TodoStore::save);
    load();
    knowFile();
}

TodoStore::~TodoStore()
{
    if (m_loader.joinable())
        m_loader.join();
}

void TodoStore::knowFile()
{
    m_outside->setKnown(m_known, m_knownBytes);
}

bool TodoStore::catchUp()
{
    // The loader reads the file; what changed since is looked at after.
    if (m_loading)
        return false;
    m_tookNew = false;
    m_outside->check();
    return std::exchange(m_tookNew, false);
}

void TodoStore::finishWrites()
{
    if (m_loading)
        return;
    const SettledFile::Timing timing = m_outside->timing();
    m_outside->settleNow(timing.quietMs + timing.shortMs);
    if (m_pendingSave && !m_outside->isSettling())
        save();
}

void TodoStore::takeSettled(const SafeFile::ReadResult& version, const FileStamp& stamp)
{
    // The loader reads the file; its stamp is looked at again once it is done.
    if (m_loading)
        return;
    const bool pending = std::exchange(m_pendingSave, false);
    m_known = stamp;
    if (!version) {
        switch (version.error) {
        case SafeFile::ReadError::missing:
            // Gone from outside, and it stayed so: the list stays, and a
            // write makes the file again.
            m_knownBytes.reset();
            knowFile();
            if (pending)
                save();
            return;
        case SafeFile::ReadError::tooLarge:
            // Nothing of it is shown or written over.
            m_knownBytes.reset();
            setReadiness(false, true);
            setItems({});
            return;
        case SafeFile::ReadError::notRegular:
            m_pendingSave = pending;
            return;
        default:
            break;
        }
    }
    // An empty file that stayed holds no list and nothing to keep: the
    // list on screen is written back.
    if (version && version->isEmpty()) {
        m_knownBytes = *version;
        m_unreadableOnDisk = false;
        setReadiness(false, false);
        save();
        return;
    }
    bool repaired = false;
    std::optional<QList<TodoItem>> read = readList(asUtf8(version), repaired);
    setReadiness(false, false);
    if (!read) {
        // No list, or no permission to read it: kept beside the list, told
        // of, and the list as it is here takes its place.
        keepAside(m_file);
        movedAway();
        save();
        return;
    }
    m_knownBytes = *version;
    const QList<TodoItem> before = m_items;
    const QList<TodoItem> known = std::exchange(m_knownItems, *read);
    takeOutside(known, *read);
    m_recent.add(*read, read->size());
    m_tookNew = m_items != before;
    // What waited for it, what only this side holds (a change theirs was
    // not made on), and a repair of the file's own list, are written now; a
    // change still unsaved after a failed write goes with the next.
    if (pending || repaired || m_items != *read)
        save();
}

void TodoStore::takeOutside(const QList<TodoItem>& known, const QList<TodoItem>& theirs)
{
    const QList<TodoItem> before = m_items;
    QList<TodoItem> overruled;
    setItems(mergedOutside(known, m_items, theirs, &overruled));
    rescheduleAfter(before);
    if (!overruled.isEmpty()) {
        m_changedOnBothSides.add(overruled);
        Q_EMIT changedOnBothSides(overruled);
    }
}

QList<TodoItem> TodoStore::mergedOutside(const QList<TodoItem>& known, const QList<TodoItem>& ours,
                                         const QList<TodoItem>& theirs, QList<TodoItem>* overruled) const
{
    return TodoMerge::merged(TodoMerge::closestBase(m_recent.candidates(known), theirs), ours, theirs, overruled);
}

void TodoStore::rescheduleAfter(const QList<TodoItem>& before)
{
    if (!m_bell)
        return;
    for (const TodoItem& old : before) {
        const auto at = index(old.id);
        if (old.remind && (!at || !m_items.at(*at).remind))
            m_bell->withdraw(old.id);
    }
    for (const TodoItem& item : std::as_const(m_items)) {
        const auto was =
            std::find_if(before.cbegin(), before.cend(), [&](const TodoItem& old) { return old.id == item.id; });
        if (item.remind && (was == before.cend() || *was != item))
            m_bell->schedule(item);
    }
}

QList<TodoItem> TodoStore::defaultItems()
{
    return {
        TodoItem{QUuid::createUuid(), QStringLiteral("Add your first to do"), false, std::nullopt},
        TodoItem{QUuid::createUuid(), QStringLiteral("Open Tindelle"), true, std::nullopt},
    };
}

void TodoStore::load()
{
    // Taken before reading: a change landing meanwhile shows as one later.
    m_known = fileStamp(m_file);
    const QFileInfo info(m_file);
    if (info.isFile() && info.size() > m_limits.loadAtOnceBytes && info.size() <= m_limits.maxFileBytes) {
        m_loading = true;
        m_loader = std::thread([this, path = m_file, cap = m_limits.maxFileBytes] {
            SafeFile::ReadResult bytes = SafeFile::read(path, cap);
            TodoFileContents contents = bytes ? readTodoFile(*bytes) : TodoFileContents {};
            {
                std::lock_guard lock(m_loadedMutex);
                m_loaded.emplace(std::move(bytes), std::move(contents));
            }
            QMetaObject::invokeMethod(this, &TodoStore::takeLoaded, Qt::QueuedConnection);
        });
        return;
    }
    const SafeFile::ReadResult bytes = SafeFile::read(m_file, m_limits.maxFileBytes);
    take(bytes, bytes ? readTodoFile(*bytes) : TodoFileContents {});
}

void TodoStore::finishLoading()
{
    if (m_loader.joinable())
        m_loader.join();
    takeLoaded();
}

void TodoStore::takeLoaded()
{
    std::optional<std::pair<SafeFile::ReadResult, TodoFileContents>> loaded;
    {
        std::lock_guard lock(m_loadedMutex);
        loaded.swap(m_loaded);
    }
    if (!loaded)
        return;
    if (m_loader.joinable())
        m_loader.join();
    const QList<TodoItem> before = m_items;
    m_loading = false;
    take(loaded->first, loaded->second);
    knowFile();
    if (m_items != before)
        Q_EMIT itemsChanged();
    Q_EMIT readinessChanged();
    // A change made while it was read comes in once it settles.
    m_outside->check();
}

void TodoStore::setReadiness(bool loading, bool tooLarge)
{
    if (loading == m_loading && tooLarge == m_tooLarge)
        return;
    m_loading = loading;
    m_tooLarge = tooLarge;
    Q_EMIT readinessChanged();
}

void TodoStore::take(const SafeFile::ReadResult& bytes, const TodoFileContents& contents)
{
    if (bytes)
        m_knownBytes = *bytes;
    bool repaired = false;
    std::optional<QList<TodoItem>> read = readList(bytes, contents, repaired);
    setReadiness(m_loading, !bytes && bytes.error == SafeFile::ReadError::tooLarge);
    // A list too large to read is not stood in for by the default one: it
    // is there, only not shown.
    m_items = read ? *std::move(read) : m_tooLarge ? QList<TodoItem>() : defaultItems();
    // The default list too: another program's list that arrives before the
    // first change replaces it rather than joining it.
    m_knownItems = m_items;
    m_recent.add(m_items, m_items.size());
    knowFile();
    if (repaired)
        save();

    // The notification service keeps nothing for later: what is still ahead is
    // asked for again at every launch.
    if (m_bell) {
        for (const TodoItem& item : std::as_const(m_items))
            m_bell->schedule(item);
        m_bell->forgetDelivered();
    }
}

std::optional<QList<TodoItem>> TodoStore::readList(const SafeFile::ReadResult& read, bool& repaired)
{
    return readList(read, read ? readTodoFile(*read) : TodoFileContents {}, repaired);
}

std::optional<QList<TodoItem>> TodoStore::readList(const SafeFile::ReadResult& read, const TodoFileContents& contents,
                                                   bool& repaired)
{
    repaired = false;
    if (!read || !contents.ok()) {
        // Anything that is there and not a folder or device is the user's list
        // in some form: it is kept before the first write replaces it. A list
        // too large to read is never written over at all.
        m_unreadableOnDisk = read || read.error == SafeFile::ReadError::unreadable;
        return std::nullopt;
    }
    m_unreadableOnDisk = false;

    QList<TodoItem> items = orderedTodoItems(contents.items);
    bool& changed = repaired;

    // A hand-edited file may repeat an identifier; rows, ticks and reminders
    // all go by it, so every later repeat gets an identifier of its own.
    QSet<QUuid> seen;
    seen.reserve(items.size());
    for (TodoItem& item : items) {
        if (seen.contains(item.id)) {
            item.id = QUuid::createUuid();
            changed = true;
        }
        seen.insert(item.id);
    }

    for (TodoItem& item : items) {
        if (!item.remind || *item.remind > m_clock())
            continue;
        if (m_bell)
            m_bell->presentMissed(item);
        item.remind.reset();
        changed = true;
    }
    return items;
}

void TodoStore::setItems(const QList<TodoItem>& items)
{
    if (items == m_items)
        return;
    m_items = items;
    Q_EMIT itemsChanged();
}

QList<TodoItem> TodoStore::open() const
{
    QList<TodoItem> result;
    for (const TodoItem& item : m_items) {
        if (!item.done)
            result.append(item);
    }
    return result;
}

std::optional<int> TodoStore::index(const QUuid& id) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).id == id)
            return i;
    }
    return std::nullopt;
}

int TodoStore::firstDoneIndex() const
{
    const auto it = std::find_if(m_items.cbegin(), m_items.cend(), [](const TodoItem& item) { return item.done; });
    return int(it - m_items.cbegin());
}

void TodoStore::add(const QString& text)
{
    catchUp();
    if (!isReady())
        return;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    QList<TodoItem> items = m_items;
    items.insert(firstDoneIndex(), TodoItem{QUuid::createUuid(), trimmed, false, std::nullopt});
    setItems(items);
    save();
}

void TodoStore::rename(const QUuid& id, const QString& text)
{
    catchUp();
    if (!isReady())
        return;
    const QString trimmed = text.trimmed();
    const auto at = index(id);
    if (trimmed.isEmpty() || !at || m_items.at(*at).text == trimmed)
        return;
    QList<TodoItem> items = m_items;
    items[*at].text = trimmed;
    setItems(items);
    if (m_bell && m_items.at(*at).remind)
        m_bell->schedule(m_items.at(*at));
    save();
}

void TodoStore::toggle(const QUuid& id)
{
    catchUp();
    if (!isReady())
        return;
    const auto at = index(id);
    if (!at)
        return;
    QList<TodoItem> items = m_items;
    TodoItem item = items.takeAt(*at);
    item.done = !item.done;
    if (!item.done) {
        const auto firstDone = std::find_if(items.begin(), items.end(), [](const TodoItem& i) { return i.done; });
        items.insert(firstDone, item);
    } else {
        if (item.remind) {
            item.remind.reset();
            if (m_bell)
                m_bell->withdraw(item.id);
        }
        items.append(item);
    }
    setItems(items);
    save();
}

void TodoStore::deleteItem(const QUuid& id)
{
    catchUp();
    if (!isReady())
        return;
    if (m_bell)
        m_bell->withdraw(id);
    QList<TodoItem> items = m_items;
    items.removeIf([&](const TodoItem& item) { return item.id == id; });
    setItems(items);
    save();
}

void TodoStore::putBack(const TodoItem& item, int position)
{
    catchUp();
    if (!isReady())
        return;
    if (index(item.id)) {
        rename(item.id, item.text);
        return;
    }
    TodoItem back = item;
    if (back.remind && *back.remind <= m_clock())
        back.remind.reset();
    QList<TodoItem> items = m_items;
    items.insert(std::clamp(position, 0, int(items.size())), back);
    setItems(orderedTodoItems(items));
    if (m_bell && back.remind)
        m_bell->schedule(back);
    save();
}

void TodoStore::move(const QList<int>& sources, int destination)
{
    // Positions name items of the list as it was shown: once the file brought
    // another list, they may name other items, and the drop is not applied.
    if (catchUp() || !isReady())
        return;
    QList<int> picked;
    for (int source : sources) {
        if (source >= 0 && source < m_items.size())
            picked.append(source);
    }
    std::sort(picked.begin(), picked.end());
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    destination = std::clamp(destination, 0, int(m_items.size()));

    QList<TodoItem> moved;
    QList<TodoItem> rest;
    int insertAt = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        if (std::binary_search(picked.cbegin(), picked.cend(), i)) {
            moved.append(m_items.at(i));
        } else {
            rest.append(m_items.at(i));
            if (i < destination)
                ++insertAt;
        }
    }
    for (int i = 0; i < moved.size(); ++i)
        rest.insert(insertAt + i, moved.at(i));
    setItems(orderedTodoItems(rest));
    save();
}

void TodoStore::setReminder(const QUuid& id, const std::optional<QDateTime>& moment)
{
    catchUp();
    if (!isReady())
        return;
    const auto at = index(id);
    if (!at)
        return;
    std::optional<QDateTime> remind;
    if (moment && moment->isValid() && *moment > m_clock())
        remind = moment->toUTC();
    QList<TodoItem> items = m_items;
    items[*at].remind = remind;
    setItems(items);
    if (m_bell) {
        if (remind)
            m_bell->schedule(m_items.at(*at));
        else
            m_bell->withdraw(id);
    }
    save();
}

void TodoStore::save()
{
    // Until the file is read, or when it can't be, nothing is written over it.
    if (!isReady())
        return;
    // Another program's change still being written: ours waits for it (and
    // one left alone a moment is taken now, and written with ours).
    const quint64 writes = m_writes;
    if (m_outside->check()) {
        m_pendingSave = true;
        return;
    }
    if (m_writes != writes)
        return;
    // An unreadable list that can't be moved aside is not written over: the
    // change stays in memory, a failed write all the same.
    if (!keepUnreadableFile()) {
        Q_EMIT writeFinished(m_file, kName, SafeFile::WriteResult {SafeFile::WriteError::failed});
        return;
    }
    // What each round of the write starts from and writes; a version another
    // program put there in the moment of the write is merged in and written
    // in a next round.
    QList<TodoItem> base = m_knownItems;
    QList<TodoItem> writing = m_items;
    std::optional<QList<TodoItem>> theirs;
    QList<TodoItem> overruled;
    const auto merge = [&](const QByteArray& baseBytes, const QByteArray&, const SafeFile::Displaced& displaced) {
        SafeFile::Settlement settled;
        if (!displaced.bytes && displaced.bytes.error == SafeFile::ReadError::missing) {
            // Removed in the moment of the write: most often made again by
            // a program in a moment; ours waits for it to settle.
            settled.putBack = displaced.path.isEmpty();
            return settled;
        }
        // Emptied or cut far shorter in the moment of the write: most often
        // a program between emptying the file and writing it, which finds it
        // back in place.
        if (SettledFile::isPassing(displaced, baseBytes)) {
            settled.putBack = true;
            return settled;
        }
        bool repaired = false;
        theirs = readList(asUtf8(displaced.bytes), repaired);
        if (!theirs) {
            keepAside(displaced.path);
            settled.keptAside = true;
            return settled;
        }
        // Written into a file an earlier write swapped out: merged from
        // what that file held then, and this write's own rounds go on
        // from where they were.
        if (displaced.afterSwap) {
            SafeFile::ReadResult held;
            held.bytes = baseBytes;
            bool heldRepaired = false;
            const std::optional<QList<TodoItem>> from = readList(asUtf8(held), heldRepaired);
            writing = mergedOutside(from.value_or(base), writing, *theirs, &overruled);
            m_recent.add(*theirs, theirs->size());
            settled.rewrite = writeTodoFile(writing);
            return settled;
        }
        QList<TodoItem> next = mergedOutside(base, writing, *theirs, &overruled);
        m_recent.add(*theirs, theirs->size());
        base = std::exchange(writing, std::move(next));
        settled.rewrite = writeTodoFile(writing);
        return settled;
    };
    // A list its reader would refuse is not written: the file stays as it
    // was, and the list as it is here.
    const QByteArray bytes = writeTodoFile(writing);
    if (bytes.size() > m_limits.maxFileBytes) {
        Q_EMIT writeFinished(m_file, kName, SafeFile::WriteResult {SafeFile::WriteError::tooLarge});
        return;
    }
    const QList<TodoItem> before = m_items;
    FileStamp stamp;
    const SafeFile::ReplaceResult result =
        SafeFile::replace(m_file, bytes, m_knownBytes, m_limits.maxFileBytes, merge, &stamp);
    ++m_writes;
    if (result.putBack) {
        // Theirs is back in place; ours is written once it settled.
        m_pendingSave = true;
        m_outside->noticeChange();
        return;
    }
    // Ours is in place: whatever the displaced file was, it is not there.
    m_unreadableOnDisk = false;
    if (result) {
        // This store's own write is not news to it.
        m_known = stamp;
        m_knownBytes = result.onDisk;
        m_knownItems = writing;
        m_recent.add(writing, writing.size());
    } else if (result.onDisk != m_knownBytes) {
        // The other program's version went back in place; the merge waits
        // here for the next write.
        m_knownBytes = result.onDisk;
        if (theirs)
            m_knownItems = *theirs;
    }
    if (writing != before) {
        setItems(writing);
        rescheduleAfter(before);
    }
    // The replaced file needs a new watch, and is no outside change.
    knowFile();
    Q_EMIT writeFinished(m_file, kName, result.result);
    if (!overruled.isEmpty()) {
        m_changedOnBothSides.add(overruled);
        Q_EMIT changedOnBothSides(overruled);
    }
}

void TodoStore::keepAside(const QString& path)
{
    const QString folder = QFileInfo(m_file).absolutePath();
    for (int n = 1; n < 100; ++n) {
        const QString aside = folder + QLatin1Char('/') + unreadableName(n);
        if (!QFileInfo::exists(aside) && QFile::rename(path, aside)) {
            m_keptAside.add(aside);
            Q_EMIT outsideVersionKeptAside(aside);
            return;
        }
    }
    // No name to be had: it stays whole under its hidden name beside the list.
}

QString TodoStore::unreadableName(int n)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    return n == 1 ? QStringLiteral("To Do (unreadable %1).json").arg(stamp)
                  : QStringLiteral("To Do (unreadable %1 %2).json").arg(stamp).arg(n);
}

bool TodoStore::writeAgain(const QString& file)
{
    if (file != m_file)
        return false;
    save();
    return true;
}

void TodoStore::movedAway()
{
    // Moved by this store: no file is there to wait for.
    m_unreadableOnDisk = false;
    m_known = fileStamp(m_file);
    m_knownBytes.reset();
    knowFile();
}

bool TodoStore::keepUnreadableFile()
{
    if (!m_unreadableOnDisk)
        return true;
    // A list we may not read may be another user's: it stays beside ours.
    if (const SafeFile::ReadResult read = SafeFile::read(m_file, m_limits.maxFileBytes);
        !read && read.error == SafeFile::ReadError::unreadable) {
        keepAside(m_file);
        if (QFileInfo::exists(m_file))
            return false;
        movedAway();
        return true;
    }
    if (!QFileInfo::exists(m_file) || (m_trash && m_trash(m_file))) {
        movedAway();
        return true;
    }
    // No Trash to be had: a dated copy beside the list keeps the bytes.
    const QString folder = QFileInfo(m_file).absolutePath();
    for (int n = 1; n < 100; ++n) {
        const QString aside = folder + QLatin1Char('/') + unreadableName(n);
        if (!QFileInfo::exists(aside) && QFile::rename(m_file, aside)) {
            movedAway();
            return true;
        }
    }
    // Writing now would destroy the only copy; the list stays in memory.
    return false;
}
