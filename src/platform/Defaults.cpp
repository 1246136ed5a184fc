#include "platform/Defaults.h"

#include "platform/SafeFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

#include <cstdio>

namespace {
// Preferences are a handful of small values; anything bigger is not ours.

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Reads a JSON text that starts at `i` (a quote) up to its closing quote;
// false when the input ends first.
bool skipString(const QByteArray& bytes, qsizetype& i)
{
    for (++i; i < bytes.size(); ++i) {
        if (bytes[i] == '\\') {
            ++i;
        } else if (bytes[i] == '"') {
            ++i;
            return true;
        }
    }
    return false;
}

// Reads one JSON value starting at `i` as far as its end could be (the
// nesting is only counted; the member is checked whole later), stopping
// before the comma or brace that follows it.
bool skipValue(const QByteArray& bytes, qsizetype& i)
{
    qsizetype depth = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (c == '"') {
            if (!skipString(bytes, i))
                return false;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0)
                return true;
            --depth;
        } else if (c == ',' && depth == 0) {
            return true;
        }
        ++i;
    }
    return depth == 0;
}

// The values a version holds, when it is one JSON object.
std::optional<QJsonObject> objectOf(const QByteArray& bytes)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QByteArray bytesOf(const QJsonObject& values)
{
    return QJsonDocument(values).toJson(QJsonDocument::Indented);
}

} // namespace

QString Defaults::suitePath(const QString& suiteName)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QStringLiteral("/tindelle/") + suiteName + QStringLiteral(".json");
}

Defaults::Defaults(QString filePath, QObject* parent)
    : QObject(parent)
    , m_path(std::move(filePath))
{
    load();
}

void Defaults::load()
{
    // Looked at before the read: a change made meanwhile shows as one.
    m_knownStamp = fileStamp(m_path);
    const SafeFile::ReadResult bytes = SafeFile::read(m_path, kMaxFileBytes);
    m_knownBytes = bytes.bytes;
    if (!bytes) {
        // Nothing there is a fresh start, and a FIFO or folder is left alone
        // (the writes fail on it); a file too large or barred from reading
        // is the user's data all the same.
        m_unreadable = bytes.error == SafeFile::ReadError::tooLarge || bytes.error == SafeFile::ReadError::unreadable;
        return;
    }
    if (bytes->trimmed().isEmpty())
        return;
    if (const std::optional<QJsonObject> values = objectOf(*bytes)) {
        m_values = *values;
        m_base = m_values;
        return;
    }
    m_unreadable = true;
    m_values = salvage(*bytes);
    m_base = m_values;
}

QJsonObject Defaults::salvage(const QByteArray& bytes)
{
    QJsonObject values;
    qsizetype i = 0;
    const auto skipSpace = [&] {
        while (i < bytes.size() && isSpace(bytes[i]))
            ++i;
    };
    skipSpace();
    if (i >= bytes.size() || bytes[i] != '{')
        return values;
    ++i;
    for (;;) {
        skipSpace();
        if (i >= bytes.size() || bytes[i] != '"')
            break;
        const qsizetype start = i;
        if (!skipString(bytes, i))
            break;
        skipSpace();
        if (i >= bytes.size() || bytes[i] != ':')
            break;
        ++i;
        if (!skipValue(bytes, i))
            break;
        // The member on its own: kept when it reads.
        const QByteArray member = '{' + bytes.mid(start, i - start) + '}';
        const QJsonDocument doc = QJsonDocument::fromJson(member);
        if (doc.isObject()) {
            const QJsonObject object = doc.object();
            for (auto it = object.begin(); it != object.end(); ++it)
                values.insert(it.key(), it.value());
        }
        if (i >= bytes.size() || bytes[i] != ',')
            break;
        ++i;
    }
    return values;
}

