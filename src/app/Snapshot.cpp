/*
 * Walks a fixed list of appearance and tool pairs and saves a PNG of each. prepare() sets up the
 * shot at m_next and arms a timer; take() grabs and writes that shot, moves m_next on and calls
 * prepare() again, until the list is used up and finished() goes out. Failures are gathered along
 * the way and don't stop the walk.
 */
#include "app/Snapshot.h"

#include "core/StatusIcon.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cmath>

QList<SnapshotShot> snapshotShots()
{
    QList<SnapshotShot> shots;
    // The scheme is the outer loop, so the appearance changes only once in a run.
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (Tool tool : kAllTools)
            shots.append({scheme, tool});
    }
    return shots;
}

QString snapshotFileName(const SnapshotShot& shot)
{
    const QString prefix = shot.scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
    return prefix + QLatin1Char('-') + rawValue(shot.tool) + QStringLiteral(".png");
}

double snapshotWaitSeconds(Tool tool)
{
    return tool == Tool::browser ? 4.0 : 0.8;
}

SafeFile::WriteResult writeSnapshotPicture(const QString& path, const QImage& picture)
{
    // Encoded whole in memory, then written with every step checked: a PNG
    // saved straight to the file reports success when its last bytes fail to
    // reach a full disk at close, leaving a cut or empty picture behind.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    SafeFile::WriteResult result;
    if (picture.isNull() || !picture.save(&buffer, "PNG"))
        result = {SafeFile::WriteError::failed};
    else
        result = SafeFile::write(path, png);
    // An older picture under this name would pass for one of this run.
    if (!result)
        QFile::remove(path);
    return result;
}

bool writeExportIcon(const QString& folder, double dpr)
{
    return bool(
        writeSnapshotPicture(QDir(folder).filePath(QString::fromLatin1(kExportIconFileName)), exportIconImage(dpr)));
}

SnapshotRun::SnapshotRun(QString folder, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_hooks(std::move(hooks))
    , m_shots(snapshotShots())
{
}

void SnapshotRun::start()
{
    // Only the index is reset: a failure noted before the start, such as the icon's, stays in the
    // list.
    m_next = 0;
    prepare();
}

void SnapshotRun::prepare()
{
    if (m_next >= m_shots.size()) {
        Q_EMIT finished();
        return;
    }
    const SnapshotShot shot = m_shots.at(m_next);
    if (m_hooks.setAppearance)
        m_hooks.setAppearance(shot.scheme);
    if (m_hooks.selectTool)
        m_hooks.selectTool(shot.tool);
    const double seconds = m_hooks.waitSeconds ? m_hooks.waitSeconds(shot.tool) : 0;
    // 0.8 seconds becomes 800 ms. A wait of zero or less still goes through the event loop, so
    // take() never runs inside prepare().
    const int ms = seconds > 0 ? static_cast<int>(std::lround(seconds * 1000)) : 0;
    QTimer::singleShot(ms, this, &SnapshotRun::take);
}

void SnapshotRun::take()
{
    const SnapshotShot shot = m_shots.at(m_next++);
    // Without a grab hook the picture is null, which fails to write and is noted like any other
    // failure.
    const QImage picture = m_hooks.grab ? m_hooks.grab() : QImage();
    const QString name = snapshotFileName(shot);
    if (const SafeFile::WriteResult written = writeSnapshotPicture(QDir(m_folder).filePath(name), picture); !written)
        noteFailed(name, written);
    prepare();
}

void SnapshotRun::noteFailed(const QString& fileName, const SafeFile::WriteResult& result)
{
    // A failure without a system error adds only its name, so the reason kept may belong to a
    // later file.
    if (m_firstReason.isEmpty() && result.osError != 0)
        m_firstReason = SafeFile::reason(result);
    m_failed << fileName;
}
