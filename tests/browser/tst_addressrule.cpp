/*
 * Runs AddressRule over rows of input and expected output, so that a change in what counts as an
 * address shows up as one named row. Typed text ends in a page address, a web search or nothing,
 * while URLs and dragged data have no search to fall back on and end in an address or nothing.
 * Expected values are written in the normalised form that QUrl gives them, with scheme and host in
 * lower case. The slots share no changing state, so they can run in any order or alone.
 */
#include "browser/AddressRule.h"

#include <QMimeData>
#include <QTest>

// The typed-text rule, the acceptance rule for dropped addresses and the
// drag rule, each as a table. The bookmark-file cases live in tst_bookmarkfile.
class TestAddressRule : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test ties a test to its table by name alone: urlFromText runs once for each row that
    // urlFromText_data adds. Rename both together, and keep the column names equal to the variable
    // names in QFETCH.
    void urlFromText_data();
    void urlFromText();
    void urlFromEdit_data();
    void urlFromEdit();
    void resolve_data();
    void resolve();
    void pasteboard_data();
    void pasteboard();
    void displayAddress_data();
    void displayAddress();
    void searchHost_data();
    void searchHost();
};

namespace {
// Passed in explicitly, so the expected searches do not depend on the default host. The helper
// below spells the same host out again, so change both together.
const QString kHost = QStringLiteral("search.example");
// Takes the query already percent-encoded, because the tests compare fully encoded addresses: a
// space has to be given as %20.
QString search(const QString& encodedQuery)
{
    return QStringLiteral("https://search.example/search?q=") + encodedQuery;
}
} // namespace

void TestAddressRule::urlFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // empty: nothing

    QTest::newRow("bare host loads over https") << "example.com" << "https://example.com";
    QTest::newRow("spaces and tabs around are trimmed") << " \texample.com/a?b=1 \t" << "https://example.com/a?b=1";
    QTest::newRow("full https address") << "https://example.com/x" << "https://example.com/x";
    QTest::newRow("http stays http") << "http://192.168.1.1/" << "http://192.168.1.1/";
    QTest::newRow("scheme in capitals is accepted") << "HTTPS://Example.com/" << "https://example.com/";
    // QUrl alone would read "example.com" before the colon as a scheme, so the rule has to
    // recognise host and port itself.
    QTest::newRow("host with a port") << "example.com:8080/x" << "https://example.com:8080/x";
    QTest::newRow("single word is searched") << "weather" << search("weather");
    // Without a dot even a host with a port is taken for words, and its colon is escaped as %3A.
    QTest::newRow("host name without a dot is searched") << "localhost:3000" << search("localhost%3A3000");
    QTest::newRow("dot and a space is searched") << "what is example.com" << search("what%20is%20example.com");
    QTest::newRow("several words") << "  cheap flights  " << search("cheap%20flights");
    // A bare plus in a query is commonly read back as a space, so it has to go out as %2B.
    QTest::newRow("plus signs stay plus signs") << "c++ a+b" << search("c%2B%2B%20a%2Bb");
    // Left raw, a&b=c#d would send only "a" as the query, with b=c as a second parameter and d as
    // the fragment.
    QTest::newRow("query delimiters are escaped") << "a&b=c#d" << search("a%26b%3Dc%23d");
    QTest::newRow("non-ASCII is UTF-8 encoded") << "café" << search("caf%C3%A9");
    // Only http and https count as typed schemes. With any other one in these rows the whole text
    // becomes search words, so file and javascript addresses are not opened from the field.
    QTest::newRow("ftp is searched") << "ftp://files.example.com" << search("ftp%3A%2F%2Ffiles.example.com");
    QTest::newRow("file is searched") << "file:///etc/passwd" << search("file%3A%2F%2F%2Fetc%2Fpasswd");
    QTest::newRow("javascript is searched") << "javascript:alert(1)" << search("javascript%3Aalert%281%29");
    QTest::newRow("scheme with a space inside is searched") << "https://exa mple.com"
                                                           << search("https%3A%2F%2Fexa%20mple.com");
    // Typed text loses only spaces and tabs at its ends. The line feed stays, makes the text no
    // address and arrives in the search as %0A. Dragged text is treated differently, see
    // pasteboard_data.
    QTest::newRow("line breaks are not trimmed") << "example.com\n" << search("example.com%0A");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("spaces only") << "   " << "";
    QTest::newRow("tabs only") << "\t\t" << "";
}

