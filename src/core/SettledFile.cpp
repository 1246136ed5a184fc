#include "core/SettledFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

SettledFile::Timing& defaults()
{
    static SettledFile::Timing timing;
    return timing;
}

} // namespace

SettledFile::Timing SettledFile::defaultTiming()
{
    return defaults();
}

void SettledFile::setDefaultTiming(const Timing& timing)
{
    defaults() = timing;
}

SettledFile::SettledFile(qint64 maxBytes, Watching watching, QObject* parent)
    : QObject(parent)
    , m_maxBytes(maxBytes)
    , m_timing(defaults())
    , m_timer(new QTimer(this))
    , m_displacedTimer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SettledFile::look);
    m_displacedTimer->setInterval(50);
    connect(m_displacedTimer, &QTimer::timeout, this, [this] {
        switch (SafeFile::displacedState(m_path)) {
        case SafeFile::DisplacedState::none: m_displacedTimer->stop(); break;
        case SafeFile::DisplacedState::watching: break;
        case SafeFile::DisplacedState::written: Q_EMIT displacedWritten(); break;
        }
    });
    if (watching == Watching::own) {
        m_watcher = new QFileSystemWatcher(this);
        // The file itself changed: its bytes are compared, as a change in
        // place within one tick of the clock may keep its size and dates.
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { noticeChange(true); });
        // A file renamed over, or removed and made again, ends the file's own
        // watch: the folder's tells when it is back.
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { noticeChange(false); });
    }
}

bool SettledFile::isMuchShorter(qsizetype size, qsizetype knownSize)
{
    return (size == 0 && knownSize > 0) || size < knownSize / 2;
}

bool SettledFile::isPassing(const SafeFile::Displaced& theirs, const QByteArray& base, bool readable,
                            const std::optional<QByteArray>& waitedOut)
{
    if (!theirs.bytes || theirs.afterSwap)
        return false;
    if (waitedOut && *theirs.bytes == *waitedOut)
        return false;
    return !readable || isMuchShorter(theirs.bytes->size(), base.size());
}

void SettledFile::setPath(const QString& path)
{
    if (path == m_path)
        return;
    if (m_watcher && !m_path.isEmpty()) {
        m_watcher->removePath(m_path);
        const QString folder = QFileInfo(m_path).absolutePath();
        if (QFileInfo(path).absolutePath() != folder)
            m_watcher->removePath(folder);
    }
    m_path = path;
    m_settling = false;
    m_short = false;
    m_timer->stop();
    m_knownStamp = FileStamp();
    m_knownBytes.reset();
    watchPath();
    followDisplaced();
}

void SettledFile::watchPath()
{
    if (!m_watcher || m_path.isEmpty())
        return;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_watcher->directories().contains(folder) && QFileInfo(folder).isDir())
        m_watcher->addPath(folder);
    if (!m_watcher->files().contains(m_path) && QFileInfo::exists(m_path))
        m_watcher->addPath(m_path);
}

void SettledFile::setKnown(const FileStamp& stamp, const std::optional<QByteArray>& bytes)
{
    m_knownStamp = stamp;
    m_knownBytes = bytes;
    // The owner's own write replaced the file: the new one needs a watch.
    watchPath();
    followDisplaced();
}

void SettledFile::followDisplaced()
{
    if (!m_path.isEmpty() && !m_displacedTimer->isActive()
        && SafeFile::displacedState(m_path) != SafeFile::DisplacedState::none)
        m_displacedTimer->start();
}

bool SettledFile::check()
{
    if (m_path.isEmpty())
        return false;
    if (m_settling)
        return true;
    const FileStamp now = fileStamp(m_path);
    if (now == m_knownStamp || nothingToWaitFor(now))
        return false;
    startSettling(now);
    // Its time tells it was left alone long enough already (a file changed
    // while the owner was looking elsewhere): read at once.
    const qint64 quietNs = qint64(m_timing.quietMs) * 1'000'000;
    if (now.exists && QDateTime::currentMSecsSinceEpoch() * 1'000'000 - now.modifiedNs >= quietNs) {
        m_timer->stop();
        look();
    }
    return m_settling;
}

void SettledFile::noticeChange(bool byContent)
{
    watchPath();
    followDisplaced();
    if (m_path.isEmpty())
        return;
    const FileStamp now = fileStamp(m_path);
    if (!m_settling) {
        // The owner's own writes, and changes to other files of the folder.
        // Compared part by part: a long file is not read whole at each of
        // the owner's writes.
        if ((now == m_knownStamp
             && (!byContent || !m_knownBytes || SafeFile::holdsOneOf(m_path, {&*m_knownBytes})))
            || nothingToWaitFor(now))
            return;
        startSettling(now);
        return;
    }
    // Still being written: the quiet moment starts again.
    m_seen = now;
    m_timer->start(m_timing.quietMs);
}

