/*
 * Checks the plain-text Markdown editing behind the formatting buttons: finding a line's marker,
 * toggling line prefixes, clearing formatting, inserting blocks and wrapping a selection. The
 * editing functions take a text and a selection and give a new text with its new selection, so the
 * data rows state both, counted in UTF-16 units. Rows for wrapping look their button up by label
 * and go through the same entry point for each button. A last sweep applies every button to every
 * selection of a few small texts and checks that the new selection stays inside the new text.
 */
#include "notes/FormattingButton.h"
#include "notes/InlineWrap.h"
#include "notes/LineFormatting.h"

#include <QTest>

using Selection = std::optional<TextRange>;
// addColumn and QFETCH carry values through Qt's meta-type system, so both column types are
// declared to it. An empty Selection means that no selection is known, and the rows expect it to
// act as a caret at the end.
Q_DECLARE_METATYPE(Selection)
Q_DECLARE_METATYPE(TextEdit)

namespace QTest {
template<>
char* toString(const TextEdit& e)
{
    QString text = e.text;
    text.replace(u'\n', QStringLiteral("\\n"));
    // Qt Test frees the returned string with delete[], so it has to be a qstrdup copy. The
    // temporary byte array dies at the end of this statement.
    return qstrdup(QStringLiteral("\"%1\" (%2, %3)")
                       .arg(text)
                       .arg(e.selection.location)
                       .arg(e.selection.length)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

namespace {
// A length of 0 is a caret. Nothing is checked against a text, which lets rows build stale ranges
// such as at(4, 9) for a text of 5 units.
Selection at(qsizetype location, qsizetype length = 0)
{
    return TextRange{location, length};
}
// The range of the first occurrence of part in text.
Selection over(const QString& text, const QString& part)
{
    return TextRange{text.indexOf(part), part.size()};
}
const FormattingButton& button(const QString& label)
{
    for (const FormattingButton& b : formattingButtons()) {
        if (b.label == label)
            return b;
    }
    // qFatal ends the process, so no return follows, and a label missing from the table stops the
    // whole run, not just one row.
    qFatal("no button %s", qPrintable(label));
}
} // namespace

// A slot named x_data is not a test itself. Qt Test calls it before x, and x then runs once for
// each of its rows, so the names of a pair must match.
class TestLineFormatting : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void marker_data();
    void marker();
    void prefix_data();
    void prefix();
    void clear_data();
    void clear();
    void block_data();
    void block();
    void wrap_data();
    void wrap();
    void buttonTable();
    void everyButtonKeepsSelectionInside();
};

void TestLineFormatting::marker_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("marker");
    QTest::newRow("six number signs") << QStringLiteral("###### x") << QStringLiteral("###### ");
    QTest::newRow("seven number signs are none") << QStringLiteral("####### x") << QString();
    QTest::newRow("check item") << QStringLiteral("- [X] x") << QStringLiteral("- [X] ");
    // Only the hyphen form takes the box into the marker, whereas MarkdownBlock::parse also reads
    // "* [ ] eggs" as a check item.
    QTest::newRow("asterisk check is only a bullet") << QStringLiteral("* [ ] x") << QStringLiteral("* ");
    QTest::newRow("number") << QStringLiteral("10. x") << QStringLiteral("10. ");
    QTest::newRow("Devanagari digits") << QStringLiteral("\u0967\u0968. x") << QStringLiteral("\u0967\u0968. ");
    QTest::newRow("quote") << QStringLiteral("> x") << QStringLiteral("> ");
    QTest::newRow("indented line has none") << QStringLiteral(" - x") << QString();
}

void TestLineFormatting::marker()
{
    QFETCH(QString, line);
    QFETCH(QString, marker);
    // A line without a marker matches the null QString of its row, because Qt compares null and
    // empty strings as equal.
    QCOMPARE(lineMarker(line).toString(), marker);
}

// prefixLines works line by line: the same marker comes off, another one is replaced, a missing
// one is added. Any number counts as the same marker as "1. ". The new selection covers the
// touched lines without the last one's line feed.
void TestLineFormatting::prefix_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Selection>("selection");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<TextEdit>("expected");

