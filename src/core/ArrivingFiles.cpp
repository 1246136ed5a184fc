#include "core/ArrivingFiles.h"

#include "core/SettledFile.h"
#include "platform/FileNames.h"

#include <QFileInfo>

#include <algorithm>

ArrivingFiles::ArrivingFiles(const DocumentFolder& folder, qint64 readAtOnceBytes, Held held, Take take,
                             QFileSystemWatcher* watcher, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
    , m_readAtOnceBytes(readAtOnceBytes)
    , m_held(std::move(held))
    , m_take(std::move(take))
    , m_watcher(watcher ? watcher : new QFileSystemWatcher(this))
    , m_sharedWatcher(watcher != nullptr)
{
    // Short: whether a file is whole is for each file's own quiet moment.
    m_look.setSingleShot(true);
    m_look.setInterval(std::clamp(SettledFile::defaultTiming().quietMs / 5, 1, 100));
    connect(&m_look, &QTimer::timeout, this, &ArrivingFiles::lookNow);
    // Made, renamed in or over, removed: the folder tells.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_look.start(); });
    // Written in place: only the file itself tells.
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this](const QString& path) {
        if (const auto candidate = m_candidates.constFind(path); candidate != m_candidates.cend())
            candidate->file->noticeChange(true);
    });
    watchFolder();
    const QSet<QString> heldNow = m_held();
    for (const QString& path : m_folder.paths()) {
        if (!heldNow.contains(path))
            follow(path, fileStamp(path));
    }
}

ArrivingFiles::~ArrivingFiles() = default;

void ArrivingFiles::watchFolder()
{
    if (!m_watcher->directories().contains(m_folder.path()) && QFileInfo(m_folder.path()).isDir())
        m_watcher->addPath(m_folder.path());
}

ArrivingFiles::Candidate& ArrivingFiles::follow(const QString& path, const FileStamp& refused)
{
    Candidate& candidate = m_candidates[path];
    auto* file = new SettledFile(m_readAtOnceBytes, SettledFile::Watching::byOwner, this);
    file->setPath(path);
    // Known as it is when it was not taken; a new file is known as none.
    file->setKnown(refused, std::nullopt);
    connect(file, &SettledFile::settled, this,
            [this, path](const SafeFile::ReadResult& bytes, const FileStamp& stamp) { offer(path, bytes, stamp); });
    candidate.file = file;
    if (!m_watcher->files().contains(path) && QFileInfo(path).isFile())
        m_watcher->addPath(path);
    return candidate;
}

void ArrivingFiles::drop(const QString& path)
{
    const auto candidate = m_candidates.find(path);
    if (candidate == m_candidates.end())
        return;
    // A shared watch may be the store's own watch of the file by now.
    if (!m_sharedWatcher && m_watcher->files().contains(path))
        m_watcher->removePath(path);
    // Perhaps within its own signal.
    candidate->file->disconnect(this);
    candidate->file->deleteLater();
    m_candidates.erase(candidate);
}

void ArrivingFiles::notTaken(const QString& path, const FileStamp& stamp)
{
    drop(path);
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        follow(path, stamp);
}

void ArrivingFiles::lookNow()
{
    m_look.stop();
    watchFolder();
    const QStringList paths = m_folder.paths();
    const QSet<QString> listed(paths.cbegin(), paths.cend());
    const QSet<QString> held = m_held();
    const QStringList followed = m_candidates.keys();
    for (const QString& path : followed) {
        if (!listed.contains(path) || held.contains(path))
            drop(path);
    }
    for (const QString& path : paths) {
        if (held.contains(path))
            continue;
        if (const auto candidate = m_candidates.constFind(path); candidate != m_candidates.cend()) {
            // Renamed over: the new file needs a watch of its own.
            if (!m_watcher->files().contains(path) && QFileInfo(path).isFile())
                m_watcher->addPath(path);
            candidate->file->noticeChange(false);
            continue;
        }
        // A file left alone long enough already (one renamed in) is read
        // at once; may offer it from within.
        follow(path, FileStamp()).file->check();
    }
}

void ArrivingFiles::offer(const QString& path, const SafeFile::ReadResult& bytes, const FileStamp& stamp)
{
    const auto candidate = m_candidates.find(path);
    if (candidate == m_candidates.end())
        return;
    if (m_held().contains(path)) {
        drop(path);
        return;
    }
    if (bytes && bytes->isEmpty()) {
        // Made empty, most often to be written a moment later: taken only
        // once it stays so.
        if (!candidate->emptySince.isValid())
            candidate->emptySince.start();
        const qint64 left = candidate->file->timing().shortMs - candidate->emptySince.elapsed();
        if (left > 0) {
            if (!std::exchange(candidate->emptyLookArmed, true)) {
                QTimer::singleShot(int(left), this, [this, path] {
                    const auto still = m_candidates.find(path);
                    if (still == m_candidates.end())
                        return;
                    still->emptyLookArmed = false;
                    SettledFile* file = still->file;
                    if (file->isSettling() || !file->knownBytes() || !file->knownBytes()->isEmpty())
                        return;
                    if (fileStamp(path) != file->knownStamp()) {
                        file->noticeChange(true);
                        return;
                    }
                    offer(path, {file->knownBytes()}, file->knownStamp());
                });
            }
            return;
        }
    } else {
        candidate->emptySince.invalidate();
    }
    const DocumentFolder::Entry entry {FileNames::baseName(FileNames::fileName(path)), path, modificationDate(path)};
    if (m_take(entry, bytes, stamp))
        drop(path);
}
