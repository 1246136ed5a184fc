/*
 * Checks two things about a note: the title it shows, worked out from its name and text, and the
 * note that raw file bytes turn into. Both tests are tables. A slot ending in _data declares the
 * columns and fills the rows, then Qt Test runs the slot of the same name once per row, and QFETCH
 * picks the values up by column name. Column names and types must therefore agree between the two
 * slots, or the fetch fails at run time. The bytes are handed over in memory, so no file is
 * touched here.
 */
#include "notes/Note.h"
#include "notes/NoteImport.h"

#include <QTest>

// Test columns travel as QVariant, so std::optional<QString> must be a declared metatype before
// addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestNote : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void title_data();
    void title();
    void importBytes_data();
    void importBytes();
};

void TestNote::title_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<QString>("title");

    const std::optional<QString> none;
    QTest::newRow("heading of two words") << QStringLiteral("# Two words\nbody") << none << QStringLiteral("Two words");
    QTest::newRow("done item") << QStringLiteral("- [x] Word") << none << QStringLiteral("Word");
    QTest::newRow("upper-case done asterisk item") << QStringLiteral("* [X] Word") << none << QStringLiteral("Word");
    QTest::newRow("quote") << QStringLiteral("> Word") << none << QStringLiteral("Word");
    QTest::newRow("open item keeps its box text trimmed away")
        << QStringLiteral("- [ ] Task") << none << QStringLiteral("Task");
    // The no-break space U+00A0 counts as blank like the space and tab, so no line has words and
    // the fallback title appears.
    QTest::newRow("blank lines only") << QStringLiteral("\n \t\n\u00A0") << none << QStringLiteral("Untitled");
    QTest::newRow("only a number sign") << QStringLiteral("# ") << none << QStringLiteral("Untitled");
    QTest::newRow("first non-blank line after other line breaks")
        << QStringLiteral(" \r\n\u2028\u3000\rSecond\nThird") << none << QStringLiteral("Second");
    QTest::newRow("name wins") << QStringLiteral("# Heading") << std::optional<QString>("Named")
                               << QStringLiteral("Named");
    QTest::newRow("empty name is ignored") << QStringLiteral("# Heading") << std::optional<QString>("")
                                           << QStringLiteral("Heading");
    // A name is returned with its outer spaces, whereas a title taken from the text is trimmed.
    QTest::newRow("name is shown as stored") << QString() << std::optional<QString>(" spaced ")
                                             << QStringLiteral(" spaced ");
    // The bound covers the heading mark too: 2 units of "# " and 498 letters make 500.
    QTest::newRow("a megabyte-long first line gives its first 500 units")
        << (QStringLiteral("# ") + QString(1'000'000, u'a')) << none << QString(498, u'a');
    QTest::newRow("a long line of blanks before the words is skipped")
        << (QString(1'000, u' ') + QStringLiteral("\nTitle")) << none << QStringLiteral("Title");
    QTest::newRow("thousands of blank lines before the words")
        << (QStringLiteral("\n \t\r").repeated(1'000) + QStringLiteral("\u3000Title\nnext")) << none
        << QStringLiteral("Title");
    // Leading blanks don't use up the bound: 1,000 spaces are more than 500 units, yet the word
    // after them is still found.
    QTest::newRow("blanks longer than the bound before the words on their line")
        << (QString(1'000, u' ') + QStringLiteral("Title  ")) << none << QStringLiteral("Title");
    // The pair would fill units 500 and 501. Cutting at 500 would leave half a character, so the
    // title stops at 499.
    QTest::newRow("a surrogate pair across the bound is left whole out")
        << (QString(499, u'a') + QStringLiteral("\U0001F600 b")) << none << QString(499, u'a');
    // Here 498 letters and the pair's 2 units come to exactly 500, so nothing is cut.
    QTest::newRow("a pair ending at the bound stays")
        << (QString(498, u'a') + QStringLiteral("\U0001F600\nb")) << none
        << (QString(498, u'a') + QStringLiteral("\U0001F600"));
    // Marks go at the two ends of the line; the dash, brackets and "#c" between them belong to the
    // title.
    QTest::newRow("inner marks stay") << QStringLiteral("## a - [b] #c ##") << none << QStringLiteral("a - [b] #c");
}

void TestNote::title()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, name);
    QFETCH(QString, title);
    // The extra parentheses keep the commas inside the braces from being read as separators of
    // macro arguments.
    QCOMPARE((Note{QStringLiteral("ID"), text, name}.title()), title);
}

void TestNote::importBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("refusal");

    // Must stay below zero, since importBytes() takes a refusal of 0 or more as a row that expects
    // failure.
    const int none = -1;
    QTest::newRow("UTF-8 markdown") << QByteArray("# caf\xc3\xa9") << "Shopping List.md" << QStringLiteral("# café")
                                    << "Shopping List" << none;
    QTest::newRow("only the last extension goes")
        << QByteArray("x") << "notes.tar.md" << QStringLiteral("x") << "notes.tar" << none;
    QTest::newRow("name without extension") << QByteArray("x") << "README" << QStringLiteral("x") << "README" << none;
    QTest::newRow("hidden file keeps its name") << QByteArray("x") << ".md" << QStringLiteral("x") << ".md" << none;
    // A lone E9 is not valid UTF-8, so the bytes are read as Windows-1252, where 85 is the
    // ellipsis and 80 the euro sign. Plain Latin-1 would give control characters for those two.
    QTest::newRow("Windows text decodes as Windows-1252")
        << QByteArray("caf\xe9 \x85 \x80") << "w.txt" << QStringLiteral("café … €") << "w" << none;
    QTest::newRow("curly quotes from Windows")
        << QByteArray("\x93quoted\x94") << "q.txt" << QStringLiteral("\u201Cquoted\u201D") << "q" << none;
    QTest::newRow("byte-order mark is dropped")
        << QByteArray("\xef\xbb\xbfhi") << "b.md" << QStringLiteral("hi") << "b" << none;
    QTest::newRow("empty file is an empty note") << QByteArray() << "e.md" << QString() << "e" << none;
    QTest::newRow("exactly two million bytes")
        << QByteArray(2'000'000, 'a') << "big.md" << QString(2'000'000, u'a') << "big" << none;
    // The limit is inclusive: 2,000,000 bytes load and 2,000,001 do not.
    QTest::newRow("one byte more is refused") << QByteArray(2'000'001, 'a') << "big.md" << QString() << QString()
                                              << int(NoteImportRefusal::tooLarge);
    // The length 3 is needed: without it QByteArray would stop at the zero byte and hold just "a",
    // which imports.
    QTest::newRow("zero byte is refused") << QByteArray("a\0b", 3) << "z.md" << QString() << QString()
                                          << int(NoteImportRefusal::notText);
}

void TestNote::importBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileName);
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(int, refusal);

    const NoteImportResult result = importNoteBytes(bytes, fileName);
    if (refusal >= 0) {
        QVERIFY(!result);
        QCOMPARE(int(result.refusal), refusal);
        // A refused row ends here, before the note is looked into; its empty text and name are
        // fillers.
        return;
    }
    QVERIFY(result);
    QCOMPARE(result.note->text, text);
    QCOMPARE(result.note->name, name);
}

QTEST_APPLESS_MAIN(TestNote)
#include "tst_note.moc"
