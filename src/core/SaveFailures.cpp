#include "core/SaveFailures.h"

#include <algorithm>

Alert SaveFailures::alertFor(const QString& name, const SafeFile::WriteResult& result)
{
    return {QStringLiteral("Tindelle couldn't save \u201c") + name + QStringLiteral("\u201d"),
            SafeFile::reason(result)};
}

void SaveFailures::report(const QString& file, const QString& name, const SafeFile::WriteResult& result)
{
    const auto queued = std::find_if(m_waiting.begin(), m_waiting.end(),
                                     [&file](const std::pair<QString, Alert>& entry) { return entry.first == file; });
    if (result) {
        // What the alert would say is no longer true.
        m_failing.remove(file);
        if (queued != m_waiting.end())
            m_waiting.erase(queued);
        return;
    }
    if (queued != m_waiting.end()) {
        // Not shown yet: it tells the latest name and reason.
        queued->second = alertFor(name, result);
        return;
    }
    if (m_failing.contains(file))
        return;
    m_failing.insert(file);
    m_waiting.append({file, alertFor(name, result)});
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
