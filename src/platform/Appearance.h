#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

#include <optional>

// The desktop's light or dark preference and its reduce-motion setting, read
// from the XDG desktop portal's settings and followed as they change. Nothing
// here ever waits: until the portal answers (or when there is none) the
// appearance is light and motion is on.
class Appearance : public QObject
{
    Q_OBJECT
public:
    static constexpr int kReplyTimeoutMs = 500;

    // Asks the portal on `bus`; a bus that is not connected leaves the defaults.
    explicit Appearance(const QDBusConnection& bus, QObject* parent = nullptr);
    // The application's one instance, on the session bus, made on first use.
    static Appearance& instance();

    bool systemDark() const { return m_dark; }
    bool reduceMotion() const { return m_reduceMotion; }

    // Set from the portal's answers; also how a test stands in for the desktop.
    void setSystemDark(bool dark);
    void setReduceMotion(bool reduce);

    // "org.freedesktop.appearance" "color-scheme": 1 prefers dark, 2 prefers
    // light, 0 has no preference (light). Anything else gives nothing.
    static std::optional<bool> darkFromColorScheme(const QVariant& value);
    // "org.gnome.desktop.interface" "enable-animations": reduce motion is its negation.
    static std::optional<bool> reduceMotionFromAnimations(const QVariant& value);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void read(const QString& group, const QString& key);
    void apply(const QString& group, const QString& key, const QVariant& value);

    QDBusConnection m_bus;
    bool m_dark = false;
    bool m_reduceMotion = false;
};
