/*
 * Checks the support text made from a summary: its six lines, its percent-encoding into the
 * fragment of the support page's address, the setting that picks the page's host, and the board
 * the text is copied to. sample() gives a fixed summary, so expected texts can be written out
 * whole, while freshStartSummary reads a live model over a temporary folder. A slot ending in
 * _data supplies rows, and Qt Test runs the slot of the same name once for each row.
 */
#include "root/AppModel.h"
#include "canvas/CanvasStore.h"
#include "core/Prefs.h"
#include "core/Storage.h"
#include "notes/NotesStore.h"
#include "platform/Defaults.h"
#include "platform/Pasteboard.h"
#include "root/Support.h"
#include "sheet/engine/SheetStore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

class TestSupport : public QObject
{
    Q_OBJECT

private:
    // Calendar access is left unset here, and contactAddressCarriesTheSummary relies on its
    // default reading as "not allowed". Changing a value means changing the encoded text expected
    // there as well.
    static Support::Summary sample()
    {
        Support::Summary s;
        s.version = QStringLiteral("1.2");
        s.build = QStringLiteral("45");
        s.model = QStringLiteral("Standard PC");
        s.processor = QStringLiteral("Test CPU");
        s.system = QStringLiteral("Debian GNU/Linux 12 (bookworm), Linux 6.1.0");
        s.panelSize = {230, 280};
        s.tone = Tone::blush;
        s.notes = 3;
        s.sheets = 1;
        s.canvases = 2;
        return s;
    }

private Q_SLOTS:
    void summaryHasSixLines()
    {
        Support::Summary s = sample();
        s.panelSize = {312.9, 400.5}; // whole points, cut towards zero
        s.tone = Tone::mint;
        // Switched on only in this test, so that both wordings are covered: "allowed" here and
        // "not allowed" in the address test.
        s.calendarAccess = true;
        // The last line ends without a line feed; with one, the split in freshStartSummary would
        // give seven parts instead of six.
        QCOMPARE(Support::info(s),
                 QStringLiteral("Tindelle 1.2 (45)\n"
                                "Computer: Standard PC, Test CPU\n"
                                "System: Debian GNU/Linux 12 (bookworm), Linux 6.1.0\n"
                                "Panel: 312 \u00D7 400, tone mint\n"
                                "Calendar access: allowed\n"
                                "Notes: 3; sheets: 1; canvases: 2"));
    }