    QTest::newRow("empty text, no selection") << QString() << Selection() << QStringLiteral("- ")
                                              << TextEdit{"- ", {0, 2}};
    QTest::newRow("numbers three plain lines") << QStringLiteral("a\nb\nc") << at(0, 5) << QStringLiteral("1. ")
                                               << TextEdit{"1. a\n2. b\n3. c", {0, 14}};
    QTest::newRow("removes three numbers") << QStringLiteral("1. a\n7. b\n3. c") << at(0, 14) << QStringLiteral("1. ")
                                           << TextEdit{"a\nb\nc", {0, 5}};
    // Each line is toggled by itself, but its number follows its place in the selection: the first
    // line loses its marker and the second still gets 2.
    QTest::newRow("numbered then plain line") << QStringLiteral("1. a\nb") << at(0, 6) << QStringLiteral("1. ")
                                              << TextEdit{"a\n2. b", {0, 6}};
    QTest::newRow("same heading comes off") << QStringLiteral("# T") << at(1) << QStringLiteral("# ")
                                            << TextEdit{"T", {0, 1}};
    QTest::newRow("other heading is replaced") << QStringLiteral("### T") << at(0) << QStringLiteral("# ")
                                               << TextEdit{"# T", {0, 3}};
    QTest::newRow("middle of one line to the middle of the next")
        << QStringLiteral("ab\ncd\nef") << at(1, 3) << QStringLiteral("> ") << TextEdit{"> ab\n> cd\nef", {0, 9}};
    // The range ends at 3, the start of "cd", without taking in a unit of it. A caret at the start
    // of a line does touch that line, as the next row shows.
    QTest::newRow("selection ending after a line break leaves the next line")
        << QStringLiteral("ab\ncd") << at(0, 3) << QStringLiteral("- ") << TextEdit{"- ab\ncd", {0, 4}};
    QTest::newRow("caret after the final line feed touches the empty line")
        << QStringLiteral("ab\n") << at(3) << QStringLiteral("- ") << TextEdit{"ab\n- ", {3, 2}};
    QTest::newRow("stale selection is the caret at the end")
        << QStringLiteral("ab\ncd") << at(4, 9) << QStringLiteral("- ") << TextEdit{"ab\n- cd", {3, 4}};
    // The line starts with "- ", yet its marker is the longer "- [ ] ", so it is replaced and not
    // toggled off. Comparing only the start would give "[ ] x".
    QTest::newRow("bullet on a check item gives a plain bullet")
        << QStringLiteral("- [ ] x") << at(0) << QStringLiteral("- ") << TextEdit{"- x", {0, 3}};
    QTest::newRow("check on a ticked item gives an open one")
        << QStringLiteral("- [x] x") << at(0) << QStringLiteral("- [ ] ") << TextEdit{"- [ ] x", {0, 7}};
    QTest::newRow("seven number signs get a heading in front")
        << QStringLiteral("####### word") << at(0) << QStringLiteral("# ") << TextEdit{"# ####### word", {0, 14}};
    QTest::newRow("emoji line keeps UTF-16 lengths")
        << QStringLiteral("\U0001F600\u0301 x\ny") << at(0, 2) << QStringLiteral("- ")
        << TextEdit{"- \U0001F600\u0301 x\ny", {0, 7}};
    // The carriage return counts as part of its line, so "- a\r" makes 4 selected units.
    QTest::newRow("carriage return stays at the end of its line")
        << QStringLiteral("a\r\nb") << at(0) << QStringLiteral("- ") << TextEdit{"- a\r\nb", {0, 4}};
}

void TestLineFormatting::prefix()
{
    QFETCH(QString, text);
    QFETCH(Selection, selection);
    QFETCH(QString, prefix);
    QFETCH(TextEdit, expected);
    QCOMPARE(prefixLines(text, selection, prefix), expected);
}

// Clearing drops the line marker and the inline markers of the touched lines, then selects those
// lines as they now read.
void TestLineFormatting::clear_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Selection>("selection");
    QTest::addColumn<TextEdit>("expected");

    QTest::newRow("check item with every inline marker")
        << QStringLiteral("- [x] **bold** ~~gone~~ <u>under</u> `code` *it*") << at(0)
        << TextEdit{"bold gone under code it", {0, 23}};
    QTest::newRow("asterisk check keeps its box")
        << QStringLiteral("* [ ] item") << at(0) << TextEdit{"[ ] item", {0, 8}};
    QTest::newRow("links, underscores and inner hashes stay")
        << QStringLiteral("## [a](b) _c_ #d - e") << at(0) << TextEdit{"[a](b) _c_ #d - e", {0, 17}};
    QTest::newRow("two lines selected")
        << QStringLiteral("> a\n1. **b**\nc") << at(1, 5) << TextEdit{"a\nb\nc", {0, 3}};
}

void TestLineFormatting::clear()
{
    QFETCH(QString, text);
    QFETCH(Selection, selection);
    QFETCH(TextEdit, expected);
    QCOMPARE(clearFormatting(text, selection), expected);
}

