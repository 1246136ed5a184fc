/*
 * Checks that a note is parsed into the expected list of blocks, that toggling flips the box on
 * one line, and that a long note parsed in sections gives the same blocks as one whole parse. A
 * check block carries the index of its source line and toggleCheck takes that index, so parsing
 * has to count the lines in gaps, tables and code too. Four data-driven tests share one body and
 * differ only in their rows. The long notes are built from repeated lines, cut into sections,
 * parsed piece by piece and joined again before the comparison.
 */
#include "notes/MarkdownBlock.h"

#include <QTest>

#include <functional>

using Blocks = QList<MarkdownBlock>;
using B = MarkdownBlock;

namespace QTest {
template<>
char* toString(const MarkdownBlock& b)
{
    // Indexed by the numeric value of kind, so the names must stand in the order of the Kind
    // enumerators, and a new kind needs its name at the same place.
    static const char* kinds[] = {"heading", "bullet", "numbered", "check", "quote", "code",
                                  "paragraph", "table", "image", "divider", "gap"};
    QString s = QString::fromLatin1(kinds[int(b.kind)]);
    if (b.level)
        s += QStringLiteral(" level=%1").arg(b.level);
    if (!b.number.isEmpty())
        s += QStringLiteral(" number=%1").arg(b.number);
    if (b.kind == B::Kind::check)
        s += QStringLiteral(" done=%1 line=%2").arg(b.done).arg(b.line);
    // isNull and not isEmpty, so that an empty but non-null text is still printed.
    if (!b.text.isNull())
        s += QStringLiteral(" text=\"%1\"").arg(b.text);
    for (const QStringList& row : b.rows)
        s += QStringLiteral(" [%1]").arg(row.join(u'|'));
    if (b.kind == B::Kind::image)
        s += QStringLiteral(" alt=\"%1\" url=%2").arg(b.alt, b.url.toString());
    return qstrdup(s.toUtf8().constData());
}
} // namespace QTest

class TestMarkdownBlock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lines_data();
    void lines();
    // QFETCH reads the rows of the test that is running, so tables() can call lines() and get
    // those of tables_data(). The same holds for code and pictures.
    void tables_data() { lines_data_for(Group::tables); }
    void tables() { lines(); }
    void code_data() { lines_data_for(Group::code); }
    void code() { lines(); }
    void pictures_data() { lines_data_for(Group::pictures); }
    void pictures() { lines(); }
    void toggle_data();
    void toggle();
    void toggleTwiceRestores();
    void sectionsParseAsTheWhole_data();
    void sectionsParseAsTheWhole();

private:
    enum class Group { lines, tables, code, pictures };
    static void lines_data_for(Group group);
};

void TestMarkdownBlock::lines_data()
{
    lines_data_for(Group::lines);
}