bool Defaults::setAside(const QString& from)
{
    const QFileInfo info(m_path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    QString target;
    for (int n = 1; n < 100; ++n) {
        target = info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(" (unreadable ") + stamp
                 + (n > 1 ? QStringLiteral(" %1").arg(n) : QString()) + QStringLiteral(").json");
        if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink())
            break;
    }
    if (!QFile::rename(from, target)) {
        if (!m_warned) {
            std::fprintf(stderr,
                         "Tindelle: the preferences file %s can't be read and can't be moved aside; "
                         "changed preferences are not saved.\n",
                         qPrintable(m_path));
        }
        m_warned = true;
        return false;
    }
    std::fprintf(stderr, "Tindelle: the preferences file %s could not be read; it was kept as %s.\n",
                 qPrintable(m_path), qPrintable(target));
    m_setAside = target;
    return true;
}

void Defaults::follow(Follower follower)
{
    m_follower = std::move(follower);
    if (m_follower.know)
        m_follower.know(m_knownStamp, m_knownBytes);
}

void Defaults::know(const FileStamp& stamp, const std::optional<QByteArray>& bytes)
{
    m_knownStamp = stamp;
    m_knownBytes = bytes;
    if (m_follower.know)
        m_follower.know(stamp, bytes);
}

QJsonObject Defaults::merged(const QJsonObject& known, const QJsonObject& ours, const QJsonObject& theirs) const
{
    const QJsonObject base = m_follower.startOf ? m_follower.startOf(known, theirs) : known;
    QJsonObject result = m_follower.merge ? m_follower.merge(base, ours, theirs) : ours;
    // A record both sides changed keeps the entries of both.
    for (auto it = m_merges.constBegin(); it != m_merges.constEnd(); ++it) {
        const QJsonValue was = base.value(it.key());
        const QJsonValue mine = ours.value(it.key());
        const QJsonValue other = theirs.value(it.key());
        if (mine != was && other != was && mine != other) {
            const QJsonValue both = it.value()(was, mine, other);
            if (both.isUndefined() || both.isNull())
                result.remove(it.key());
            else
                result.insert(it.key(), both);
        }
    }
    return result;
}

void Defaults::tellChanged(const QJsonObject& before)
{
    QStringList keys;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it) {
        if (before.value(it.key()) != it.value())
            keys.append(it.key());
    }
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (!m_values.contains(it.key()))
            keys.append(it.key());
    }
    if (!keys.isEmpty())
        Q_EMIT changedElsewhere(keys);
}

void Defaults::save()
{
    m_pending = true;
    // Another program's write still being written: ours waits for it (and
    // one left alone a moment already is taken now, and written with ours).
    if (m_follower.settling && m_follower.settling())
        return;
    if (!m_pending)
        return;
    const QJsonObject before = m_values;
    write();
    tellChanged(before);
}

void Defaults::write()
{
    m_pending = false;
    // The unreadable file is kept whole: never written over, and the
    // change counts as a failed write.
    if (m_unreadable) {
        if (!setAside(m_path)) {
            if (m_observer)
                m_observer(SafeFile::WriteResult {SafeFile::WriteError::failed});
            return;
        }
        m_unreadable = false;
        m_knownBytes.reset();
    }
    if (!m_follower.merge) {
        const QByteArray bytes = bytesOf(m_values);
        const SafeFile::WriteResult result = SafeFile::writeWithin(kMaxFileBytes, m_path, bytes);
        if (result) {
            // Followed later, this is the version both sides had.
            m_base = m_values;
            know(fileStamp(m_path), bytes);
        }
        if (m_observer)
            m_observer(result);
        return;
    }
    // What each round of the write starts from and writes; a version
    // another program put there in the moment of the write is merged in and
    // written in a next round.
    QJsonObject base = m_base;
    QJsonObject writing = m_values;
    std::optional<QJsonObject> theirs;
    const auto merge = [&](const QByteArray&, const QByteArray&, const SafeFile::Displaced& displaced) {
        SafeFile::Settlement settled;
        if (!displaced.bytes && displaced.bytes.error == SafeFile::ReadError::missing) {
            // Removed in the moment of the write: most often made again by
            // a program in a moment; ours waits for it to settle.
            settled.putBack = displaced.path.isEmpty();
            return settled;
        }
        if (!displaced.bytes) {
            // Too large, barred from reading or no plain file: the user's
            // all the same, kept whole beside ours.
            if (setAside(displaced.path))
                settled.keptAside = true;
            else
                settled.putBack = true;
            return settled;
        }
        // No whole object: most often a program between emptying the file
        // and writing it, or one writing it in pieces. It goes back in place;
        // once it has settled it is taken, or set aside if it still can't be read.
        const std::optional<QJsonObject> read = objectOf(*displaced.bytes);
        if (!read) {
            settled.putBack = true;
            return settled;
        }
        theirs = *read;
        QJsonObject next = merged(base, writing, *read);
        base = std::exchange(writing, std::move(next));
        settled.rewrite = bytesOf(writing);
        return settled;
    };
    const QByteArray bytes = bytesOf(writing);
    if (bytes.size() > kMaxFileBytes) {
        if (m_observer)
            m_observer(SafeFile::WriteResult {SafeFile::WriteError::tooLarge});
        return;
    }
    FileStamp stamp;
    const SafeFile::ReplaceResult result = SafeFile::replace(m_path, bytes, m_knownBytes, kMaxFileBytes, merge, &stamp);
    if (result.putBack) {
        // Theirs is back in place; ours is written once it settled.
        m_pending = true;
        if (m_follower.lookAgain)
            m_follower.lookAgain();
        return;
    }
    m_values = writing;
    if (result) {
        m_base = writing;
        know(stamp, result.onDisk);
    } else if (result.onDisk != m_knownBytes) {
        // The other program's version went back in place; the merge is
        // written at the next change.
        if (theirs)
            m_base = *theirs;
        know(m_knownStamp, result.onDisk);
    }
    if (m_observer)
        m_observer(result.result);
}