// insertBlock puts the block on lines of its own after the line where the selection ends, and
// leaves a caret right behind the block's line break.
void TestLineFormatting::block_data()
{
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Selection>("selection");
    QTest::addColumn<TextEdit>("expected");

    QTest::newRow("last line without final line feed")
        << QStringLiteral("---") << QStringLiteral("a\nb") << at(3) << TextEdit{"a\nb\n---\n", {8, 0}};
    QTest::newRow("between two lines") << QStringLiteral("---") << QStringLiteral("a\nb") << at(1)
                                       << TextEdit{"a\n---\nb", {6, 0}};
    QTest::newRow("empty text") << QStringLiteral("---") << QString() << Selection() << TextEdit{"---\n", {4, 0}};
    QTest::newRow("after the final line feed") << QStringLiteral("---") << QStringLiteral("a\n") << Selection()
                                               << TextEdit{"a\n---\n", {6, 0}};
    // New line breaks follow those of the note: 3 + 3 units for the two lines and 5 for the
    // divider put the caret at 11.
    QTest::newRow("CR LF note, at its end")
        << QStringLiteral("---") << QStringLiteral("a\r\nb") << at(4) << TextEdit{"a\r\nb\r\n---\r\n", {11, 0}};
    QTest::newRow("CR LF note, between two lines")
        << QStringLiteral("---") << QStringLiteral("a\r\nb\r\n") << at(1) << TextEdit{"a\r\n---\r\nb\r\n", {8, 0}};
    QTest::newRow("table after a selection of two lines")
        << QStringLiteral("| Column 1 | Column 2 |\n| --- | --- |\n|  |  |") << QStringLiteral("a\nb\nc") << at(0, 3)
        << TextEdit{"a\nb\n| Column 1 | Column 2 |\n| --- | --- |\n|  |  |\nc", {50, 0}};
}

void TestLineFormatting::block()
{
    QFETCH(QString, block);
    QFETCH(QString, text);
    QFETCH(Selection, selection);
    QFETCH(TextEdit, expected);
    QCOMPARE(insertBlock(block, text, selection), expected);
}

void TestLineFormatting::wrap_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Selection>("selection");
    QTest::addColumn<TextEdit>("expected");

    const QString word = QStringLiteral("a word here");
    QTest::newRow("caret after Hello") << "Bold" << QStringLiteral("Hello") << at(5)
                                       << TextEdit{"Hello**bold text**", {7, 9}};
    QTest::newRow("no selection known") << "Bold" << QStringLiteral("ab") << Selection()
                                        << TextEdit{"ab**bold text**", {4, 9}};
    QTest::newRow("wraps a word") << "Bold" << word << over(word, "word") << TextEdit{"a **word** here", {4, 4}};
    // Only the selected text is searched for markers, not what surrounds it, so a second press
    // adds a second pair.
    QTest::newRow("wraps twice") << "Bold" << QStringLiteral("a **word** here") << at(4, 4)
                                 << TextEdit{"a ****word**** here", {6, 4}};
    QTest::newRow("unwraps a selection with its markers")
        << "Bold" << QStringLiteral("a **word** here") << at(2, 8) << TextEdit{"a word here", {2, 4}};
    QTest::newRow("italic takes one asterisk of each side")
        << "Italic" << QStringLiteral("**word**") << at(0, 8) << TextEdit{"*word*", {0, 6}};
    // The text both starts and ends with the bold marker, but with the same two units. Unwrapping
    // needs at least 4.
    QTest::newRow("markers alone are too short to unwrap")
        << "Bold" << QStringLiteral("**") << at(0, 2) << TextEdit{"******", {2, 2}};
    QTest::newRow("code block on an empty text")
        << "Code block" << QString() << Selection() << TextEdit{"```\ncode\n```", {4, 4}};
    // Fences must stand on lines of their own, so a line feed is added on each side: 5 + 1 + 4
    // puts the selection at 10.
    QTest::newRow("code block mid-line starts and ends its own lines")
        << "Code block" << QStringLiteral("Hello world") << at(5)
        << TextEdit{"Hello\n```\ncode\n```\n world", {10, 4}};
    QTest::newRow("code block over a whole line adds no line feeds")
        << "Code block" << QStringLiteral("a\nb\nc") << at(2, 1) << TextEdit{"a\n```\nb\n```\nc", {6, 1}};
    QTest::newRow("link") << "Link" << QStringLiteral("site") << at(0, 4) << TextEdit{"[site](https://)", {1, 4}};
    QTest::newRow("underline placeholder")
        << "Underline" << QStringLiteral("x") << at(1) << TextEdit{"x<u>underlined text</u>", {4, 15}};
    QTest::newRow("strikethrough placeholder")
        << "Strikethrough" << QString() << at(0) << TextEdit{"~~crossed out~~", {2, 11}};
    QTest::newRow("inline code") << "Inline code" << QStringLiteral("x") << at(0, 1) << TextEdit{"`x`", {1, 1}};
    QTest::newRow("line starting with a combining mark")
        << "Bold" << QStringLiteral("\u0301ab") << at(0, 1) << TextEdit{"**\u0301**ab", {2, 1}};
    QTest::newRow("caret after an Arabic number sign")
        << "Italic" << QStringLiteral("\u0600") << at(1) << TextEdit{"\u0600*italic text*", {2, 11}};
    QTest::newRow("emoji selected by UTF-16 units")
        << "Bold" << QStringLiteral("\U0001F468\u200D\U0001F469 x") << at(0, 5)
        << TextEdit{"**\U0001F468\u200D\U0001F469** x", {2, 5}};
    // Location 2 is the low half of the pair. The start moves back to 1, so the markers do not
    // split the character and 2 units end up selected.
    QTest::newRow("selection splitting a surrogate pair takes the whole character")
        << "Bold" << QStringLiteral("a\U0001F600b") << at(2, 1) << TextEdit{"a**\U0001F600**b", {3, 2}};
    // The range ends at 6, past the 2 units of the text. It is not clipped to "b" but gives way to
    // a caret at the end.
    QTest::newRow("stale selection wraps at the end")
        << "Bold" << QStringLiteral("ab") << at(1, 5) << TextEdit{"ab**bold text**", {4, 9}};
}

