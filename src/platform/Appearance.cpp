/*
 * Keeps a dark flag and a reduce-motion flag in step with the desktop portal over D-Bus. The
 * constructor subscribes to changes and then sends two asynchronous reads; replies and signals
 * both end in apply(), which picks a converter by group and key. A converter that can't use a
 * value returns nothing, and the flag stays as it was. The setters emit changed() only when a flag
 * flips.
 */
#include "platform/Appearance.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimations = QStringLiteral("enable-animations");

// The portal wraps values in one or two variants depending on its version.
QVariant unwrap(QVariant v)
{
    for (int i = 0; i < 4 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++i)
        v = v.value<QDBusVariant>().variant();
    return v;
}

} // namespace

Appearance::Appearance(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    // Subscribed before the reads, so that a change made while they are under way is not missed.
    // The slot is matched by its signature text at run time: renaming it or changing its
    // parameters breaks this without a compile error.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(settingChanged(QString, QString, QDBusVariant)));
    read(kAppearanceGroup, kColorScheme);
    read(kInterfaceGroup, kAnimations);
}

Appearance& Appearance::instance()
{
    // Never deleted, so no destructor runs during static teardown, after the application object is
    // gone.
    static auto* shared = new Appearance(QDBusConnection::sessionBus());
    return *shared;
}

void Appearance::setSystemDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT changed();
}

void Appearance::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    Q_EMIT changed();
}

std::optional<bool> Appearance::darkFromColorScheme(const QVariant& value)
{
    const QVariant v = unwrap(value);
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    // toUInt() also converts strings and booleans, so the type is checked as well: the string "1"
    // gives nothing, the number 1 gives true.
    if (!ok || (v.metaType() != QMetaType::fromType<uint>() && v.metaType() != QMetaType::fromType<int>()))
        return std::nullopt;
    switch (scheme) {
    case 0: return false;
    case 1: return true;
    case 2: return false;
    default: return std::nullopt;
    }
}

std::optional<bool> Appearance::reduceMotionFromAnimations(const QVariant& value)
{
    const QVariant v = unwrap(value);
    // toBool() would turn a number or a string into an answer too; only a real boolean counts.
    if (v.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return !v.toBool();
}

void Appearance::read(const QString& group, const QString& key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << group << key;
    // No answer within the timeout arrives as an error reply, so finished still fires and the
    // watcher is still released.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kReplyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, group, key] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return; // no portal, or it does not know the key: keep what we have
        apply(group, key, reply.arguments().constFirst());
    });
}

void Appearance::settingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    apply(group, key, value.variant());
}

void Appearance::apply(const QString& group, const QString& key, const QVariant& value)
{
    if (group == kAppearanceGroup && key == kColorScheme) {
        // This tests whether there is an answer, not the answer itself: a value of false must
        // reach the setter too, or dark could not be switched off again.
        if (const auto dark = darkFromColorScheme(value))
            setSystemDark(*dark);
    } else if (group == kInterfaceGroup && key == kAnimations) {
        if (const auto reduce = reduceMotionFromAnimations(value))
            setReduceMotion(*reduce);
    }
}