void TestAddressRule::urlFromText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const auto url = AddressRule::urlFromText(text, kHost);
    if (expected.isEmpty()) {
        QVERIFY(!url);
        return;
    }
    // Returns from the test on failure, so the empty optional is not dereferenced below.
    QVERIFY(url);
    // The default form of toString would show é in place of %C3%A9 and hide whether the encoding
    // is right.
    QCOMPARE(url->toString(QUrl::FullyEncoded), expected);
}

// The field shows the page's address without its scheme: an edit of it
// keeps the page's scheme while it still names the page's host and port.
void TestAddressRule::urlFromEdit_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("query added on an http page") << "http://127.0.0.1:8080/p1.html" << "127.0.0.1:8080/p1.html?x=1"
                                                 << "http://127.0.0.1:8080/p1.html?x=1";
    QTest::newRow("path changed on an http page") << "http://127.0.0.1:8080/p1.html" << "127.0.0.1:8080/p2.html"
                                                  << "http://127.0.0.1:8080/p2.html";
    // Hosts are compared without regard to case, and two missing ports count as the same port.
    QTest::newRow("host in other case, default port") << "http://router.lan/" << "Router.LAN/admin"
                                                      << "http://router.lan/admin";
    QTest::newRow("another port is another site") << "http://127.0.0.1:8080/" << "127.0.0.1:9090/"
                                                   << "https://127.0.0.1:9090/";
    QTest::newRow("another host gets https") << "http://127.0.0.1:8080/" << "example.com/" << "https://example.com/";
    QTest::newRow("a scheme typed is kept") << "http://example.com/" << "https://example.com/x"
                                            << "https://example.com/x";
    QTest::newRow("an https page stays https") << "https://example.com/a" << "example.com/b" << "https://example.com/b";
    // Beginning with the page's host is not enough: the space makes it a search, as in
    // urlFromText.
    QTest::newRow("words are searched") << "http://example.com/" << "example.com things" << search("example.com%20things");
    // QUrl("") is an empty URL, so there is no scheme to keep and https applies.
    QTest::newRow("no page yet") << "" << "example.com" << "https://example.com";
}

void TestAddressRule::urlFromEdit()
{
    QFETCH(QString, page);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const auto url = AddressRule::urlFromEdit(text, QUrl(page), kHost);
    QVERIFY(url);
    QCOMPARE(url->toString(QUrl::FullyEncoded), expected);
}

void TestAddressRule::resolve_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QUrl>("expected");

    // An expected QUrl() stands for a refusal throughout this table.
    QTest::newRow("nothing") << QUrl() << QUrl();
    QTest::newRow("https with host") << QUrl("https://example.com/a") << QUrl("https://example.com/a");
    QTest::newRow("http in capitals") << QUrl("HTTP://example.com") << QUrl("http://example.com");
    QTest::newRow("https without host") << QUrl("https:///path") << QUrl();
    QTest::newRow("mail address") << QUrl("mailto:someone@example.com") << QUrl();
    QTest::newRow("ftp") << QUrl("ftp://example.com/file") << QUrl();
    QTest::newRow("javascript") << QUrl("javascript:alert(1)") << QUrl();
    QTest::newRow("data") << QUrl("data:text/html,<b>hi</b>") << QUrl();
    // The test does not create this file, so the rule has to pass a plain file on without asking
    // whether it exists. A bookmark file, as in the last row, has to be read and is refused when
    // it cannot be.
    QTest::newRow("plain file unchanged") << QUrl::fromLocalFile("/tmp/page.html")
                                          << QUrl::fromLocalFile("/tmp/page.html");
    QTest::newRow("missing bookmark file") << QUrl::fromLocalFile("/nonexistent/link.webloc") << QUrl();
}

void TestAddressRule::resolve()
{
    QFETCH(QUrl, url);
    QFETCH(QUrl, expected);
    const auto resolved = AddressRule::resolve(url);
    QCOMPARE(resolved.value_or(QUrl()), expected);
}