void TestLineFormatting::wrap()
{
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(Selection, selection);
    QFETCH(TextEdit, expected);
    QCOMPARE(applyFormattingButton(button(label), text, selection), expected);
}

void TestLineFormatting::buttonTable()
{
    const QList<FormattingButton>& buttons = formattingButtons();
    QCOMPARE(buttons.size(), 18);
    QStringList labels;
    QList<int> groups;
    for (const FormattingButton& b : buttons) {
        labels << b.label;
        groups << b.group;
        // Exactly one of symbol and text must be set: the check fails when both are and when
        // neither is.
        QVERIFY2(b.symbol.isEmpty() != b.text.isEmpty(), qPrintable(b.label));
    }
    QCOMPARE(labels, QStringList({"Bold", "Italic", "Underline", "Strikethrough", "Heading 1", "Heading 2",
                                  "Heading 3", "Bulleted list", "Numbered list", "Checklist", "Quote", "Link",
                                  "Insert image", "Insert divider line", "Clear formatting", "Inline code",
                                  "Code block", "Table"}));
    QCOMPARE(groups, QList<int>({1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4}));
    QCOMPARE(button("Heading 2").text, QStringLiteral("H2"));
    QCOMPARE(button("Checklist").marker, QStringLiteral("- [ ] "));
    // The parentheses around TextEdit keep the preprocessor from splitting the macro argument at
    // the commas in the braces. The caret is at 2 + 24 + 1 = 27, behind the picture line.
    QCOMPARE(applyFormattingButton(button("Insert image"), "a", at(0)),
             (TextEdit{"a\n![description](https://)\n", {27, 0}}));
}

// Tries every start and end, also inside a surrogate pair or between a carriage return and its
// line feed. The longest text has 16 units, which gives 153 ranges for each button. Only the
// bounds of the new selection are checked, not the text.
void TestLineFormatting::everyButtonKeepsSelectionInside()
{
    const QString texts[] = {QString(), QStringLiteral("\n"), QStringLiteral("# a\n\U0001F600\n- [x] b\r\n"),
                             QStringLiteral("```\n")};
    for (const QString& text : texts) {
        for (qsizetype start = 0; start <= text.size(); ++start) {
            for (qsizetype end = start; end <= text.size(); ++end) {
                for (const FormattingButton& b : formattingButtons()) {
                    const TextEdit e = applyFormattingButton(b, text, at(start, end - start));
                    QVERIFY(e.selection.location >= 0 && e.selection.length >= 0);
                    QVERIFY(e.selection.end() <= e.text.size());
                }
            }
        }
    }
}

// Gives a main() without an application object. The moc output is included after it because the
// Q_OBJECT class is defined in this source file, not in a header.
QTEST_APPLESS_MAIN(TestLineFormatting)
#include "tst_lineformatting.moc"
