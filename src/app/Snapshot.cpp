#include "app/Snapshot.h"

#include "core/StatusIcon.h"

#include <QDir>
#include <QTimer>

#include <cmath>

QList<SnapshotShot> snapshotShots()
{
    QList<SnapshotShot> shots;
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

bool writeExportIcon(const QString& folder, double dpr)
{
    return exportIconImage(dpr).save(QDir(folder).filePath(QString::fromLatin1(kExportIconFileName)), "PNG");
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
    const int ms = seconds > 0 ? static_cast<int>(std::lround(seconds * 1000)) : 0;
    QTimer::singleShot(ms, this, &SnapshotRun::take);
}

void SnapshotRun::take()
{
    const SnapshotShot shot = m_shots.at(m_next++);
    const QImage picture = m_hooks.grab ? m_hooks.grab() : QImage();
    const QString name = snapshotFileName(shot);
    if (picture.isNull() || !picture.save(QDir(m_folder).filePath(name), "PNG"))
        noteFailed(name);
    prepare();
}