void TestMarkdownBlock::lines_data_for(Group group)
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Blocks>("blocks");

    switch (group) {
    case Group::lines:
        QTest::newRow("empty text is one gap") << QString() << Blocks{B::gap()};
        QTest::newRow("final line feed gives a final gap")
            << QStringLiteral("word\n") << Blocks{B::paragraph("word"), B::gap()};
        // Trimming comes before the search for a marker and takes the space that the marker needs,
        // so "#", "-" and "1." alone are left as paragraphs.
        QTest::newRow("lone heading marker is a paragraph") << QStringLiteral("# ") << Blocks{B::paragraph("#")};
        QTest::newRow("lone bullet marker is a paragraph") << QStringLiteral("- ") << Blocks{B::paragraph("-")};
        QTest::newRow("lone number marker is a paragraph") << QStringLiteral("1. ") << Blocks{B::paragraph("1.")};
        QTest::newRow("empty check marker is a bullet holding the box")
            << QStringLiteral("- [ ] ") << Blocks{B::bullet("[ ]")};
        QTest::newRow("upper-case X is done") << QStringLiteral("- [X] milk") << Blocks{B::check(true, "milk", 0)};
        QTest::newRow("asterisk check with its line index")
            << QStringLiteral("a\n\n* [ ] eggs") << Blocks{B::paragraph("a"), B::gap(), B::check(false, "eggs", 2)};
        QTest::newRow("a run of empty lines is one gap, lines still counted")
            << QStringLiteral("a\n\n \t\n\n- [ ] b\n\n|c|\n\n\n")
            << Blocks{B::paragraph("a"), B::gap(3), B::check(false, "b", 4), B::gap(), B::table({{"c"}}), B::gap(3)};
        QTest::newRow("asterisk done item") << QStringLiteral("* [x] tea") << Blocks{B::check(true, "tea", 0)};
        // Headings have three levels here, although lineMarker accepts up to six number signs as a
        // marker.
        QTest::newRow("four number signs are a paragraph")
            << QStringLiteral("#### Title") << Blocks{B::paragraph("#### Title")};
        QTest::newRow("headings of three levels")
            << QStringLiteral("# One\n## Two\n### Three")
            << Blocks{B::heading(1, "One"), B::heading(2, "Two"), B::heading(3, "Three")};
        // The marker takes one space and any further one stays, unlike in a quote, whose text is
        // trimmed.
        QTest::newRow("second space stays in the heading text")
            << QStringLiteral("#  Title") << Blocks{B::heading(1, " Title")};
        QTest::newRow("number sign without space is a paragraph")
            << QStringLiteral("#tag") << Blocks{B::paragraph("#tag")};
        QTest::newRow("dividers of three kinds")
            << QStringLiteral("---\n***\n___") << Blocks{B::divider(), B::divider(), B::divider()};
        QTest::newRow("asterisks and a word are a paragraph")
            << QStringLiteral("***bold") << Blocks{B::paragraph("***bold")};
        QTest::newRow("four hyphens are a paragraph") << QStringLiteral("----") << Blocks{B::paragraph("----")};
        QTest::newRow("spaced hyphens are a bullet") << QStringLiteral("- - -") << Blocks{B::bullet("- -")};
        QTest::newRow("decimal number is a paragraph") << QStringLiteral("1.5 kg") << Blocks{B::paragraph("1.5 kg")};
        QTest::newRow("letter and dot is a paragraph") << QStringLiteral("a. word") << Blocks{B::paragraph("a. word")};
        QTest::newRow("digits and dot give a numbered item")
            << QStringLiteral("12. word") << Blocks{B::numbered("12", "word")};
        QTest::newRow("digits and dot without space are a paragraph")
            << QStringLiteral("12.word") << Blocks{B::paragraph("12.word")};
        QTest::newRow("Arabic-Indic digits number an item")
            << QStringLiteral("\u0663. x") << Blocks{B::numbered("\u0663", "x")};
        // This digit is a surrogate pair, so the digit test has to read whole code points. Neither
        // half is a digit by itself.
        QTest::newRow("mathematical digit outside the basic plane")
            << QStringLiteral("\U0001D7D0. x") << Blocks{B::numbered("\U0001D7D0", "x")};
        QTest::newRow("quote with and without a space")
            << QStringLiteral(">word\n>   spaced") << Blocks{B::quote("word"), B::quote("spaced")};
        QTest::newRow("paragraph lines are not joined")
            << QStringLiteral("one\ntwo") << Blocks{B::paragraph("one"), B::paragraph("two")};
        QTest::newRow("inline markdown is kept")
            << QStringLiteral("- **bold** <u>u</u>") << Blocks{B::bullet("**bold** <u>u</u>")};
        QTest::newRow("every space separator is trimmed")
            << QStringLiteral("\u00A0\u3000\t# Title\u2003\u202F") << Blocks{B::heading(1, "Title")};
        // QString::trimmed() would remove both of these characters as white space, so it cannot
        // stand in for the trimming that is expected here.
        QTest::newRow("other line breaks are not trimmed")
            << QStringLiteral("\u2028word\u0085") << Blocks{B::paragraph("\u2028word\u0085")};
        QTest::newRow("carriage return before a line feed belongs to the break")
            << QStringLiteral("---\r\n- [ ] a\r\n") << Blocks{B::divider(), B::check(false, "a", 1), B::gap()};
        QTest::newRow("lone carriage return stays in its line")
            << QStringLiteral("a\rb") << Blocks{B::paragraph("a\rb")};
        QTest::newRow("final carriage return without line feed stays")
            << QStringLiteral("---\r") << Blocks{B::paragraph("---\r")};
        break;
    case Group::tables:
        QTest::newRow("alignment row is dropped")
            << QStringLiteral("| A | B |\n|:--|--:|\n| 1 | 2 |") << Blocks{B::table({{"A", "B"}, {"1", "2"}})};
        QTest::newRow("row without closing bar keeps its last cell")
            << QStringLiteral("| a | b") << Blocks{B::table({{"a", "b"}})};
        QTest::newRow("single bar is one empty cell") << QStringLiteral("|") << Blocks{B::table({{""}})};
        QTest::newRow("alignment row with an empty cell is a data row")
            << QStringLiteral("| --- | |") << Blocks{B::table({{"---", ""}})};
        // Once its only row is dropped the table has no rows left, and no block is made for it.
        QTest::newRow("alignment row alone leaves no table")
            << QStringLiteral("| --- |\nx") << Blocks{B::paragraph("x")};
        QTest::newRow("rows of different lengths")
            << QStringLiteral("|a|b|c|\n|d|e|") << Blocks{B::table({{"a", "b", "c"}, {"d", "e"}})};
        QTest::newRow("table before a fence")
            << QStringLiteral("|a|\n```\nx\n```") << Blocks{B::table({{"a"}}), B::code("x")};
        QTest::newRow("table before a gap")
            << QStringLiteral("|a|\n\n|b|") << Blocks{B::table({{"a"}}), B::gap(), B::table({{"b"}})};
        QTest::newRow("table at the end of the text") << QStringLiteral("x\n| a |")
                                                      << Blocks{B::paragraph("x"), B::table({{"a"}})};
        QTest::newRow("two bars give an empty row") << QStringLiteral("||") << Blocks{B::table({{""}})};
        // Cells past kMaxCells are left out, so the size of a row is bounded however long its line
        // is.
        QTest::newRow("a row keeps its first cells, as many as are shown")
            << QStringLiteral("|") + QStringLiteral(" c |").repeated(B::kMaxCells) + QStringLiteral(" past | cells |")
            << Blocks {B::table({QStringList(B::kMaxCells, QStringLiteral("c"))})};
        QTest::newRow("an alignment row of many cells")
            << QStringLiteral("|") + QStringLiteral("--|").repeated(B::kMaxCells + 3) + QStringLiteral("\nx")
            << Blocks {B::paragraph("x")};
        // The kept cells all look like alignment, yet the row stays because the cell d past them
        // is data. The test for an alignment row therefore has to look at the whole line, not just
        // at the kept cells.
        QTest::newRow("alignment cells, then past the kept ones a data cell")
            << QStringLiteral("|") + QStringLiteral("--|").repeated(B::kMaxCells + 3) + QStringLiteral(" d |")
            << Blocks {B::table({QStringList(B::kMaxCells, QStringLiteral("--"))})};
        break;
    case Group::code:
        // The word after the opening fence is dropped, and code lines are neither trimmed nor
        // searched for markers.
        QTest::newRow("fence with language keeps indentation")
            << QStringLiteral("```swift\nlet a = 1\n    # not a heading\n```")
            << Blocks{B::code("let a = 1\n    # not a heading")};
        QTest::newRow("unclosed fence still gives its code")
            << QStringLiteral("```\n- [ ] a\n<u>") << Blocks{B::code("- [ ] a\n<u>")};
        QTest::newRow("two fences give empty code") << QStringLiteral("```\n```") << Blocks{B::code("")};
        QTest::newRow("indented closing fence ends the block")
            << QStringLiteral("```\na\n   ```\nb") << Blocks{B::code("a"), B::paragraph("b")};
        QTest::newRow("check lines inside code are counted")
            << QStringLiteral("```\nx\n```\n- [ ] y") << Blocks{B::code("x"), B::check(false, "y", 3)};
        QTest::newRow("code lines of a CRLF text lose the carriage return")
            << QStringLiteral("```\r\na\r\n```\r\n") << Blocks{B::code("a"), B::gap()};
        break;
    case Group::pictures:
        QTest::newRow("https picture")
            << QStringLiteral("![A cat](https://example.com/cat.png)")
            << Blocks{B::image("A cat", QUrl("https://example.com/cat.png"))};
        QTest::newRow("scheme in any case")
            << QStringLiteral("![](HTTP://example.com/a.png)") << Blocks{B::image("", QUrl("http://example.com/a.png"))};
        QTest::newRow("space in the address is encoded")
            << QStringLiteral("![x](https://e.com/a b.png)") << Blocks{B::image("x", QUrl("https://e.com/a%20b.png"))};
        // The alternative text ends at the first "](", which leaves an address that starts with
        // "b](". That is no http or https address, so the line stays text.
        QTest::newRow("alternative text up to the first bracket pair")
            << QStringLiteral("![a](b](https://e.com/x)") << Blocks{B::paragraph("![a](b](https://e.com/x)")};
        QTest::newRow("relative address is a paragraph")
            << QStringLiteral("![x](cat.png)") << Blocks{B::paragraph("![x](cat.png)")};
        QTest::newRow("file address is a paragraph")
            << QStringLiteral("![x](file:///etc/passwd)") << Blocks{B::paragraph("![x](file:///etc/passwd)")};
        // The Insert image button puts in this very text, so a new picture shows as a paragraph
        // until its address has a host.
        QTest::newRow("address without host is a paragraph")
            << QStringLiteral("![description](https://)") << Blocks{B::paragraph("![description](https://)")};
        QTest::newRow("text after the parenthesis is a paragraph")
            << QStringLiteral("![x](https://e.com/a.png) more")
            << Blocks{B::paragraph("![x](https://e.com/a.png) more")};
        QTest::newRow("space in the host is a paragraph")
            << QStringLiteral("![x](https://exa mple.com/)") << Blocks{B::paragraph("![x](https://exa mple.com/)")};
        break;
    }
}