    void freshStartSummary()
    {
        QTemporaryDir dir;
        // The folder is declared before the defaults and the model, so it is destroyed after them
        // and their files have a place for as long as they live.
        Defaults defaults(dir.filePath(QStringLiteral("prefs.json")));
        const QString data = dir.filePath(QStringLiteral("data"));
        AppModel model(defaults, [data] { return data; }, true);
        const QStringList lines = Support::info(Support::summary(model)).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 6);
        // Read from the model instead of written as numbers, so the test holds however many notes
        // and canvases a fresh model begins with.
        const auto notes = model.notes->notes().size();
        const auto canvases = model.canvas->docs().size();
        // mid(3) takes the last three lines, whose text is known here. The first three depend on
        // the build and the machine and get checks of their own below.
        QCOMPARE(lines.mid(3), (QStringList {QStringLiteral("Panel: 230 \u00D7 280, tone blush"),
                                             QStringLiteral("Calendar access: not allowed"),
                                             QStringLiteral("Notes: %1; sheets: 1; canvases: %2").arg(notes).arg(canvases)}));
        QCOMPARE(lines.at(0), QStringLiteral("Tindelle %1 (%2)").arg(Support::version(), Support::build()));
        // The comparison above takes both sides from the same calls and would pass with a
        // placeholder too; this rules out "?".
        QVERIFY(Support::version() != QStringLiteral("?"));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("Computer: ")));
        QVERIFY(lines.at(2).startsWith(QStringLiteral("System: ")));
        // The summary is read anew each time.
        model.prefs->setTone(Tone::citrus);
        model.notes->newNote(QStringLiteral("Hello"));
        model.sheets->addSheet();
        const QString again = Support::info(Support::summary(model));
        QVERIFY(again.contains(QStringLiteral("tone citrus")));
        // One note and one sheet were added but no canvas, so only the first two counts may have
        // grown.
        QVERIFY(again.endsWith(QStringLiteral("Notes: %1; sheets: 2; canvases: %2").arg(notes + 1).arg(canvases)));
    }

    // The expected bytes are written out, not computed. Characters outside ASCII go as their UTF-8
    // bytes: the times sign U+00D7 is C3 97 and so becomes %C3%97.
    void fragmentEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("panel line: comma and colon stay, space and times sign don't")
            << QStringLiteral("Panel: 230 \u00D7 280, tone blush")
            << QByteArray("Panel:%20230%20%C3%97%20280,%20tone%20blush");
        QTest::newRow("counts line") << QStringLiteral("Notes: 3; sheets: 1; canvases: 2")
                                     << QByteArray("Notes:%203;%20sheets:%201;%20canvases:%202");
        QTest::newRow("line feed") << QStringLiteral("a\nb") << QByteArray("a%0Ab");
        // The text travels as the value after "app=", where a bare & or = could be read as a
        // separator and a bare + as a space.
        QTest::newRow("query syntax is encoded") << QStringLiteral("&=+#") << QByteArray("%26%3D%2B%23");
        // Together with &, = and + these are the punctuation marks a fragment may hold unescaped
        // under RFC 3986.
        QTest::newRow("fragment characters stay") << QStringLiteral("-._~!$'()*,/:;?@")
                                                  << QByteArray("-._~!$'()*,/:;?@");
        // The percent sign is among them: unless it became %25, a text that already holds
        // something like "%20" would decode to a space.
        QTest::newRow("other ASCII is encoded") << QStringLiteral("\"%<>[]\\^`{|}")
                                                << QByteArray("%22%25%3C%3E%5B%5D%5C%5E%60%7B%7C%7D");
        QTest::newRow("registered sign in a processor name") << QStringLiteral("Intel(R)\u00AE")
                                                             << QByteArray("Intel(R)%C2%AE");
    }
    void fragmentEncoding()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoded);
        QCOMPARE(Support::encodeFragment(text), encoded);
    }

    void contactAddressCarriesTheSummary()
    {
        Support::Summary s = sample();
        // Holds the four characters of the query syntax row, to show that the whole address is
        // built with the same encoding.
        s.processor = QStringLiteral("A&B=C+D#E");
        const QUrl url = Support::contactURL(s, QStringLiteral("quorvel.com"));
        // toEncoded() gives the bytes as they are sent; a display form of the address may show
        // some escapes decoded and hide a missing one.
        QCOMPARE(url.toEncoded(),
                 QByteArray("https://quorvel.com/support#app=Tindelle%201.2%20(45)%0A"
                            "Computer:%20Standard%20PC,%20A%26B%3DC%2BD%23E%0A"
                            "System:%20Debian%20GNU/Linux%2012%20(bookworm),%20Linux%206.1.0%0A"
                            "Panel:%20230%20%C3%97%20280,%20tone%20blush%0A"
                            "Calendar%20access:%20not%20allowed%0A"
                            "Notes:%203;%20sheets:%201;%20canvases:%202"));
        QCOMPARE(url.fragment(QUrl::FullyDecoded), QStringLiteral("app=") + Support::info(s));
    }

    // The setting is a host name with an optional port from 1 to 65535, given back in lower case.
    // A value of another shape gives the default host, not an error.
    void supportHostIsASetting_data()
    {
        QTest::addColumn<QJsonValue>("setting");
        QTest::addColumn<QString>("host");
        QTest::newRow("unset gives the maker's site") << QJsonValue() << "quorvel.com";
        QTest::newRow("a host name") << QJsonValue(QStringLiteral("Help.Example.org")) << "help.example.org";
        QTest::newRow("with a port") << QJsonValue(QStringLiteral("localhost:8443")) << "localhost:8443";
        QTest::newRow("a path is refused") << QJsonValue(QStringLiteral("evil.example/x?")) << "quorvel.com";
        // In an address, what stands before "@" is a user name, so the page would open on the host
        // after it.
        QTest::newRow("a user part is refused") << QJsonValue(QStringLiteral("quorvel.com@evil.example")) << "quorvel.com";
        QTest::newRow("a scheme is refused") << QJsonValue(QStringLiteral("http://x.org")) << "quorvel.com";
        QTest::newRow("wrong type") << QJsonValue(42) << "quorvel.com";
        QTest::newRow("port 1") << QJsonValue(QStringLiteral("help.example.org:1")) << "help.example.org:1";
        QTest::newRow("port 65535") << QJsonValue(QStringLiteral("help.example.org:65535")) << "help.example.org:65535";
        QTest::newRow("port 0 is refused") << QJsonValue(QStringLiteral("help.example.org:0")) << "quorvel.com";
        // The port is judged by its value, not its length: 00000 has five digits like 65535, yet
        // it is port 0.
        QTest::newRow("port 00000 is refused") << QJsonValue(QStringLiteral("help.example.org:00000")) << "quorvel.com";
        QTest::newRow("port 65536 is refused") << QJsonValue(QStringLiteral("help.example.org:65536")) << "quorvel.com";
        QTest::newRow("port 99999 is refused") << QJsonValue(QStringLiteral("help.example.org:99999")) << "quorvel.com";
    }
    void supportHostIsASetting()
    {
        QFETCH(QJsonValue, setting);
        QFETCH(QString, host);
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("prefs.json")));
        defaults.setValue(QStringLiteral("supportHost"), setting);
        QCOMPARE(Support::supportHost(defaults), host);
        // The fragment is dropped because contactAddressCarriesTheSummary covers it; what remains
        // shows that host and port go into the address unchanged.
        QCOMPARE(Support::contactURL(sample(), host).toString(QUrl::RemoveFragment),
                 QStringLiteral("https://%1/support").arg(host));
    }

    void testRunsCopyToTheTestBoard()
    {
        // Filled first, so that the last check can tell an untouched clipboard from one that was
        // written to.
        QGuiApplication::clipboard()->setText(QStringLiteral("user's own"));
        Support::copyInfo(sample(), true);
        QCOMPARE(Pasteboard::named(QStringLiteral("com.quorvel.Tindelle.tests")).string().value_or(QString()),
                 Support::info(sample()));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("user's own"));
    }

    void ordinaryRunsCopyToTheClipboard()
    {
        Support::copyInfo(sample(), false);
        QCOMPARE(QGuiApplication::clipboard()->text(), Support::info(sample()));
    }
};

// The copy tests need a GUI application for the clipboard, which this macro provides.
QTEST_MAIN(TestSupport)
#include "tst_support.moc"