bool SettledFile::nothingToWaitFor(const FileStamp& now) const
{
    // No program is writing a file whose folder is not there, nor one where
    // a folder or another thing that is no file stands: the owner's write
    // fails at once and says why.
    if (now.exists)
        return !QFileInfo(m_path).isFile();
    return !QFileInfo(QFileInfo(m_path).absolutePath()).isDir();
}

void SettledFile::startSettling(const FileStamp& now)
{
    m_settling = true;
    m_short = false;
    m_seen = now;
    m_since.start();
    m_timer->start(m_timing.quietMs);
}

void SettledFile::look()
{
    if (!m_settling)
        return;
    watchPath();
    const FileStamp before = fileStamp(m_path);
    const bool overdue = m_overdue || m_since.elapsed() >= m_timing.longestMs;
    if (before != m_seen && !overdue) {
        m_seen = before;
        m_timer->start(m_timing.quietMs);
        return;
    }
    const SafeFile::ReadResult version = SafeFile::read(m_path, m_maxBytes);
    const FileStamp after = fileStamp(m_path);
    if (after != before && !overdue) {
        m_seen = after;
        m_timer->start(m_timing.quietMs);
        return;
    }
    // Back to the version known (a backup put back, a copy of the same
    // bytes): nothing new, though the owner may be waiting to write.
    const bool sameAsKnown = version ? m_knownBytes && *version == *m_knownBytes
                                     : !m_knownBytes && !after.exists && !m_knownStamp.exists;
    // Gone, empty or much shorter right after a change is most often a
    // program between emptying the file and writing it: taken only once it
    // stays.
    const bool gone = !version && version.error == SafeFile::ReadError::missing;
    const bool shorter = version && m_knownBytes && isMuchShorter(version->size(), m_knownBytes->size());
    if (!sameAsKnown && ((gone && m_knownBytes) || shorter)) {
        if (!m_short) {
            m_short = true;
            m_shortSince.start();
        }
        const qint64 left = m_timing.shortMs - m_shortSince.elapsed();
        if (left > 0 && !overdue) {
            m_timer->start(int(std::min<qint64>(left, m_timing.quietMs)));
            return;
        }
    }
    m_settling = false;
    m_short = false;
    m_knownStamp = after;
    m_knownBytes = version.bytes;
    Q_EMIT settled(version, after);
}

bool SettledFile::settleNow(int maxMs)
{
    if (!m_settling)
        check();
    QElapsedTimer waited;
    waited.start();
    QElapsedTimer quiet;
    quiet.start();
    const int step = std::clamp(m_timing.quietMs / 5, 1, 50);
    while (m_settling) {
        if (waited.elapsed() >= maxMs) {
            // No later moment will come: what is there now is taken.
            m_timer->stop();
            m_overdue = true;
            look();
            m_overdue = false;
            return false;
        }
        QThread::msleep(step);
        const FileStamp now = fileStamp(m_path);
        if (now != m_seen) {
            m_seen = now;
            quiet.start();
            continue;
        }
        if (quiet.elapsed() >= m_timing.quietMs) {
            m_timer->stop();
            look();
            quiet.start();
        }
    }
    return true;
}

SettleWaits::SettleWaits(QObject* owner, std::function<SettledFile*(const QUuid&)> outsideOf,
                         std::function<void(const QUuid&)> write)
    : m_owner(owner)
    , m_outsideOf(std::move(outsideOf))
    , m_write(std::move(write))
{
}

void SettleWaits::waitFor(const QUuid& id, int ms)
{
    const bool armed = m_waiting.contains(id);
    QDeadlineTimer& until = m_waiting[id];
    if (ms > 0 || !armed)
        until = QDeadlineTimer(ms);
    if (!armed)
        QTimer::singleShot(m_outsideOf(id)->timing().quietMs, m_owner, [this, id] { lookAgain(id); });
}

void SettleWaits::lookAgain(const QUuid& id)
{
    const auto waiting = m_waiting.constFind(id);
    if (waiting == m_waiting.cend())
        return;
    SettledFile* outside = m_outsideOf(id);
    if (outside->isSettling() || outside->check() || !waiting->hasExpired()) {
        QTimer::singleShot(outside->timing().quietMs, m_owner, [this, id] { lookAgain(id); });
        return;
    }
    m_waiting.remove(id);
    m_write(id);
}

void SettleWaits::finishAll()
{
    const QList<QUuid> waiting = m_waiting.keys();
    for (const QUuid& id : waiting)
        finish(id);
}

void SettleWaits::finish(const QUuid& id)
{
    if (!m_waiting.contains(id))
        return;
    SettledFile* outside = m_outsideOf(id);
    const SettledFile::Timing timing = outside->timing();
    // Settling may take the version, which ends the wait and writes.
    outside->settleNow(timing.quietMs + timing.shortMs);
    if (m_waiting.remove(id))
        m_write(id);
}
