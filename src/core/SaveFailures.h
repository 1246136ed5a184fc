#pragma once

#include "core/Alert.h"
#include "platform/SafeFile.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

// Which documents could not be written, so the user hears of each one once
// and nothing is lost at quit. The stores report the outcome of every write
// of a document's file here; a document whose write failed stays as it is in
// memory and is written again with its next change, and at quit. Its first
// failure raises one alert ("Tindelle couldn't save “Desk budget”" over "The
// disk is full."); later failures of the same document stay quiet until one
// of its writes succeeds, so typing on a full disk brings no storm of
// alerts. The root view shows the alerts.
class SaveFailures : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // A document whose last write failed, with the name and reason of that
    // write.
    struct Failure {
        QString file;
        QString name;
        SafeFile::WriteResult result;
    };

    // The alert for a document the user knows as `name`.
    static Alert alertFor(const QString& name, const SafeFile::WriteResult& result);

    // A write of `file` (which names the document) ended with `result`.
    void report(const QString& file, const QString& name, const SafeFile::WriteResult& result);
    // No document is kept at `file` any more (it was deleted): there is
    // nothing left to write again.
    void forget(const QString& file);
    // An alert about saving that belongs to no one document (the data folder
    // can't be used): it comes before the documents' alerts, which follow
    // from it.
    void tell(const Alert& alert);

    // The last write of that file failed.
    bool isFailing(const QString& file) const { return indexOf(file) >= 0; }
    // Every document whose last write failed, in the order they first failed.
    const QList<Failure>& failing() const { return m_failing; }

    bool hasWaiting() const { return !m_waiting.isEmpty(); }
    // The alerts raised and not yet taken, oldest first.
    QList<Alert> waiting() const;
    // The oldest waiting alert, handed over for showing.
    std::optional<Alert> takeWaiting();
    // The same with the file it is about; empty for a told alert.
    std::optional<std::pair<QString, Alert>> takeWaitingWithFile();

Q_SIGNALS:
    // An alert was added to the waiting ones (a document failed for the
    // first time since its last good write, or tell()).
    void alertWaiting();
    // A document whose last write had failed is safe again: it was written,
    // or deleted. Its alert, shown or not, no longer holds.
    void settled(const QString& file);

private:
    qsizetype indexOf(const QString& file) const;

    QList<Failure> m_failing;
    // Keyed by file: a document that is written again before its alert was
    // shown keeps its one place in the queue. Told alerts have no file.
    QList<std::pair<QString, Alert>> m_waiting;
};
