#include "platform/FileDates.h"

#include <QFileInfo>

#include <algorithm>

QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

QDateTime creationDate(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return distantPast();
    const QDateTime birth = info.birthTime();
    return birth.isValid() ? birth : distantPast();
}

QDateTime modificationDate(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return distantPast();
    const QDateTime modified = info.lastModified();
    return modified.isValid() ? modified : distantPast();
}

QStringList sortedByCreationDate(QStringList paths)
{
    std::vector<std::pair<QDateTime, QString>> dated;
    dated.reserve(paths.size());
    for (const QString& p : paths)
        dated.emplace_back(creationDate(p), p);
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.second < b.second;
    });
    QStringList out;
    out.reserve(paths.size());
    for (auto& [date, p] : dated)
        out << p;
    return out;
}
