/*
 * Feeds bookmark files to the two parsers as plain bytes, then writes such files to disk and lets
 * AddressRule::resolve follow them to a final address. The parsers report an address or the reason
 * there is none, while resolve reduces each failure to no value. Addresses found inside a file go
 * through the same acceptance rule as dropped ones, and may lead to another bookmark file, so the
 * last tests check that following them ends. The files of all tests share one temporary directory,
 * so their names must not clash.
 */
#include "browser/AddressRule.h"
#include "browser/BookmarkFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Makes the enum usable as a table column, since Qt Test carries column values as meta-types.
Q_DECLARE_METATYPE(BookmarkFile::ReadError)

// Bookmark files as they come from other systems and desktops, and the
// acceptance rule that follows them.
class TestBookmarkFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void webloc_data();
    void webloc();
    // The slots without a _data partner run once and bring their own input.
    void truncatedBinaryNeverReadsOutside();
    void desktopLink_data();
    void desktopLink();
    void resolveFiles_data();
    void resolveFiles();
    void selfPointingAndCyclesEnd();
    void fifoIsNotRead();

private:
    QUrl write(const QString& name, const QByteArray& bytes);
    // Lives as long as the test object and is removed with everything in it when that is
    // destroyed.
    QTemporaryDir m_dir;
};

namespace {
// The body goes in as it is, without escaping, which also lets a row pass in broken XML.
QByteArray xmlPlist(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n"
           + body + "\n</plist>\n";
}

// The address is not escaped either: an ampersand has to be given as &amp;, as the "xml entities"
// row does.
QByteArray weblocFor(const QString& url)
{
    return xmlPlist("<dict><key>URL</key><string>" + url.toUtf8() + "</string></dict>");
}

// Written by a property-list writer: {"URL": "https://example.org/page"}.
const QByteArray kBinaryWebloc = QByteArray::fromHex(
    "62706c6973743030d101025355524c5f101868747470733a2f2f6578616d706c652e6f72672f70616765080b0f00000000"
    "0000010100000000000000030000000000000000000000000000002a");
} // namespace

// Creates the file or overwrites one of the same name. It is closed on return, so its bytes are
// written out before the caller resolves the URL.
QUrl TestBookmarkFile::write(const QString& name, const QByteArray& bytes)
{
    QFile file(m_dir.filePath(name));
    // QVERIFY cannot be used here, as it returns without a value from the function it stands in. A
    // fixture that is missing or cut short ends the whole run, so it cannot pass for a refused
    // bookmark.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(name));
    return QUrl::fromLocalFile(file.fileName());
}

// Two failures are told apart: a readable dictionary without a text under URL is noAddress, and
// bytes that do not give a dictionary are damaged. In rows with an address the error column is not
// compared.
void TestBookmarkFile::webloc_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("address"); // null: nothing
    QTest::addColumn<BookmarkFile::ReadError>("error");

    using E = BookmarkFile::ReadError;
    QTest::newRow("xml") << weblocFor("https://example.org/page") << "https://example.org/page" << E::noAddress;
    // The inner dictionary has a URL key of its own. Only the key at the top level counts, so the
    // reader has to step over the whole nested value and not stop at "inner".
    QTest::newRow("xml with other keys first")
        << xmlPlist("<dict><key>Title</key><dict><key>URL</key><string>inner</string></dict>"
                    "<key>URL</key><string>https://x.org/</string></dict>")
        << "https://x.org/" << E::noAddress;
    QTest::newRow("xml entities") << weblocFor("https://x.org/?a=1&amp;b=2") << "https://x.org/?a=1&b=2"
                                  << E::noAddress;
    QTest::newRow("binary") << kBinaryWebloc << "https://example.org/page" << E::noAddress;
    // The é lies outside ASCII, so this covers the wide form of text, which the plain binary row
    // does not reach.
    QTest::newRow("binary UTF-16 text")
        << QByteArray::fromHex("62706c6973743030d101025355524c6f101800680074007400700073003a002f002f006500780061"
                               "006d0070006c0065002e006f00720067002f00630061006600e9080b0f000000000000010100000000"
                               "0000000300000000000000000000000000000042")
        << QStringLiteral("https://example.org/café") << E::noAddress;
    QTest::newRow("binary, URL among other entries")
        << QByteArray::fromHex("62706c6973743030d301020304050651415355524c515a10015e68747470733a2f2f782e6f72672fa2"
                               "04071002080f11151719282b00000000000001010000000000000008000000000000000000000000000000"
                               "2d")
        << "https://x.org/" << E::noAddress;
    QTest::newRow("binary, URL is a number")
        << QByteArray::fromHex("62706c6973743030d101025355524c1005080b0f00000000000001010000000000000003000000000000"
                               "00000000000000000011")
        << QString() << E::noAddress;
    QTest::newRow("binary, top level is an array")
        << QByteArray::fromHex("62706c6973743030a1015f101368747470733a2f2f6578616d706c652e6f7267080a000000000000010100"
                               "00000000000002000000000000000000000000000000000020")
        << QString() << E::damaged;
    QTest::newRow("no URL entry") << xmlPlist("<dict><key>Title</key><string>x</string></dict>") << QString()
                                  << E::noAddress;
    QTest::newRow("URL is not text") << xmlPlist("<dict><key>URL</key><integer>4</integer></dict>") << QString()
                                     << E::noAddress;
    QTest::newRow("top level is an array") << xmlPlist("<array><string>https://x.org</string></array>") << QString()
                                           << E::damaged;
    QTest::newRow("not a property list") << QByteArray("https://example.org") << QString() << E::damaged;
    // The string is never closed. The text read up to that point must not be returned as an
    // address.
    QTest::newRow("broken xml") << xmlPlist("<dict><key>URL</key><string>https://x.org</dict>") << QString()
                                << E::damaged;
    QTest::newRow("binary header only") << QByteArray("bplist00") << QString() << E::damaged;
}

