/*
 * Checks how one line of a note's Markdown is split into styled runs of text, and which link
 * addresses may be opened. Each row pairs a source with the runs expected; the render test reads
 * it both directly and through FormattedText, and the two must agree. The rows fix what is not
 * treated as markup, such as block markers, HTML tags other than the underline pair and pictures
 * that cannot be fetched from the web, as much as what is. The link rows pair an address with the
 * exact encoded form handed on, or with nothing.
 */
#include "notes/InlineMarkdown.h"

#include <QTest>

using Runs = QList<InlineRun>;
// With the element type declared, Qt accepts the list of runs as a test data column by itself.
Q_DECLARE_METATYPE(InlineRun)

namespace {
InlineRun plain(const QString& text)
{
    return {text};
}
// Each letter in the style turns on one flag, in any order: "bu" is bold and underlined, and ""
// leaves a run with only its link.
InlineRun styled(const QString& text, const char* style, const QString& link = {})
{
    InlineRun r{text};
    const QByteArray s(style);
    r.bold = s.contains('b');
    r.italic = s.contains('i');
    r.strike = s.contains('s');
    r.code = s.contains('c');
    r.underline = s.contains('u');
    r.link = link;
    return r;
}
} // namespace

namespace QTest {
// QCOMPARE calls this to describe runs that differ. It has to be a specialisation in Qt Test's own
// namespace and stand before the first comparison of runs, or a failure would not show the styles.
template<>
char* toString(const InlineRun& r)
{
    QString s = QStringLiteral("\"%1\"").arg(r.text);
    if (r.bold)
        s += QStringLiteral(" bold");
    if (r.italic)
        s += QStringLiteral(" italic");
    if (r.strike)
        s += QStringLiteral(" strike");
    if (r.code)
        s += QStringLiteral(" code");
    if (r.underline)
        s += QStringLiteral(" underline");
    if (!r.link.isEmpty())
        s += QStringLiteral(" link=") + r.link;
    // Qt Test frees the result with delete[], and the UTF-8 bytes are a temporary, so it must be
    // given a copy of its own.
    return qstrdup(s.toUtf8().constData());
}
} // namespace QTest

class TestInlineMarkdown : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void render_data();
    void render();
    void links_data();
    void links();
};

