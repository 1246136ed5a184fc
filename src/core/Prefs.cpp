/*
 * Keeps the panel's choices in memory beside their stored keys. read() fills the members at
 * construction and again on an outside change, where readAgain() compares old with new to signal.
 * Setters update the member, write the key, then signal. Drafts have no member and go to the store
 * on each call.
 */
#include "core/Prefs.h"

#include "platform/Defaults.h"

#include <QJsonObject>

#include <cmath>

Prefs::Prefs(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_d(defaults)
{
    read();
    // A choice made in another program (the file edited by hand, a synced
    // copy) shows here as soon as it is taken in.
    connect(&m_d, &Defaults::changedElsewhere, this, &Prefs::readAgain);
}

void Prefs::read()
{
    // A stored name that matches no tone falls back to blush, so m_tone always holds a real one.
    m_tone = toneFromRaw(m_d.stringValue(QStringLiteral("tone"))).value_or(Tone::blush);
    m_darkMode = m_d.boolValue(QStringLiteral("darkMode"));
    m_tool = toolFromRaw(m_d.stringValue(QStringLiteral("tool"))).value_or(Tool::calendar);
    m_panelSize = clampedStoredSize(m_d.doubleValue(QStringLiteral("panelWidth")),
                                    m_d.doubleValue(QStringLiteral("panelHeight")));
}

void Prefs::readAgain()
{
    // The old values are copied before read() overwrites them, and signals wait until every member
    // is new, so a slot never sees a mix.
    const Tone tone = m_tone;
    const std::optional<bool> darkMode = m_darkMode;
    const Tool tool = m_tool;
    const QSizeF panelSize = m_panelSize;
    read();
    if (m_tone != tone)
        Q_EMIT toneChanged();
    if (m_darkMode != darkMode)
        Q_EMIT darkModeChanged();
    if (m_tool != tool)
        Q_EMIT toolChanged();
    if (m_panelSize != panelSize)
        Q_EMIT panelSizeChanged();
}

QSizeF Prefs::clampedStoredSize(double width, double height)
{
    // NaN compares false everywhere; treat it like a missing value.
    if (!(width > 0) || !(height > 0))
        return {kMinWidth, kMinHeight};
    // The limits are whole numbers, so rounding can't leave them: 399.6 becomes 400, 230.3 becomes
    // 230.
    const double w = width <= kMinWidth ? kMinWidth : width > kMaxWidth ? kMaxWidth : std::round(width);
    const double h = height <= kMinHeight ? kMinHeight : std::round(std::min(height, kMaxHeight));
    return {w, h};
}

void Prefs::setTone(Tone tone)
{
    // Compared before the member is overwritten; the signal comes last, so slots read the new
    // tone.
    const bool changed = tone != m_tone;
    m_tone = tone;
    m_d.setValue(QStringLiteral("tone"), rawValue(tone));
    if (changed)
        Q_EMIT toneChanged();
}

void Prefs::setDarkMode(std::optional<bool> dark)
{
    const bool changed = dark != m_darkMode;
    m_darkMode = dark;
    if (dark)
        m_d.setValue(QStringLiteral("darkMode"), *dark);
    else
        m_d.remove(QStringLiteral("darkMode"));
    if (changed)
        Q_EMIT darkModeChanged();
}

void Prefs::setTool(Tool tool)
{
    const bool changed = tool != m_tool;
    m_tool = tool;
    m_d.setValue(QStringLiteral("tool"), rawValue(tool));
    if (changed)
        Q_EMIT toolChanged();
}

QString Prefs::todoDraft() const
{
    return m_d.stringValue(QStringLiteral("todoDraft"));
}

void Prefs::setTodoDraft(const QString& text)
{
    setDraft(QStringLiteral("todoDraft"), text);
}

QJsonValue Prefs::draft(const QString& key) const
{
    return m_d.value(key);
}

void Prefs::setDraft(const QString& key, const QJsonValue& value)
{
    // False, 0 and an empty array count as content and are kept.
    const bool empty = value.isUndefined() || value.isNull() || (value.isString() && value.toString().isEmpty())
                       || (value.isObject() && value.toObject().isEmpty());
    // Undefined is also what an absent key reads as, so clearing an absent draft writes nothing.
    const QJsonValue kept = empty ? QJsonValue(QJsonValue::Undefined) : value;
    // Asked on every leaving of a field: the file is written only for a change.
    if (m_d.value(key) == kept)
        return;
    m_d.setValue(key, kept);
}

void Prefs::setPanelSize(QSizeF size)
{
    const bool changed = size != m_panelSize;
    // Taken unclamped: only read() applies the limits, so pass a size already inside them.
    m_panelSize = size;
    m_d.setValue(QStringLiteral("panelWidth"), size.width());
    m_d.setValue(QStringLiteral("panelHeight"), size.height());
    if (changed)
        Q_EMIT panelSizeChanged();
}
