#pragma once

#include "platform/SafeFile.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

// A user-defaults suite: typed values kept as one JSON object in one file,
// written whole and atomically on every change, so a bool stays a bool and a
// number stays a number across runs.
//
// The file is the user's to edit by hand. One that can't be read (a typo, a
// truncated or a huge file) is never overwritten: before the first write it
// is moved aside to a dated copy beside it, and the keys that could still be
// read from it are kept.
class Defaults
{
public:
    // Larger files are not read (and are set aside before a write), and
    // nothing larger is written.
    static constexpr qint64 kMaxFileBytes = 8'000'000;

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

    // Told how every write of the file ended. A failed one leaves the file
    // as it was and the values as they are here; the next change writes
    // them all again.
    using WriteObserver = std::function<void(const SafeFile::WriteResult& result)>;
    void setWriteObserver(WriteObserver observer) { m_observer = std::move(observer); }
    // Writes the values again, as a change would (the last write failed).
    void writeAgain() { save(); }

    // Where an unreadable file was moved, once it has been; empty otherwise.
    const QString& setAsidePath() const { return m_setAside; }

    // The members of a damaged JSON object that still read on their own: a
    // trailing comma, a cut-off end or one broken value loses only what is
    // broken. Nothing for text that does not start as an object.
    static QJsonObject salvage(const QByteArray& bytes);

private:
    void load();
    void save();
    bool setAside();

    QString m_path;
    QJsonObject m_values;
    // The file exists but could not be read; it waits to be moved aside.
    bool m_unreadable = false;
    bool m_warned = false;
    QString m_setAside;
    WriteObserver m_observer;
};