void TestAddressRule::pasteboard_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text"); // null: no plain-text entry
    QTest::addColumn<QUrl>("expected");

    const QList<QUrl> none;
    QTest::newRow("link") << QList<QUrl>{QUrl("https://example.com/a")} << QString() << QUrl("https://example.com/a");
    // The mail address is skipped, not taken as the end of the search, and the third address is
    // not reached.
    QTest::newRow("first accepted address wins")
        << QList<QUrl>{QUrl("mailto:a@example.com"), QUrl("https://two.example"), QUrl("https://three.example")}
        << QString() << QUrl("https://two.example");
    QTest::newRow("file") << QList<QUrl>{QUrl::fromLocalFile("/tmp/a.pdf")} << QString()
                          << QUrl::fromLocalFile("/tmp/a.pdf");
    QTest::newRow("rejected address falls back to text")
        << QList<QUrl>{QUrl("mailto:a@example.com")} << "example.org/page" << QUrl("https://example.org/page");
    QTest::newRow("rejected address and no text") << QList<QUrl>{QUrl("mailto:a@example.com")} << QString() << QUrl();
    QTest::newRow("host as text opens over https") << none << "example.com" << QUrl("https://example.com");
    QTest::newRow("text with scheme") << none << "http://example.com/x" << QUrl("http://example.com/x");
    // Line breaks at the ends are trimmed here, since dragged text often carries them; one in the
    // middle still refuses the text.
    QTest::newRow("blank lines around are trimmed") << none << "\n  example.com \n\n" << QUrl("https://example.com");
    QTest::newRow("space inside") << none << "example.com is great" << QUrl();
    QTest::newRow("line feed inside") << none << "example.com\nexample.org" << QUrl();
    // Typed, this word would be searched; dragged, it gives nothing, so dropping arbitrary text
    // does not start a search.
    QTest::newRow("word without a dot") << none << "hello" << QUrl();
    QTest::newRow("text with another scheme") << none << "ftp://example.com" << QUrl();
    QTest::newRow("nothing") << none << QString() << QUrl();
}

void TestAddressRule::pasteboard()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    QFETCH(QUrl, expected);
    QMimeData data;
    // Formats are set only when the row has them, so that "no text entry" is tested and not an
    // empty text.
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.isNull())
        data.setText(text);
    QCOMPARE(AddressRule::urlFromPasteboard(data).value_or(QUrl()), expected);
}

void TestAddressRule::displayAddress_data()
{
    QTest::addColumn<QString>("absolute");
    QTest::addColumn<QString>("shown");
    QTest::newRow("https") << "https://example.com/" << "example.com/";
    QTest::newRow("http") << "http://example.com/" << "example.com/";
    QTest::newRow("inner https in the query too") << "https://a.example/?u=https://b.example"
                                                  << "a.example/?u=b.example";
    QTest::newRow("file keeps its scheme") << "file:///tmp/a.html" << "file:///tmp/a.html";
}

void TestAddressRule::displayAddress()
{
    QFETCH(QString, absolute);
    QFETCH(QString, shown);
    QCOMPARE(AddressRule::displayAddress(absolute), shown);
}

void TestAddressRule::searchHost_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("used");
    const QString fallback = QString::fromLatin1(AddressRule::kDefaultSearchHost);
    QTest::newRow("unset") << "" << fallback;
    QTest::newRow("plain host") << "Search.Example.org" << "search.example.org";
    // A host without a dot is accepted here, unlike in typed text.
    QTest::newRow("host and port") << "localhost:8080" << "localhost:8080";
    // The host is followed by /search?q=, so a path or query in it would swallow that part and
    // send the words to some other address.
    QTest::newRow("path is refused") << "evil.example/redirect?to=" << fallback;
    QTest::newRow("user info is refused") << "me@evil.example" << fallback;
    QTest::newRow("scheme is refused") << "https://search.example" << fallback;
}

void TestAddressRule::searchHost()
{
    QFETCH(QString, stored);
    QFETCH(QString, used);
    // There is no "nothing" result: a refused or unset value gives the default host, so a search
    // can still be built.
    QCOMPARE(AddressRule::validSearchHost(stored), used);
}

// Needs no display: QMimeData and QUrl belong to Qt Core.
QTEST_GUILESS_MAIN(TestAddressRule)
#include "tst_addressrule.moc"
