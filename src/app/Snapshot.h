#pragma once

#include "core/Tone.h"
#include "core/Tool.h"
#include "platform/SafeFile.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Pictures of the whole user interface for automated runs: the status icon
// large on white, then every tool in the light and then the dark appearance.

struct SnapshotShot {
    ColorScheme scheme;
    Tool tool;
    bool operator==(const SnapshotShot&) const = default;
};

// Every tool in dock order light, then every tool in dock order dark.
QList<SnapshotShot> snapshotShots();
// "light-browser.png", "dark-settings.png", ...
QString snapshotFileName(const SnapshotShot& shot);
// The browser needs time to load its page; the others only to settle.
double snapshotWaitSeconds(Tool tool);

// Writes one picture as PNG, whole or not at all: a failed write leaves no
// file under the name, not even an older one.
SafeFile::WriteResult writeSnapshotPicture(const QString& path, const QImage& picture);

inline constexpr const char* kExportIconFileName = "menubar-icon.png";
// Writes the 144-point icon on white into `folder`; false when it could not.
bool writeExportIcon(const QString& folder, double dpr);

// Takes the tool pictures one after another, waiting on the event loop so the
// panel slides open, the tools lay themselves out and the browser loads while
// it waits. Any picture that cannot be taken or written is skipped and
// noted; the run always goes on to the end.
class SnapshotRun : public QObject
{
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(ColorScheme)> setAppearance;
        std::function<void(Tool)> selectTool;
        std::function<QImage()> grab;
        std::function<double(Tool)> waitSeconds = snapshotWaitSeconds;
    };

    SnapshotRun(QString folder, Hooks hooks, QObject* parent = nullptr);
    void start();

    // The file names of the pictures that could not be written.
    const QStringList& failed() const { return m_failed; }
    // Why the first of them failed, as one sentence ("The disk is full."),
    // when the system said.
    const QString& firstReason() const { return m_firstReason; }
    void noteFailed(const QString& fileName, const SafeFile::WriteResult& result = {SafeFile::WriteError::failed});

Q_SIGNALS:
    void finished();

private:
    void prepare();
    void take();

    QString m_folder;
    Hooks m_hooks;
    QList<SnapshotShot> m_shots;
    qsizetype m_next = 0;
    QStringList m_failed;
    QString m_firstReason;
};