void TestInlineMarkdown::render_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<Runs>("runs");

    // This and the next rows hold what Markdown would take as a block: a heading, lists, a quote,
    // a rule, indented code, a reference. Only inline marks are read, so the characters stay in
    // the text.
    QTest::newRow("heading marker stays text") << QStringLiteral("# x") << Runs{plain("# x")};
    QTest::newRow("number marker stays text") << QStringLiteral("1. x") << Runs{plain("1. x")};
    QTest::newRow("parenthesis number stays text") << QStringLiteral("1) x") << Runs{plain("1) x")};
    QTest::newRow("plus marker stays text") << QStringLiteral("+ x") << Runs{plain("+ x")};
    QTest::newRow("quote marker stays text") << QStringLiteral("> x") << Runs{plain("> x")};
    QTest::newRow("three asterisks stay text") << QStringLiteral("***") << Runs{plain("***")};
    QTest::newRow("indented text is no code block") << QStringLiteral("    x") << Runs{plain("    x")};
    QTest::newRow("reference definition stays text")
        << QStringLiteral("[1]: https://e.com") << Runs{plain("[1]: https://e.com")};
    QTest::newRow("script tag stays text")
        << QStringLiteral("<script>a</script>") << Runs{plain("<script>a</script>")};
    QTest::newRow("bold tag stays text") << QStringLiteral("<b>x</b>") << Runs{plain("<b>x</b>")};
    QTest::newRow("underscores are italic, not underline") << QStringLiteral("_u_") << Runs{styled("u", "i")};
    QTest::newRow("strikethrough") << QStringLiteral("~~s~~") << Runs{styled("s", "s")};
    QTest::newRow("link") << QStringLiteral("see [site](https://e.com)")
                          << Runs{plain("see "), styled("site", "", "https://e.com")};
    QTest::newRow("bold, italic and a code span keeping its spaces")
        << QStringLiteral("**b** *i* `c  d`")
        << Runs{styled("b", "b"), plain(" "), styled("i", "i"), plain(" "), styled("c  d", "c")};
    QTest::newRow("leading, inner and trailing spaces kept")
        << QStringLiteral("  two  spaces  ") << Runs{plain("  two  spaces  ")};
    QTest::newRow("underline tag pair") << QStringLiteral("a <u>b</u> c")
                                        << Runs{plain("a "), styled("b", "u"), plain(" c")};
    // A closing tag with no opening one before it turns underlining on, not off.
    QTest::newRow("closing tag alone starts underlining")
        << QStringLiteral("a</u>b") << Runs{plain("a"), styled("b", "u")};
    // The underline combines with other styles and carries on past the end of the bold word,
    // giving one run for each combination.
    QTest::newRow("unclosed tag underlines to the end")
        << QStringLiteral("<u>**x** y") << Runs{styled("x", "bu"), styled(" y", "u")};
    // The first bracket of each "<<" is text, and the tag begins at the second.
    QTest::newRow("tags right after a lone angle bracket")
        << QStringLiteral("a<<u>b<</u>c") << Runs{plain("a<"), styled("b<", "u"), plain("c")};
    // A space inside the tag or a missing closing bracket keeps it from being a tag, so the whole
    // source is one plain run.
    QTest::newRow("tag-like text that is no tag")
        << QStringLiteral("<u <b> </ u> <u") << Runs{plain("<u <b> </ u> <u")};
    QTest::newRow("plain prose with punctuation") << QStringLiteral("Plain words: 1.5 (so), \"quoted\"; é #1 - done.")
                                                  << Runs{plain("Plain words: 1.5 (so), \"quoted\"; é #1 - done.")};
    QTest::newRow("tab and no-break space") << QStringLiteral("a\tb\u00A0c") << Runs{plain("a\tb\u00A0c")};
    // The empty stretch leaves no run of its own, and the text on its two sides joins into one
    // run.
    QTest::newRow("empty underlined stretch") << QStringLiteral("a<u></u>b") << Runs{plain("ab")};
    // The tag parts the two pairs of asterisks, so neither finds its partner and they stay as
    // text, while the underline still applies.
    QTest::newRow("span across a tag is not recognised")
        << QStringLiteral("**a<u>b**") << Runs{plain("**a"), styled("b**", "u")};
    QTest::newRow("picture with a relative address stays as typed")
        << QStringLiteral("B: see ![rel](pic.png) here") << Runs{plain("B: see ![rel](pic.png) here")};
    QTest::newRow("picture without a host stays as typed")
        << QStringLiteral("![description](https://)") << Runs{plain("![description](https://)")};
    QTest::newRow("picture of another scheme stays as typed")
        << QStringLiteral("![x](ftp://e.com/a.png)") << Runs{plain("![x](ftp://e.com/a.png)")};
    // The picture's source becomes the link's text, and the link around it still works.
    QTest::newRow("picture inside a link's text stays as typed")
        << QStringLiteral("[![in](pic.png)](https://e.com) z")
        << Runs{styled("![in](pic.png)", "", "https://e.com"), plain(" z")};
    // A backslash is an ordinary character in a code span, so one put before the "!" to keep a
    // picture as text would show there. The double backticks let the span hold a single one.
    QTest::newRow("picture in a code span keeps no backslash")
        << QStringLiteral("``a ![x](y) ` b`` ![z](w)") << Runs{styled("a ![x](y) ` b", "c"), plain(" ![z](w)")};
    // The escape takes the "!" away from the bracket, so what was a picture's source reads as
    // plain text followed by a link.
    QTest::newRow("escaped exclamation mark leaves a link")
        << QStringLiteral("\\![x](https://e.com)") << Runs{plain("!"), styled("x", "", "https://e.com")};
    // The decoded entity must join the letters around it: one bold run, not three.
    QTest::newRow("entity inside strong")
        << QStringLiteral("**R&amp;D dept**") << Runs{styled("R&D dept", "b")};
    QTest::newRow("entity inside emphasis")
        << QStringLiteral("*caf&eacute; au lait*") << Runs{styled("caf\u00E9 au lait", "i")};
    // Decimal 38 and hexadecimal 26 are the same character, "&".
    QTest::newRow("numeric entities inside strikethrough")
        << QStringLiteral("~~a&#38;b&#x26;c~~") << Runs{styled("a&b&c", "s")};
    QTest::newRow("entity and escape inside a link's text")
        << QStringLiteral("[R&amp;D \\*x](https://e.com) z")
        << Runs{styled("R&D *x", "", "https://e.com"), plain(" z")};
    // Styles add up inside strong text: the code span is bold too, and so are the spaces between
    // the parts.
    QTest::newRow("code span and emphasis inside strong")
        << QStringLiteral("**a `c` *i* b**")
        << Runs{styled("a ", "b"), styled("c", "bc"), styled(" ", "b"), styled("i", "bi"), styled(" b", "b")};
    QTest::newRow("entity in a code span stays as written")
        << QStringLiteral("`&amp;`") << Runs{styled("&amp;", "c")};
    // No text gives an empty list, not a list with one empty run.
    QTest::newRow("empty text") << QString() << Runs{};
    QTest::newRow("carriage return dropped") << QStringLiteral("a\rb") << Runs{plain("ab")};
}

