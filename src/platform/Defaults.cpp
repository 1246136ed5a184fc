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

} // namespace

QString Defaults::suitePath(const QString& suiteName)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QStringLiteral("/tindelle/") + suiteName + QStringLiteral(".json");
}

Defaults::Defaults(QString filePath)
    : m_path(std::move(filePath))
{
    load();
}

void Defaults::load()
{
    const SafeFile::ReadResult bytes = SafeFile::read(m_path, kMaxFileBytes);
    if (!bytes) {
        // Nothing there is a fresh start, and a FIFO or folder is left alone
        // (the writes fail on it); a file too large or barred from reading
        // is the user's data all the same.
        m_unreadable = bytes.error == SafeFile::ReadError::tooLarge || bytes.error == SafeFile::ReadError::unreadable;
        return;
    }
    if (bytes->trimmed().isEmpty())
        return;
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        m_values = doc.object();
        return;
    }
    m_unreadable = true;
    m_values = salvage(*bytes);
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

bool Defaults::setAside()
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
    if (!QFile::rename(m_path, target)) {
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
    m_unreadable = false;
    return true;
}

void Defaults::save()
{
    // The unreadable file is kept whole: never written over, and the
    // change counts as a failed write.
    const SafeFile::WriteResult result =
        m_unreadable && !setAside()
            ? SafeFile::WriteResult {SafeFile::WriteError::failed}
            : SafeFile::writeWithin(kMaxFileBytes, m_path, QJsonDocument(m_values).toJson(QJsonDocument::Indented));
    if (m_observer)
        m_observer(result);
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
