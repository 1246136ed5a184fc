/*
 * Checks how starting at login is switched on and off through a desktop entry in an autostart
 * folder. Registering writes the text that desktopEntry builds, unregistering removes the file,
 * and the status is read back from the file itself, so a test can plant an entry by hand and see
 * it reported. Apart from the check of the default folder, the tests that touch the disk work in a
 * temporary folder of their own and can run in any order.
 */
#include "platform/LoginItem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using Status = LoginItem::Status;
// Status is a column of test data, which travels through QVariant.
Q_DECLARE_METATYPE(Status)

class TestLoginItem : public QObject
{
    Q_OBJECT

private:
    // Makes the parent folders first. The file closes on return, so the bytes are on disk before
    // the caller goes on. A failed QVERIFY here marks the test as failed but leaves only this
    // helper, not the calling test.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private Q_SLOTS:
    void defaultFolderFollowsXdgConfigHome()
    {
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        // Without the variable the path expected below would shrink to
        // "/autostart/tindelle.desktop".
        QVERIFY2(!config.isEmpty(), "the test runner sets a private XDG_CONFIG_HOME");
        QCOMPARE(LoginItem().entryPath(), config + QStringLiteral("/autostart/tindelle.desktop"));
    }

    void registerAndUnregister()
    {
        QTemporaryDir dir;
        // The autostart folder does not exist yet, so registering has to create it.
        LoginItem item(dir.filePath(QStringLiteral("autostart")), QStringLiteral("/opt/tindelle/bin/tindelle"));
        QCOMPARE(item.status(), Status::notRegistered);
        QVERIFY(item.registerItem());
        QCOMPARE(item.status(), Status::enabled);
        QFile entry(item.entryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QByteArray text = entry.readAll();
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        // The line breaks on both sides pin the whole line, so extra arguments or a missing quote
        // would fail.
        QVERIFY(text.contains("\nExec=\"/opt/tindelle/bin/tindelle\"\n"));
        QVERIFY(text.contains("\nType=Application\n"));
        // Registering again is harmless.
        QVERIFY(item.registerItem());
        QVERIFY(item.unregisterItem());
        QCOMPARE(item.status(), Status::notRegistered);
        QVERIFY(!QFile::exists(item.entryPath()));
        // Nothing left to remove counts as done.
        QVERIFY(item.unregisterItem());
    }

    void registerFailsWhenTheFolderCannotExist()
    {
        // Tests run as root, so permission bits wouldn't stop the write; a
        // regular file where the folder's parent should be does.
        QTemporaryDir dir;
        // "config" becomes a regular file, so no folder can be made beneath it.
        writeFile(dir.filePath(QStringLiteral("config")), "not a folder");
        LoginItem item(dir.filePath(QStringLiteral("config/autostart")), QStringLiteral("/usr/bin/tindelle"));
        QVERIFY(!item.registerItem());
        QCOMPARE(item.status(), Status::notRegistered);
    }

    void unregisterFailsWhenTheEntryCannotBeRemoved()
    {
        QTemporaryDir dir;
        LoginItem item(dir.filePath(QStringLiteral("autostart")), QStringLiteral("/usr/bin/tindelle"));
        // A folder in the entry's place: not an entry, and not removable as one.
        QVERIFY(QDir().mkpath(item.entryPath() + QStringLiteral("/inside")));
        QCOMPARE(item.status(), Status::notRegistered);
        QVERIFY(!item.unregisterItem());
        // A folder can't be opened for writing as a file, so registering fails as well.
        QVERIFY(!item.registerItem());
    }

    void statusReadsTheEntry_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<Status>("status");
        QTest::newRow("plain entry") << QByteArray("[Desktop Entry]\nType=Application\nExec=tindelle\n")
                                     << Status::enabled;
        QTest::newRow("switched off in the session settings")
            << QByteArray("[Desktop Entry]\nExec=tindelle\nX-GNOME-Autostart-enabled=false\n") << Status::disabled;
        QTest::newRow("hidden entry") << QByteArray("[Desktop Entry]\nExec=tindelle\nHidden=true\n") << Status::disabled;
        // Hidden=true counts only inside [Desktop Entry]; here it belongs to the action's group,
        // so the item stays enabled.
        QTest::newRow("keys of another group don't count")
            << QByteArray("[Desktop Entry]\nExec=tindelle\n[Desktop Action x]\nHidden=true\n") << Status::enabled;
    }
    void statusReadsTheEntry()
    {
        QFETCH(QByteArray, entry);
        QFETCH(Status, status);
        QTemporaryDir dir;
        LoginItem item(dir.path(), QStringLiteral("/usr/bin/tindelle"));
        // Written after the item was constructed, so the status has to come from the file at the
        // time of the call.
        writeFile(item.entryPath(), entry);
        QCOMPARE(item.status(), status);
        // Registering turns a switched-off entry back on.
        QVERIFY(item.registerItem());
        QCOMPARE(item.status(), Status::enabled);
    }

    void execLineQuotesThePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("exec");
        QTest::newRow("plain") << "/usr/bin/tindelle" << QByteArray("Exec=\"/usr/bin/tindelle\"");
        QTest::newRow("space") << "/opt/My Apps/tindelle" << QByteArray("Exec=\"/opt/My Apps/tindelle\"");
        // Two layers of escaping add up: quoting turns $ into \$, then the escaping of string
        // values doubles that backslash, giving \\$. The quote becomes \\" in the same way.
        QTest::newRow("dollar and quote are escaped")
            << "/opt/a$b\"c/tindelle" << QByteArray("Exec=\"/opt/a\\\\$b\\\\\"c/tindelle\"");
        // One backslash becomes two by quoting and four by the string escaping.
        QTest::newRow("backslash takes four") << "/opt/a\\b" << QByteArray("Exec=\"/opt/a\\\\\\\\b\"");
    }
    void execLineQuotesThePath()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, exec);
        const auto entry = LoginItem::desktopEntry(path);
        QVERIFY(entry);
        // Splitting into lines compares the Exec line as a whole, so text before or after it would
        // not pass.
        QVERIFY2(entry->split('\n').contains(exec), entry->constData());
    }

    // Paths no entry can start: a line break would add lines to the entry,
    // and GLib refuses a quoted "%%" (the only way to write "%").
    void unstartablePathIsRefused_data()
    {
        QTest::addColumn<QString>("path");
        // Written as it stands, this path would end the Exec line early and add a Hidden=true line
        // that switches the entry off.
        QTest::newRow("line break") << "/tmp/x\nHidden=true";
        QTest::newRow("percent") << "/opt/100%/tindelle";
        QTest::newRow("field code") << "/opt/%U/tindelle";
    }
    void unstartablePathIsRefused()
    {
        QFETCH(QString, path);
        QVERIFY(!LoginItem::desktopEntry(path));
        QTemporaryDir dir;
        LoginItem item(dir.path(), path);
        QVERIFY(!item.registerItem());
        QCOMPARE(item.status(), Status::notRegistered);
        // A refused path must leave no file behind, not even an empty one.
        QVERIFY(!QFileInfo::exists(item.entryPath()));
    }
};

QTEST_GUILESS_MAIN(TestLoginItem)
#include "tst_loginitem.moc"
