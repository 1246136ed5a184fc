/*
 * Checks how Appearance follows the desktop's colour scheme and animation setting over D-Bus.
 * initTestCase() starts a private dbus-daemon, and the portal tests connect to it twice:
 * FakePortal answers on one connection while Appearance asks on the other. The remaining tests
 * cover the plain value mapping and the defaults without a bus or a portal. QtDBus keeps
 * connections by name for the whole process, so each test on the bus uses names of its own and
 * closes them at its end.
 */
#include "platform/Appearance.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

// Stands in for the desktop portal's settings on a private bus.
class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QVariantMap values; // "group/key" -> value
public Q_SLOTS:
    // Answers from `values`, so a test chooses which keys exist. The empty return after an error
    // isn't sent: sendErrorReply() has already answered the call.
    QDBusVariant Read(const QString& group, const QString& key)
    {
        if (!values.contains(group + QLatin1Char('/') + key)) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
            return {};
        }
        // Older portals answer with a variant inside a variant.
        const QVariant v = values.value(group + QLatin1Char('/') + key);
        return QDBusVariant(QVariant::fromValue(QDBusVariant(v)));
    }
Q_SIGNALS:
    // Emitting this on the object sends it over the bus, because the tests register it with
    // ExportAllSignals.
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};

class TestAppearance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void colorSchemeValues_data();
    void colorSchemeValues();
    void withoutABusTheDefaultsHold();
    void portalAnswersAreApplied();
    void portalChangesAreFollowed();
    void busWithoutPortalKeepsDefaultsAndDoesNotWait();

private:
    QProcess m_daemon;
    QString m_address;
};

void TestAppearance::initTestCase()
{
    // --nofork keeps the daemon a child of this process, so terminate() reaches it; the address
    // arrives on its standard output.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QVERIFY2(m_daemon.waitForStarted(5000), "dbus-daemon (package dbus) is needed for this test");
    // Waits for a whole line, since the address may not be written yet when the process has
    // started.
    QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine(), 5000);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
}

void TestAppearance::cleanupTestCase()
{
    m_daemon.terminate();
    m_daemon.waitForFinished(3000);
}

void TestAppearance::colorSchemeValues_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("expected"); // -1 nothing, 0 light, 1 dark
    QTest::newRow("no preference is light") << QVariant(0u) << 0;
    QTest::newRow("prefer dark") << QVariant(1u) << 1;
    QTest::newRow("prefer light") << QVariant(2u) << 0;
    QTest::newRow("unknown number is ignored") << QVariant(7u) << -1;
    QTest::newRow("text is ignored") << QVariant(QStringLiteral("dark")) << -1;
    // The kind of nesting FakePortal::Read() answers with: a variant in a variant.
    QTest::newRow("wrapped in a variant") << QVariant::fromValue(QDBusVariant(1u)) << 1;
}

void TestAppearance::colorSchemeValues()
{
    QFETCH(QVariant, value);
    QFETCH(int, expected);
    const auto dark = Appearance::darkFromColorScheme(value);
    // Folds the optional into one number: no value is -1, light 0, dark 1, so 7u has to give -1.
    QCOMPARE(dark.has_value() ? int(*dark) : -1, expected);
}

void TestAppearance::withoutABusTheDefaultsHold()
{
    // No connection has this name, so the object is built on one that isn't connected.
    Appearance a(QDBusConnection(QStringLiteral("not connected")));
    QVERIFY(!a.systemDark());
    QVERIFY(!a.reduceMotion());
}

void TestAppearance::portalAnswersAreApplied()
{
    QDBusConnection portalBus = QDBusConnection::connectToBus(m_address, QStringLiteral("portal-a"));
    QVERIFY(portalBus.isConnected());
    FakePortal portal;
    portal.values.insert(QStringLiteral("org.freedesktop.appearance/color-scheme"), 1u);
    // The setting is the reverse of what is checked: animations off means reduced motion.
    portal.values.insert(QStringLiteral("org.gnome.desktop.interface/enable-animations"), false);
    QVERIFY(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    // The name comes after the object, so whoever sees the name finds the object there.
    QVERIFY(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    QDBusConnection client = QDBusConnection::connectToBus(m_address, QStringLiteral("client-a"));
    Appearance a(client);
    // The spy comes after the constructor yet must count both answers: they are taken in when
    // QTRY_VERIFY runs the event loop.
    QSignalSpy changed(&a, &Appearance::changed);
    QTRY_VERIFY(a.systemDark());
    QTRY_VERIFY(a.reduceMotion());
    QCOMPARE(changed.count(), 2);

    portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client-a"));
    QDBusConnection::disconnectFromBus(QStringLiteral("portal-a"));
}

void TestAppearance::portalChangesAreFollowed()
{
    QDBusConnection portalBus = QDBusConnection::connectToBus(m_address, QStringLiteral("portal-b"));
    FakePortal portal;
    // The animation key is left out, so Read() would answer it with an error, and the signal sent
    // later has to bring reduced motion.
    portal.values.insert(QStringLiteral("org.freedesktop.appearance/color-scheme"), 1u);
    QVERIFY(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    QVERIFY(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    QDBusConnection client = QDBusConnection::connectToBus(m_address, QStringLiteral("client-b"));
    Appearance a(client);
    // Waits for the first answer, so that it can't arrive after the change and undo it.
    QTRY_VERIFY(a.systemDark());

    Q_EMIT portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                                 QDBusVariant(2u));
    QTRY_VERIFY(!a.systemDark());
    Q_EMIT portal.SettingChanged(QStringLiteral("org.gnome.desktop.interface"),
                                 QStringLiteral("enable-animations"), QDBusVariant(false));
    QTRY_VERIFY(a.reduceMotion());

    portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client-b"));
    QDBusConnection::disconnectFromBus(QStringLiteral("portal-b"));
}

void TestAppearance::busWithoutPortalKeepsDefaultsAndDoesNotWait()
{
    QDBusConnection client = QDBusConnection::connectToBus(m_address, QStringLiteral("client-c"));
    QVERIFY(client.isConnected());
    QElapsedTimer clock;
    clock.start();
    Appearance a(client);
    // The constructor mustn't wait for a reply: blocking on one could use up the timeout.
    QVERIFY(clock.elapsed() < Appearance::kReplyTimeoutMs);
    QVERIFY(!a.systemDark());
    QTest::qWait(100); // the bus answers that nobody owns the portal's name
    QVERIFY(!a.systemDark());
    QVERIFY(!a.reduceMotion());
    QDBusConnection::disconnectFromBus(QStringLiteral("client-c"));
}

QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
