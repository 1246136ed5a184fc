#include "todo/TodoStore.h"

#include "platform/SafeFile.h"
#include "todo/TodoBell.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

TodoStore::TodoStore(const QString& dataDirectory, TrashFunction trash, TodoBell* bell, Clock clock,
                     QObject* parent)
    : QObject(parent)
    , m_file(dataDirectory + QStringLiteral("/To Do.json"))
    , m_trash(std::move(trash))
    , m_bell(bell)
    , m_clock(clock ? std::move(clock) : Clock(&QDateTime::currentDateTimeUtc))
{
    load();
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
    const SafeFile::ReadResult read = SafeFile::read(m_file, kMaxFileBytes);
    TodoFileContents contents;
    if (read)
        contents = readTodoFile(*read);
    if (!read || !contents.ok()) {
        // Anything that is there and not a folder or device is the user's list
        // in some form: it is kept before the first write replaces it.
        m_unreadableOnDisk = read || read.error == SafeFile::ReadError::tooLarge
                             || read.error == SafeFile::ReadError::unreadable;
        m_items = defaultItems();
        return;
    }

    QList<TodoItem> items = orderedTodoItems(contents.items);
    bool changed = false;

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
    m_items = std::move(items);
    if (changed)
        save();

    // The notification service keeps nothing for later: what is still ahead is
    // asked for again at every launch.
    if (m_bell) {
        for (const TodoItem& item : std::as_const(m_items))
            m_bell->schedule(item);
        m_bell->forgetDelivered();
    }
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
    if (m_bell)
        m_bell->withdraw(id);
    QList<TodoItem> items = m_items;
    items.removeIf([&](const TodoItem& item) { return item.id == id; });
    setItems(items);
    save();
}

void TodoStore::move(const QList<int>& sources, int destination)
{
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
    // An unreadable list that can't be moved aside is not written over: the
    // change stays in memory, a failed write all the same.
    const SafeFile::WriteResult result = keepUnreadableFile() ? SafeFile::write(m_file, writeTodoFile(m_items))
                                                              : SafeFile::WriteResult {SafeFile::WriteError::failed};
    Q_EMIT writeFinished(m_file, kName, result);
}

bool TodoStore::keepUnreadableFile()
{
    if (!m_unreadableOnDisk)
        return true;
    if (!QFileInfo::exists(m_file) || (m_trash && m_trash(m_file))) {
        m_unreadableOnDisk = false;
        return true;
    }
    // No Trash to be had: a dated copy beside the list keeps the bytes.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    const QString folder = QFileInfo(m_file).absolutePath();
    for (int n = 1; n < 100; ++n) {
        const QString name = n == 1 ? QStringLiteral("To Do (unreadable %1).json").arg(stamp)
                                    : QStringLiteral("To Do (unreadable %1 %2).json").arg(stamp).arg(n);
        const QString aside = folder + QLatin1Char('/') + name;
        if (!QFileInfo::exists(aside) && QFile::rename(m_file, aside)) {
            m_unreadableOnDisk = false;
            return true;
        }
    }
    // Writing now would destroy the only copy; the list stays in memory.
    return false;
}
