/*
 * Checks the reading and writing of delimited text. parseDelimited splits text into rows,
 * detectSeparator chooses the separator from the text and the path, and quoteField writes one
 * field. An import runs parseLimited to read a bounded table and then cellsFromTable to turn it
 * into keyed cells. Two tests tie these together: a written field must parse back to itself, and a
 * bounded reading must equal the start of the full one.
 */
#include "sheet/engine/Delimited.h"

#include <QTest>

using Rows = DelimitedTable;
Q_DECLARE_METATYPE(DelimitedTable)

class TestDelimited : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void separator_data();
    void separator();
    void quoting_data();
    void quoting();
    void limitedReading_data();
    void limitedReading();
    void importedCellsAreTrimmed();
};

void TestDelimited::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<Rows>("rows");

    const QString comma = QStringLiteral(",");
    QTest::newRow("empty text gives no row") << QString() << comma << Rows{};
    QTest::newRow("last line without a break is a row")
        << QStringLiteral("a,b\r\nc") << comma << Rows{{"a", "b"}, {"c"}};
    // A break ends a row rather than separating two, so nothing follows c. In the next case text
    // does follow the blank line, which therefore counts as a row.
    QTest::newRow("final CR LF adds no empty row")
        << QStringLiteral("a,b\r\nc\r\n") << comma << Rows{{"a", "b"}, {"c"}};
    QTest::newRow("blank line is one empty field")
        << QStringLiteral("a\n\nb") << comma << Rows{{"a"}, {""}, {"b"}};
    QTest::newRow("quoted comma, doubled quote and line break")
        << QStringLiteral("\"x, \"\"y\"\"\nz\",2") << comma << Rows{{"x, \"y\"\nz", "2"}};
    QTest::newRow("self-test line")
        << QStringLiteral("a,\"b, \"\"c\"\"\",3\r\nx,,z") << comma
        << Rows{{"a", "b, \"c\"", "3"}, {"x", "", "z"}};
    // A quote opens a quoted stretch even after ordinary characters: ab is kept, the comma in c,d
    // is content, and e joins the same field after the closing quote.
    QTest::newRow("quote mid-field keeps earlier characters")
        << QStringLiteral("ab\"c,d\"e,f") << comma << Rows{{"abc,de", "f"}};
    QTest::newRow("unclosed quote takes the rest")
        << QStringLiteral("a,\"b\nc,d") << comma << Rows{{"a", "b\nc,d"}};
    QTest::newRow("trailing separator gives an empty field") << QStringLiteral("a,") << comma << Rows{{"a", ""}};
    // A last line whose only field is empty adds no row. In the case above, the empty field counts
    // because its row already holds a.
    QTest::newRow("lone quoted empty field adds no row") << QStringLiteral("a\n\"\"") << comma << Rows{{"a"}};
    QTest::newRow("every line-break character ends a row")
        << QStringLiteral("a\vb\fc\rd\u0085e\u2028f\u2029g") << comma
        << Rows{{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}, {"g"}};
    // CR LF is one break, but a CR followed by another CR is two, which leaves an empty row
    // between them.
    QTest::newRow("CR CR is two breaks") << QStringLiteral("a\r\rb") << comma << Rows{{"a"}, {""}, {"b"}};
    QTest::newRow("tab separator keeps commas")
        << QStringLiteral("a,b\tc") << QStringLiteral("\t") << Rows{{"a,b", "c"}};
    // U+0301 combines with the quote before it, and the pair no longer acts as a quote. It stays
    // in the field, opens nothing, and the comma after it still splits.
    QTest::newRow("quote with combining mark is an ordinary character")
        << QStringLiteral("a\"\u0301b,c") << comma << Rows{{"a\"\u0301b", "c"}};
    QTest::newRow("separator with combining mark does not split")
        << QStringLiteral("a,\u0301b;c") << comma << Rows{{"a,\u0301b;c"}};
    // U+1F600 takes two UTF-16 code units in a QString, so comparing a single QChar with the
    // separator would not be enough.
    QTest::newRow("separator outside the basic plane")
        << QStringLiteral("a\U0001F600b") << QStringLiteral("\U0001F600") << Rows{{"a", "b"}};
    QTest::newRow("emoji fields pass through")
        << QStringLiteral("\U0001F468\u200D\U0001F469,x") << comma << Rows{{"\U0001F468\u200D\U0001F469", "x"}};
}

void TestDelimited::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(Rows, rows);
    QCOMPARE(parseDelimited(text, separator), rows);
}