void TestBookmarkFile::webloc()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, address);
    QFETCH(BookmarkFile::ReadError, error);
    const auto result = BookmarkFile::parseWebloc(bytes);
    QCOMPARE(result.address.value_or(QString()), address);
    // A null address marks the refusal rows. QString() is null, while even an empty literal would
    // not be.
    if (address.isNull())
        QCOMPARE(result.error, error);
}

void TestBookmarkFile::truncatedBinaryNeverReadsOutside()
{
    // Every prefix, and every single corrupted byte, of a valid file: each
    // must be refused or read, never read past the bytes (the sanitizer build
    // checks the "never").
    for (qsizetype n = 0; n < kBinaryWebloc.size(); ++n)
        QVERIFY(!BookmarkFile::parseWebloc(kBinaryWebloc.left(n)));
    // Starts after the eight bytes of "bplist00", so the data is still taken for the binary form
    // and the damage reaches the code behind that check.
    for (qsizetype i = 8; i < kBinaryWebloc.size(); ++i) {
        // Includes the largest signed and the largest unsigned byte, 0x7f and 0xff, which push
        // lengths and offsets far beyond the data.
        for (int value : {0x00, 0x0f, 0x7f, 0xff}) {
            // A fresh copy each time keeps the damage to a single byte. Results are not compared,
            // because some changes, such as another letter in the address, still leave a readable
            // file.
            QByteArray damaged = kBinaryWebloc;
            damaged[i] = char(value);
            (void)BookmarkFile::parseWebloc(damaged);
        }
    }
}

void TestBookmarkFile::desktopLink_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("address");
    QTest::addColumn<BookmarkFile::ReadError>("error");

    using E = BookmarkFile::ReadError;
    QTest::newRow("link") << QByteArray("[Desktop Entry]\nName=Example\nType=Link\nURL=https://example.org/\n")
                          << "https://example.org/" << E::noAddress;
    // Comment lines before the group are allowed, the suffix [$e] still names the URL key, and the
    // carriage return must not end up in the address.
    QTest::newRow("KDE's expandable key, CRLF lines")
        << QByteArray("# written by a file manager\r\n[Desktop Entry]\r\nIcon=text-html\r\nType=Link\r\n"
                      "URL[$e]=https://example.org/a\r\n")
        << "https://example.org/a" << E::noAddress;
    // The file holds \s, the escape for a space in desktop entries. The parser returns the text
    // with the space in it; making a URL of it comes later.
    QTest::newRow("escapes") << QByteArray("[Desktop Entry]\nType=Link\nURL=https://x.org/a\\sb\n")
                             << "https://x.org/a b" << E::noAddress;
    // Keys belong to the group above them, so this is a link without an address, not a link to
    // no.example.
    QTest::newRow("URL in another group is ignored")
        << QByteArray("[Desktop Action x]\nURL=https://no.example\n[Desktop Entry]\nType=Link\n") << QString()
        << E::noAddress;
    // A well-formed entry of another type is notLink, which keeps it apart from a damaged file.
    QTest::newRow("application") << QByteArray("[Desktop Entry]\nType=Application\nExec=rm -rf ~\n") << QString()
                                 << E::notLink;
    QTest::newRow("no group") << QByteArray("Type=Link\nURL=https://x.org\n") << QString() << E::damaged;
    // The literal is split because \x7fE would be read as one longer hex escape. The length 7 is
    // given because the text would otherwise end at the first zero byte.
    QTest::newRow("binary") << QByteArray("\x7f" "ELF\0\0\0", 7) << QString() << E::damaged;
}