void TestInlineMarkdown::render()
{
    QFETCH(QString, source);
    QFETCH(Runs, runs);
    QCOMPARE(renderInlineMarkdown(source), runs);
    // A text read as a whole shows the same.
    QCOMPARE(FormattedText(source).runs(0, plainText(runs).size()), runs);
}

void TestInlineMarkdown::links_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("openable");
    // What is handed on, percent-encoded as a browser would; empty when
    // nothing is.
    QTest::addColumn<QByteArray>("opened");
    QTest::newRow("https") << QStringLiteral("https://example.com/a") << true << QByteArray("https://example.com/a");
    // The scheme is matched without regard to case and handed on in lower case.
    QTest::newRow("http upper case") << QStringLiteral("HTTP://example.com") << true << QByteArray("http://example.com");
    QTest::newRow("mail") << QStringLiteral("mailto:someone@example.com") << true
                          << QByteArray("mailto:someone@example.com");
    QTest::newRow("file") << QStringLiteral("file:///usr/bin/xterm") << false << QByteArray();
    QTest::newRow("relative") << QStringLiteral("notes.md") << false << QByteArray();
    QTest::newRow("desktop entry scheme") << QStringLiteral("application://x.desktop") << false << QByteArray();
    // The scheme alone is not enough; a web address must name a host.
    QTest::newRow("no host") << QStringLiteral("https://") << false << QByteArray();
    // Markdown allows a space in an address written between angle brackets, so it can arrive here;
    // in the path it becomes %20.
    QTest::newRow("space in angle brackets")
        << QStringLiteral("https://example.com/a b") << true << QByteArray("https://example.com/a%20b");
    QTest::newRow("braces and a bar")
        << QStringLiteral("https://example.com/{x}|y?q={z}") << true
        << QByteArray("https://example.com/%7Bx%7D%7Cy?q=%7Bz%7D");
    // A percent sign without two hexadecimal digits after it encodes nothing, so it is itself
    // written as %25.
    QTest::newRow("a lone percent sign") << QStringLiteral("https://example.com/100%") << true
                                         << QByteArray("https://example.com/100%25");
    // Unlike in a path, a space in the host is not encoded: the address is refused.
    QTest::newRow("space in the host") << QStringLiteral("https://exa mple.com/") << false << QByteArray();
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false << QByteArray();
}

void TestInlineMarkdown::links()
{
    QFETCH(QString, address);
    QFETCH(bool, openable);
    QFETCH(QByteArray, opened);
    QCOMPARE(isOpenableLink(address), openable);
    const std::optional<QUrl> url = openableLink(address);
    // An address that is refused gives no URL, which compares equal to the row's empty bytes; so a
    // URL returned where isOpenableLink() says no would fail here.
    QCOMPARE(url ? url->toEncoded() : QByteArray(), opened);
}

QTEST_MAIN(TestInlineMarkdown)
#include "tst_inlinemarkdown.moc"
