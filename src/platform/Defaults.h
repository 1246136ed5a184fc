#pragma once

#include "platform/FileDates.h"
#include "platform/SafeFile.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>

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
//
// Another program may write it too: an editor, a sync client, a script. A
// write never replaces a version not read here: the other version is merged
// in key by key with ours, from the last version both had (a key one side
// changed keeps that change; one both changed keeps ours, unless the key has
// a merge of its own that keeps both). A follower (see followOutsideWrites)
// tells when another program's version is whole; until then our changes
// wait in memory, and a version that arrives when nothing waits is taken in
// and told of (changedElsewhere).
class Defaults : public QObject
{
    Q_OBJECT
public:
    // Larger files are not read (and are set aside before a write), and
    // nothing larger is written.
    static constexpr qint64 kMaxFileBytes = 8'000'000;

    // The file lives in the user's configuration folder, named after the suite.
    static QString suitePath(const QString& suiteName);

    explicit Defaults(QString filePath, QObject* parent = nullptr);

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

    // What follows the file for other programs' writes (see
    // followOutsideWrites): it looks before each write whether one is still
    // being written (`settling`, true while it is: our write waits for
    // takeOutsideVersion), is told of each version read or written here
    // (`know`) and of a version put back for another program still writing
    // it (`lookAgain`); `settleNow` waits at most the given time for a write
    // still settling; `startOf` gives the version another program's version
    // most likely started from (ours of a moment ago, or the known one);
    // `merge` merges three versions key by key. Without one the file is
    // written whole from memory.
    struct Follower {
        std::function<bool()> settling;
        std::function<void(const FileStamp& stamp, const std::optional<QByteArray>& bytes)> know;
        std::function<void()> lookAgain;
        std::function<void(int maxMs)> settleNow;
        std::function<QJsonObject(const QJsonObject& known, const QJsonObject& theirs)> startOf;
        std::function<QJsonObject(const QJsonObject& base, const QJsonObject& ours, const QJsonObject& theirs)> merge;
    };
    void follow(Follower follower);
    // Another program's version, whole: merged in key by key, written back
    // when ours holds changes it lacks, and told of. One that can't be read
    // is set aside before our next write, as at the start.
    void takeOutsideVersion(const SafeFile::ReadResult& version, const FileStamp& stamp);
    // At the end of a run: a write still settling gets its last moment, and
    // a change still waiting is written.
    void finishWrites(int maxMs);
    // A change waits for another program's write to settle.
    bool isWaiting() const { return m_pending; }

    // A key whose value is the user's own record (the work clock's days, the
    // favourites) merges inside itself when both sides changed it, so
    // neither side's entries are lost; other keys changed on both sides keep ours.
    using ValueMerge =
        std::function<QJsonValue(const QJsonValue& base, const QJsonValue& ours, const QJsonValue& theirs)>;
    void setValueMerge(const QString& key, ValueMerge merge) { m_merges.insert(key, std::move(merge)); }
    // Three versions merged key by key as above, from the version theirs
    // most likely started from (`known` or ours of a moment ago).
    QJsonObject merged(const QJsonObject& known, const QJsonObject& ours, const QJsonObject& theirs) const;

    // Where an unreadable file was moved, once it has been; empty otherwise.
    const QString& setAsidePath() const { return m_setAside; }

    // The members of a damaged JSON object that still read on their own: a
    // trailing comma, a cut-off end or one broken value loses only what is
    // broken. Nothing for text that does not start as an object.
    static QJsonObject salvage(const QByteArray& bytes);

Q_SIGNALS:
    // Another program changed these keys, and the values here are its.
    void changedElsewhere(const QStringList& keys);

private:
    void load();
    void save();
    void write();
    bool setAside(const QString& from);
    void know(const FileStamp& stamp, const std::optional<QByteArray>& bytes);
    void tellChanged(const QJsonObject& before);

    QString m_path;
    QJsonObject m_values;
    // The last version both sides had: what was last read or written here,
    // its bytes and its stamp.
    QJsonObject m_base;
    FileStamp m_knownStamp;
    std::optional<QByteArray> m_knownBytes;
    Follower m_follower;
    QHash<QString, ValueMerge> m_merges;
    // A change waits for another program's write to settle.
    bool m_pending = false;
    // The file exists but could not be read; it waits to be moved aside.
    bool m_unreadable = false;
    bool m_warned = false;
    QString m_setAside;
    WriteObserver m_observer;
};