void TestBookmarkFile::desktopLink()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, address);
    QFETCH(BookmarkFile::ReadError, error);
    const auto result = BookmarkFile::parseDesktopLink(bytes);
    QCOMPARE(result.address.value_or(QString()), address);
    if (address.isNull())
        QCOMPARE(result.error, error);
}

void TestBookmarkFile::resolveFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QUrl>("expected");

    // Each row has its own file name, since the directory is not emptied between rows.
    QTest::newRow("webloc") << "a.webloc" << weblocFor("https://example.org/") << QUrl("https://example.org/");
    QTest::newRow("extension in capitals") << "B.WebLoc" << weblocFor("https://example.org/b")
                                           << QUrl("https://example.org/b");
    QTest::newRow("binary webloc") << "c.webloc" << kBinaryWebloc << QUrl("https://example.org/page");
    QTest::newRow("desktop link") << "d.desktop"
                                  << QByteArray("[Desktop Entry]\nType=Link\nURL=https://example.org/d\n")
                                  << QUrl("https://example.org/d");
    // The file is read without trouble; it is the address in it that is refused, just as when it
    // is dropped directly.
    QTest::newRow("bookmark of a mail address") << "e.webloc" << weblocFor("mailto:a@example.org") << QUrl();
    // The target is not a bookmark file, so following stops there and the file's own URL is the
    // result.
    QTest::newRow("bookmark of a local file opens the file")
        << "f.webloc" << weblocFor("file:///tmp/page.html") << QUrl::fromLocalFile("/tmp/page.html");
    QTest::newRow("bookmark of javascript") << "g.webloc" << weblocFor("javascript:alert(1)") << QUrl();
    QTest::newRow("damaged") << "h.webloc" << QByteArray("not a bookmark") << QUrl();
    QTest::newRow("empty") << "i.webloc" << QByteArray() << QUrl();
    // Well formed, but with 1,048,576 letters in the address the file is over a mebibyte. It has
    // to be refused for its size, not its content.
    QTest::newRow("huge") << "j.webloc" << weblocFor("https://x.org/" + QString(1024 * 1024, QLatin1Char('a')))
                          << QUrl();
    QTest::newRow("application entry") << "k.desktop" << QByteArray("[Desktop Entry]\nType=Application\nExec=x\n")
                                       << QUrl();
}

void TestBookmarkFile::resolveFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QUrl, expected);
    // Shows only that a file is refused, not why; the reasons are compared in the parser tests
    // above.
    QCOMPARE(AddressRule::resolve(write(name, bytes)).value_or(QUrl()), expected);
}

void TestBookmarkFile::selfPointingAndCyclesEnd()
{
    // The URL is built before the file exists, because the file has to contain its own address.
    const QUrl self = QUrl::fromLocalFile(m_dir.filePath("self.webloc"));
    write("self.webloc", weblocFor(self.toString()));
    // If following were not bounded, this call would not return, so a broken guard shows as a hang
    // or a crash and not as a failed check.
    QVERIFY(!AddressRule::resolve(self));

    const QUrl a = QUrl::fromLocalFile(m_dir.filePath("a-cycle.webloc"));
    const QUrl b = QUrl::fromLocalFile(m_dir.filePath("b-cycle.desktop"));
    // The cycle runs from a .webloc to a .desktop and back, so neither a check for a file naming
    // itself nor a guard within one format is enough.
    write("a-cycle.webloc", weblocFor(b.toString()));
    write("b-cycle.desktop", "[Desktop Entry]\nType=Link\nURL=" + a.toString().toUtf8() + "\n");
    QVERIFY(!AddressRule::resolve(a));

    // A short chain is followed to its end.
    const QUrl first = QUrl::fromLocalFile(m_dir.filePath("chain1.webloc"));
    write("chain2.webloc", weblocFor("https://end.example/"));
    write("chain1.webloc", weblocFor(QUrl::fromLocalFile(m_dir.filePath("chain2.webloc")).toString()));
    QCOMPARE(AddressRule::resolve(first).value_or(QUrl()), QUrl("https://end.example/"));
}

void TestBookmarkFile::fifoIsNotRead()
{
    // Opening a FIFO for reading blocks until a writer comes: the rule runs on
    // every drag movement, so it must refuse without opening it.
    const QString path = m_dir.filePath("pipe.webloc");
    // mkfifo wants the path in the file system's encoding and fails if the name exists, so the
    // name must be used nowhere else in this directory.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QVERIFY(!AddressRule::resolve(QUrl::fromLocalFile(path)));
    // Calls the reader directly, so the refusal has to hold there as well and not just in resolve.
    // The error is unreadable, not damaged, since no content was looked at.
    QCOMPARE(BookmarkFile::read(path).error, BookmarkFile::ReadError::unreadable);
}

// Files and parsers need only Qt Core, so the test runs without a display.
QTEST_GUILESS_MAIN(TestBookmarkFile)
#include "tst_bookmarkfile.moc"
