#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// A user-defaults suite: typed values kept as one JSON object in one file,
// written whole and atomically on every change, so a bool stays a bool and a
// number stays a number across runs.
class Defaults
{
public:
    // The file lives in the user's configuration folder, named after the suite.
    static QString suitePath(const QString& suiteName);

    explicit Defaults(QString filePath);

    const QString& filePath() const { return m_path; }

    bool contains(const QString& key) const { return m_values.contains(key); }
    QJsonValue value(const QString& key) const { return m_values.value(key); }
    void setValue(const QString& key, const QJsonValue& value);
    void remove(const QString& key);
    // Forgets every key of the suite and writes the empty suite.
    void clear();

    // Typed readers: a missing key or a value of another type gives the fallback.
    QString stringValue(const QString& key, const QString& fallback = {}) const;
    double doubleValue(const QString& key, double fallback = 0) const;
    std::optional<bool> boolValue(const QString& key) const;

private:
    void load();
    void save() const;

    QString m_path;
    QJsonObject m_values;
};