void Defaults::takeOutsideVersion(const SafeFile::ReadResult& version, const FileStamp& stamp)
{
    const bool pending = std::exchange(m_pending, false);
    const QJsonObject before = m_values;
    if (!version || version->trimmed().isEmpty()) {
        know(stamp, version.bytes);
        // Gone or emptied, and it stayed so: no keys to take, and the
        // values here make the file again at the next write. One too large
        // or barred from reading is set aside first.
        m_unreadable =
            version.error == SafeFile::ReadError::tooLarge || version.error == SafeFile::ReadError::unreadable;
        if (pending)
            write();
        tellChanged(before);
        return;
    }
    QJsonObject theirs;
    m_unreadable = false;
    if (const std::optional<QJsonObject> read = objectOf(*version)) {
        theirs = *read;
    } else {
        // A typo or a cut-off end: the keys that still read are taken, the
        // others stay as they were (not taken as removed), and the file is
        // set aside before the next write.
        m_unreadable = true;
        theirs = m_base;
        const QJsonObject salvaged = salvage(*version);
        for (auto it = salvaged.constBegin(); it != salvaged.constEnd(); ++it)
            theirs.insert(it.key(), it.value());
    }
    m_values = merged(m_base, m_values, theirs);
    m_base = theirs;
    // Known only now: merged against itself, theirs would change nothing.
    know(stamp, version.bytes);
    // Ours holds what theirs lacks (a change waiting, a write that failed).
    if (pending || m_values != theirs)
        write();
    tellChanged(before);
}

void Defaults::finishWrites(int maxMs)
{
    if (m_follower.settleNow)
        m_follower.settleNow(maxMs);
    if (m_pending) {
        const QJsonObject before = m_values;
        write();
        tellChanged(before);
    }
}

void Defaults::setValue(const QString& key, const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull())
        m_values.remove(key);
    else
        m_values.insert(key, value);
    save();
}

void Defaults::remove(const QString& key)
{
    m_values.remove(key);
    save();
}

void Defaults::clear()
{
    m_values = {};
    save();
}

QString Defaults::stringValue(const QString& key, const QString& fallback) const
{
    const QJsonValue v = m_values.value(key);
    return v.isString() ? v.toString() : fallback;
}

double Defaults::doubleValue(const QString& key, double fallback) const
{
    const QJsonValue v = m_values.value(key);
    return v.isDouble() ? v.toDouble() : fallback;
}

std::optional<bool> Defaults::boolValue(const QString& key) const
{
    const QJsonValue v = m_values.value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}
