/*
 * Keeps two lists in step: the documents whose last write failed, and the alerts not yet taken for
 * showing. report() updates both from the outcome of a write, forget() drops a document from both,
 * and tell() queues an alert that has no document. Taking an alert leaves the failure listed,
 * which is what keeps later failures of that document quiet.
 */
#include "core/SaveFailures.h"

#include <algorithm>

Alert SaveFailures::alertFor(const QString& name, const SafeFile::WriteResult& result)
{
    return {QStringLiteral("Tindelle couldn't save \u201c") + name + QStringLiteral("\u201d"),
            SafeFile::reason(result)};
}

qsizetype SaveFailures::indexOf(const QString& file) const
{
    for (qsizetype i = 0; i < m_failing.size(); ++i) {
        if (m_failing[i].file == file)
            return i;
    }
    return -1;
}

void SaveFailures::report(const QString& file, const QString& name, const SafeFile::WriteResult& result)
{
    const auto queued = std::find_if(m_waiting.begin(), m_waiting.end(),
                                     [&file](const std::pair<QString, Alert>& entry) { return entry.first == file; });
    const qsizetype at = indexOf(file);
    if (result) {
        // What the alert would say is no longer true.
        if (queued != m_waiting.end())
            m_waiting.erase(queued);
        // Removed before the signal, so a slot that asks isFailing() already gets false. A good
        // write with no failure before it emits nothing.
        if (at >= 0) {
            m_failing.removeAt(at);
            Q_EMIT settled(file);
        }
        return;
    }
    if (queued != m_waiting.end()) {
        // Not shown yet: it tells the latest name and reason.
        queued->second = alertFor(name, result);
    }
    // Already known as failing, so no new alert: if the disk is full twice and the alert was taken
    // in between, the second report ends here. After a good write the next failure goes past this
    // again.
    if (at >= 0) {
        m_failing[at].name = name;
        m_failing[at].result = result;
        return;
    }
    m_failing.append({file, name, result});
    if (queued != m_waiting.end())
        return;
    m_waiting.append({file, alertFor(name, result)});
    Q_EMIT alertWaiting();
}

void SaveFailures::forget(const QString& file)
{
    m_waiting.removeIf([&file](const std::pair<QString, Alert>& entry) { return entry.first == file; });
    if (const qsizetype at = indexOf(file); at >= 0) {
        m_failing.removeAt(at);
        Q_EMIT settled(file);
    }
}

void SaveFailures::tell(const Alert& alert)
{
    // Put at the front, where takeWaiting() takes from, so it is the next one shown.
    m_waiting.prepend({QString(), alert});
    Q_EMIT alertWaiting();
}

QList<Alert> SaveFailures::waiting() const
{
    QList<Alert> alerts;
    for (const auto& [file, alert] : m_waiting)
        alerts.append(alert);
    return alerts;
}

std::optional<Alert> SaveFailures::takeWaiting()
{
    if (m_waiting.isEmpty())
        return std::nullopt;
    return m_waiting.takeFirst().second;
}

std::optional<std::pair<QString, Alert>> SaveFailures::takeWaitingWithFile()
{
    if (m_waiting.isEmpty())
        return std::nullopt;
    return m_waiting.takeFirst();
}
