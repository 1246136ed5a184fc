#include "platform/Defaults.h"

#include "platform/SafeFile.h"

#include <QJsonDocument>
#include <QStandardPaths>

namespace {
// Preferences are a handful of small values; anything bigger is not ours.
constexpr qint64 kMaxDefaultsBytes = 8'000'000;
}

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
    const auto bytes = SafeFile::read(m_path, kMaxDefaultsBytes);
    if (!bytes)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    if (doc.isObject())
        m_values = doc.object();
}

void Defaults::save() const
{
    SafeFile::write(m_path, QJsonDocument(m_values).toJson(QJsonDocument::Indented));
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