void TestDelimited::separator_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("separator");

    // The first line has two semicolons and no comma; the four commas on the second line are
    // ignored.
    QTest::newRow("semicolons on the first line win over later commas")
        << QStringLiteral("a;b;c\nx,y,z,w,v") << QStringLiteral("f.csv") << QStringLiteral(";");
    QTest::newRow("tie between comma and semicolon goes to the comma")
        << QStringLiteral("a,b;c") << QStringLiteral("f.csv") << QStringLiteral(",");
    QTest::newRow("tie between tab and semicolon goes to the tab")
        << QStringLiteral("a\tb;c") << QStringLiteral("f.txt") << QStringLiteral("\t");
    QTest::newRow("no candidate gives the comma") << QStringLiteral("abc") << QStringLiteral("f.csv")
                                                  << QStringLiteral(",");
    // The extension is matched regardless of case and overrides the count, which would have
    // favoured the comma three to none.
    QTest::newRow("upper-case TSV forces the tab")
        << QStringLiteral("a,b,c,d") << QStringLiteral("/x/F.TSV") << QStringLiteral("\t");
    QTest::newRow("tabs counted") << QStringLiteral("a\tb\tc,d") << QStringLiteral("f.csv") << QStringLiteral("\t");
    // What the exporter writes for a one-column and a two-column sheet.
    QTest::newRow("separators inside quotes are not counted")
        << QStringLiteral("\"a;b;c\",d") << QStringLiteral("f.csv") << QStringLiteral(",");
    QTest::newRow("a quoted field alone gives the comma")
        << QStringLiteral("\"x;y\tz\"\r\n\"1;2\"") << QStringLiteral("f.csv") << QStringLiteral(",");
    // The first line runs on to e. Only the semicolon before e is outside quotes, and it wins one
    // to none.
    QTest::newRow("a quoted line break does not end the first line")
        << QStringLiteral("\"a\nb;c;d\";e\nf,g,h") << QStringLiteral("f.csv") << QStringLiteral(";");
    QTest::newRow("doubled quotes stay inside")
        << QStringLiteral("\"say \"\"x,y\"\"\";z") << QStringLiteral("f.csv") << QStringLiteral(";");
    // Beside a semicolon, decimal commas are not separators.
    QTest::newRow("decimal commas beside a semicolon")
        << QStringLiteral("1,5;2,5") << QStringLiteral("f.csv") << QStringLiteral(";");
    // The comma belongs to the number -1.234,5. If it were counted, it would tie with the single
    // semicolon, and a tie goes to the comma. The next case rests on the same reasoning.
    QTest::newRow("a grouped decimal comma beside a semicolon")
        << QStringLiteral("-1.234,5;x") << QStringLiteral("f.csv") << QStringLiteral(";");
    QTest::newRow("a word and a decimal comma")
        << QStringLiteral("Apfel;1,5") << QStringLiteral("f.csv") << QStringLiteral(";");
    // x,1,5 as a whole is not a number, so the comma after x is a separator. Even one counted
    // comma ties with the semicolon and wins.
    QTest::newRow("a comma beside a digit still counts")
        << QStringLiteral("x,1,5;y") << QStringLiteral("f.csv") << QStringLiteral(",");
    // Two commas stand against two tabs, and the comma wins that tie as well.
    QTest::newRow("commas between digits count without a semicolon")
        << QStringLiteral("1,5	2,5	3") << QStringLiteral("f.csv") << QStringLiteral(",");
    // U+2028 ends the first line, so the three semicolons behind it do not count.
    QTest::newRow("only the first line counts")
        << QStringLiteral("a,b\u2028c;d;e;f") << QStringLiteral("f.csv") << QStringLiteral(",");
}

void TestDelimited::separator()
{
    QFETCH(QString, text);
    QFETCH(QString, path);
    QFETCH(QString, separator);
    QCOMPARE(Delimited::detectSeparator(text, path), separator);
}