void TestMarkdownBlock::lines()
{
    QFETCH(QString, text);
    QFETCH(Blocks, blocks);
    const Blocks parsed = MarkdownBlock::parse(text);
    QCOMPARE(parsed, blocks);
    QCOMPARE(MarkdownBlock::parse(QStringView(text)), blocks);
    // A note of one paragraph line holds its text once.
    if (parsed.size() == 1 && parsed[0].kind == MarkdownBlock::Kind::paragraph && parsed[0].text == text) {
        // Literals lie in static memory, so the text is first copied into a buffer of its own.
        // Only then can isSharedWith show that the paragraph uses that buffer and holds no second
        // copy.
        const QString note(text.constData(), text.size());
        QVERIFY(MarkdownBlock::parse(note)[0].text.isSharedWith(note));
    }
}

// Boxes are tried in a fixed order: the first open box on the line is ticked, and only if there is
// none is the first ticked one opened. Lines count from 0. An index without a line, or a line
// without a box, leaves the text unchanged.
void TestMarkdownBlock::toggle_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("expected");

    QTest::newRow("open box is ticked") << QStringLiteral("a\n- [ ] b\n") << 1 << QStringLiteral("a\n- [x] b\n");
    QTest::newRow("upper-case X is unticked") << QStringLiteral("- [X] b") << 0 << QStringLiteral("- [ ] b");
    QTest::newRow("line without a box is unchanged") << QStringLiteral("a\nb") << 1 << QStringLiteral("a\nb");
    QTest::newRow("index past the last line") << QStringLiteral("- [ ] a\n") << 2 << QStringLiteral("- [ ] a\n");
    QTest::newRow("negative index") << QStringLiteral("- [ ] a") << -1 << QStringLiteral("- [ ] a");
    // The open box at the end wins over the ticked marker. The next row feeds the result back in:
    // no open box is left, so the first ticked one, the marker itself, is cleared.
    QTest::newRow("done item with an open box in its text ticks that box first")
        << QStringLiteral("- [x] buy [ ]") << 0 << QStringLiteral("- [x] buy [x]");
    QTest::newRow("then the second click unticks the marker")
        << QStringLiteral("- [x] buy [x]") << 0 << QStringLiteral("- [ ] buy [x]");
    QTest::newRow("open item with a done box in its text ticks its own box")
        << QStringLiteral("  * [ ] keep [x]") << 0 << QStringLiteral("  * [x] keep [x]");
    QTest::newRow("open box wins over an earlier ticked one in a plain line")
        << QStringLiteral("[x] then [ ]") << 0 << QStringLiteral("[x] then [x]");
    QTest::newRow("box without its space is no box")
        << QStringLiteral("- [] a [X]") << 0 << QStringLiteral("- [] a [ ]");
    QTest::newRow("box elsewhere in a plain line")
        << QStringLiteral("call [X] and [ ]") << 0 << QStringLiteral("call [X] and [x]");
    QTest::newRow("carriage returns and other lines untouched")
        << QStringLiteral("- [ ] a\r\n- [ ] b\r\n") << 1 << QStringLiteral("- [ ] a\r\n- [x] b\r\n");
    QTest::newRow("empty last line") << QStringLiteral("- [ ] a\n") << 1 << QStringLiteral("- [ ] a\n");
}

