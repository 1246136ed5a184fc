#pragma once

#include "core/Alert.h"
#include "platform/SafeFile.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

// Which documents could not be written, so the user hears of each one once.
// The stores report the outcome of every write of a document's file here; a
// document whose write failed stays as it is in memory and is written again
// with its next change. Its first failure raises one alert ("Tindelle
// couldn't save “Desk budget”" over "The disk is full."); later failures of
// the same document stay quiet until one of its writes succeeds, so typing on
// a full disk brings no storm of alerts. The root view shows the alerts.
class SaveFailures : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The alert for a document the user knows as `name`.
    static Alert alertFor(const QString& name, const SafeFile::WriteResult& result);

    // A write of `file` (which names the document) ended with `result`.
    void report(const QString& file, const QString& name, const SafeFile::WriteResult& result);

    // The last write of that file failed.
    bool isFailing(const QString& file) const { return m_failing.contains(file); }
    bool hasWaiting() const { return !m_waiting.isEmpty(); }
    // The alerts raised and not yet taken, oldest first.
    QList<Alert> waiting() const;
    // The oldest waiting alert, handed over for showing.
    std::optional<Alert> takeWaiting();

Q_SIGNALS:
    // A document failed for the first time since its last good write: its
    // alert waits to be shown.
    void alertWaiting();

private:
    QSet<QString> m_failing;
    // Keyed by file: a document that is written again before its alert was
    // shown keeps its one place in the queue.
    QList<std::pair<QString, Alert>> m_waiting;
};