void TestDelimited::quoting_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("written");

    const QString comma = QStringLiteral(",");
    QTest::newRow("plain field unchanged") << QStringLiteral("abc") << comma << QStringLiteral("abc");
    QTest::newRow("comma quoted") << QStringLiteral("a,b") << comma << QStringLiteral("\"a,b\"");
    // A field holding a comma, semicolon or tab is quoted even when another separator is in use.
    // Detection skips quoted text, so such a character cannot mislead it when the output is read
    // back.
    QTest::newRow("comma under tab quoted") << QStringLiteral("a,b") << QStringLiteral("\t") << QStringLiteral("\"a,b\"");
    QTest::newRow("semicolon quoted") << QStringLiteral("x;y") << comma << QStringLiteral("\"x;y\"");
    QTest::newRow("tab quoted") << QStringLiteral("x\ty") << comma << QStringLiteral("\"x\ty\"");
    QTest::newRow("semicolon under tab quoted") << QStringLiteral("x;y") << QStringLiteral("\t")
                                                << QStringLiteral("\"x;y\"");
    QTest::newRow("quote doubled") << QStringLiteral("say \"hi\"") << comma << QStringLiteral("\"say \"\"hi\"\"\"");
    QTest::newRow("line break quoted") << QStringLiteral("a\nb") << comma << QStringLiteral("\"a\nb\"");
    // The parser ends a row at U+2028 too, so leaving it bare would split the field in two.
    QTest::newRow("line separator quoted") << QStringLiteral("a\u2028b") << comma << QStringLiteral("\"a\u2028b\"");
    // The quote and its mark form one character that the parser does not take for a quote, so
    // doubling it would add a character on reading back. The field is still wrapped.
    QTest::newRow("quote with combining mark not doubled")
        << QStringLiteral("a\"\u0301") << comma << QStringLiteral("\"a\"\u0301\"");
}

void TestDelimited::quoting()
{
    QFETCH(QString, field);
    QFETCH(QString, separator);
    QFETCH(QString, written);
    QCOMPARE(Delimited::quoteField(field, separator), written);
    // An empty field could not be added to this table, since a lone empty field parses to no row
    // at all.
    QCOMPARE(parseDelimited(written, separator), Rows{{field}});
}

void TestDelimited::limitedReading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<int>("widest");
    QTest::addColumn<bool>("cut");

    const auto lines = [](int rows, int fields) {
        QString text;
        for (int r = 0; r < rows; ++r) {
            QStringList row;
            for (int f = 0; f < fields; ++f)
                row << QStringLiteral("r%1f%2").arg(r).arg(f);
            text += row.join(u',') + QStringLiteral("\r\n");
        }
        return text;
    };
    QTest::newRow("100 rows of 26 fields fit") << lines(100, 26) << 100 << 26 << false;
    QTest::newRow("101 rows are cut") << lines(101, 3) << 100 << 3 << true;
    // The 99 short rows make the wide line row 100, the last that fits. Its field 27 is dropped,
    // so cut is set although no row is lost.
    QTest::newRow("27 fields are cut") << lines(99, 3) + QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,"
                                                                        "18,19,20,21,22,23,24,25,26,27")
                                       << 100 << 26 << true;
    // The flag reports lost content, not leftover text: an empty last field makes no row, while
    // the x in the next case makes row 101.
    QTest::newRow("a quoted empty field after row 100 adds no row") << lines(100, 1) + QStringLiteral("\"\"") << 100
                                                                    << 1 << false;
    QTest::newRow("text after row 100 is a further row") << lines(100, 1) + QStringLiteral("x") << 100 << 1 << true;
}

void TestDelimited::limitedReading()
{
    QFETCH(QString, text);
    QFETCH(int, rowCount);
    QFETCH(int, widest);
    QFETCH(bool, cut);
    const Delimited::LimitedTable table =
        Delimited::parseLimited(text, QStringLiteral(","), Delimited::kMaxImportRows, Delimited::kMaxImportFields);
    QCOMPARE(table.rows.size(), rowCount);
    qsizetype most = 0;
    for (const QStringList& row : table.rows)
        most = qMax(most, row.size());
    QCOMPARE(most, widest);
    QCOMPARE(table.cut, cut);
    QCOMPARE(Delimited::cellsFromTable(table).cut, cut);
    // What is kept equals the start of the full reading.
    const Rows full = parseDelimited(text, QStringLiteral(","));
    // The table is never longer than the full reading, so full[r] exists. Each kept row must equal
    // the first 26 fields of its counterpart.
    for (qsizetype r = 0; r < table.rows.size(); ++r)
        QCOMPARE(table.rows[r], full[r].mid(0, Delimited::kMaxImportFields));
}

void TestDelimited::importedCellsAreTrimmed()
{
    // The second field is a lone tab, which trims to nothing and gets no cell, yet C1 keeps its
    // column. The no-break space before y is trimmed too, and =1+2 stays formula text.
    const Delimited::LimitedTable table =
        Delimited::parseLimited(QStringLiteral(" x ,\t,=1+2\n\u00a0y"), QStringLiteral(","), 100, 26);
    const Delimited::ImportedCells imported = Delimited::cellsFromTable(table);
    const QMap<QString, QString> expected{{"A1", "x"}, {"C1", "=1+2"}, {"A2", "y"}};
    QCOMPARE(imported.cells, expected);
    QVERIFY(!imported.cut);
}

QTEST_GUILESS_MAIN(TestDelimited)
#include "tst_delimited.moc"