void TestMarkdownBlock::toggle()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(QString, expected);
    QCOMPARE(toggleCheck(text, line), expected);
}

// Ties parse and toggleCheck together: the line that parse reports for an item must be the one
// that toggleCheck changes.
void TestMarkdownBlock::toggleTwiceRestores()
{
    const QString text = QStringLiteral("# Plan\n| a | b |\n|---|---|\n```\n- [ ] code\n- [ ] real <u>**x**</u>\n```\n"
                                        "- [ ] item\nend");
    const Blocks blocks = MarkdownBlock::parse(text);
    const auto check = std::find_if(blocks.cbegin(), blocks.cend(), [](const B& b) { return b.kind == B::Kind::check; });
    QVERIFY(check != blocks.cend());
    QCOMPARE(check->line, 7);
    const QString ticked = toggleCheck(text, check->line);
    QCOMPARE(ticked, QString(text).replace(QStringLiteral("- [ ] item"), QStringLiteral("- [x] item")));
    QVERIFY(MarkdownBlock::parse(ticked).contains(B::check(true, "item", 7)));
    QCOMPARE(toggleCheck(ticked, 7), text);
}

namespace {

// Calls line with 0 to count - 1 and adds the results as they are, so a callback has to supply its
// own line break.
QString repeatedLines(int count, const std::function<QString(int)>& line)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += line(i);
    return text;
}

} // namespace

// Each text must be long enough to be cut into more than one section, which the test checks first.
// The rows let seams fall in or near tables, code, gaps and lines that add no block.
void TestMarkdownBlock::sectionsParseAsTheWhole_data()
{
    QTest::addColumn<QString>("text");
    const auto row = [](int i) -> QString { return QStringLiteral("| r%1 | **%2** |\n").arg(i).arg(i * 7); };
    QTest::newRow("short lines") << repeatedLines(1000,
                                                  [](int i) -> QString { return QStringLiteral("line %1\n").arg(i); });
    QTest::newRow("a long table under its header")
        << QStringLiteral("# T\n| h | v |\n|---|---|\n") + repeatedLines(1000, row) + QStringLiteral("after");
    // An alignment row adds nothing to the table, so at a seam among these 600 lines the number of
    // lines and the number of rows differ.
    QTest::newRow("alignment rows where a seam could fall") << row(0) + repeatedLines(600, [](int) -> QString {
                                                                   return QStringLiteral("|---|\n");
                                                               }) + repeatedLines(300, row);
    QTest::newRow("empty lines around alignment rows")
        << repeatedLines(800, [](int i) -> QString {
               return i % 3 == 1 ? QStringLiteral("|--|\n") : QStringLiteral("\n");
           }) + u'x';
    QTest::newRow("a long code block, then text")
        << QStringLiteral("```\n") + repeatedLines(1000, [](int i) -> QString {
               return QStringLiteral("  let x = %1\n").arg(i);
           }) + QStringLiteral("```\nafter\n");
    QTest::newRow("a code block opening at a seam")
        << repeatedLines(255, [](int i) -> QString { return QStringLiteral("p%1\n").arg(i); }) + QStringLiteral("```\n")
               + repeatedLines(600, [](int i) -> QString { return QStringLiteral("c%1\n").arg(i); });
    QTest::newRow("a fence ending a table")
        << repeatedLines(300, row) + QStringLiteral("```\ncode\n```\n") + repeatedLines(300, row);
    // One copy is 98 lines, 97 of them empty. Only tables and code can go on in the next section,
    // so a run cut in two would leave two gaps where the whole parse has one.
    QTest::newRow("runs of empty lines across the seams")
        << repeatedLines(40, [](int i) -> QString { return QStringLiteral("p%1\n").arg(i) + QString(97, u'\n'); });
    QTest::newRow("check items with carriage returns") << repeatedLines(
        1000, [](int i) -> QString { return QStringLiteral("- [%1] item %2\r\n").arg(i % 2 ? u'x' : u' ').arg(i); });
    // Only 60 lines but 60,060 units, so the cut cannot depend on a high number of lines alone.
    QTest::newRow("long lines") << repeatedLines(
        60, [](int i) -> QString { return QString(1000, QChar(u'a' + i % 26)) + u'\n'; });
    QTest::newRow("one long table row") << QStringLiteral("| a |\n") + QStringLiteral("| ")
                                               + QStringLiteral("c | ").repeated(20'000) + u'\n' + row(1);
    QTest::newRow("every kind") << QStringLiteral(
                                       "# Plan\nSome **bold** text.\n- [ ] call\n| a | b |\n|---|---|\n| 1 | 2 |\n"
                                       "```\ncode\n```\n---\n\n![p](https://a.example/p.png)\n1. one\n> quote\n")
                                       .repeated(300);
}

// Parsed section by section, a note gives the blocks of one whole parse,
// tables and code blocks cut at a seam joined again.
void TestMarkdownBlock::sectionsParseAsTheWhole()
{
    QFETCH(QString, text);
    const std::vector<MarkdownSection> sections = MarkdownBlock::sections(text);
    // With a single section nothing would be joined, and the comparison at the end would prove
    // little.
    QVERIFY2(sections.size() > 1, "the note is cut");
    Blocks joined;
    qsizetype from = 0;
    int line = 0;
    for (const MarkdownSection& section : sections) {
        // Sections must adjoin: each starts at the offset and line where the one before ended, so
        // no text is skipped or read twice.
        QCOMPARE(section.from, from);
        QCOMPARE(section.firstLine, line);
        // Either count above 0 means that the section starts inside a table or code block opened
        // earlier.
        const bool goesOn = section.tableRow > 0 || section.codeLine > 0;
        // firstBlock is an index into the block list of the whole note. A continued block already
        // has its entry there: with 5 blocks joined, a section that goes on starts at 4, any other
        // at 5.
        QCOMPARE(section.firstBlock, int(joined.size()) - (goesOn ? 1 : 0));
        Blocks blocks = MarkdownBlock::parse(text, section);
        // Compared before takeFirst shortens the list, because section.blocks also counts the
        // piece of a continued block.
        QCOMPARE(blocks.size(), section.blocks);
        QCOMPARE(blocks.last().goesOn, section.goesOn);
        if (goesOn) {
            // This reference points into joined and may dangle once joined grows, so the merge has
            // to be finished before the blocks are appended.
            B& before = joined.last();
            const B& after = blocks.takeFirst();
            QCOMPARE(after.kind, before.kind);
            QVERIFY(before.goesOn);
            if (after.kind == B::Kind::table) {
                // firstRow is the number of rows in front of a piece: if one starts at 0 and holds
                // 200 rows, the next must start at 200.
                QCOMPARE(after.firstRow, before.firstRow + before.rows.size());
                before.rows += after.rows;
            } else {
                // A code text with n line feeds has n + 1 lines, hence the + 1. The line feed at
                // the seam is in neither piece and is put back on joining.
                QCOMPARE(after.firstRow, before.firstRow + before.text.count(u'\n') + 1);
                before.text += u'\n' + after.text;
            }
            // A block may run through more than two sections, so the flag of its newest piece
            // decides whether another must follow.
            before.goesOn = after.goesOn;
        }
        joined += blocks;
        from = section.to;
        line += int(QStringView(text).sliced(section.from, section.to - section.from).count(u'\n'));
    }
    QCOMPARE(from, text.size());
    // No block may still be open at the end of the note. firstRow only places a piece within a cut
    // block, so it is cleared before the lists are compared.
    for (B& block : joined) {
        QVERIFY(!block.goesOn);
        block.firstRow = 0;
    }
    QCOMPARE(joined, MarkdownBlock::parse(text));
}

// As this main() creates no application object, the tests must not rely on one or on an event
// loop.
QTEST_APPLESS_MAIN(TestMarkdownBlock)
#include "tst_markdownblock.moc"
