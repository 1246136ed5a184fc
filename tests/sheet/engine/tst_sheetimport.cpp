/*
 * Runs delimited text through a SheetStore in both directions: importFile turns a file into a new
 * current sheet, and exportText writes the shown values of the current sheet. The import tests
 * cover separator choice, number reading, the size limits and refusals; the export tests cover
 * quoting and shape. The last tests join the two, first with fixed cells that must come back
 * unchanged, then with random ones whose shown values must. Each test opens its store on a
 * StoreFixture of its own, so no state passes between them.
 */
#include "SheetStoreFixture.h"

#include "sheet/engine/Evaluator.h"

#include <QRandomGenerator>

#include <sys/resource.h>
#include <sys/stat.h>

using Cells = QMap<QString, QString>;
using Outcome = SheetStore::ImportOutcome;

namespace {

// Each field holds r * 100 + f with both counted from 0, so a value tells where it came from: C100
// is r 99 and f 2, which gives 9902.
QByteArray rows(int count, int fields)
{
    QByteArray text;
    for (int r = 0; r < count; ++r) {
        for (int f = 0; f < fields; ++f)
            text += (f ? "," : "") + QByteArray::number(r * 100 + f);
        text += "\n";
    }
    return text;
}

// A CSV file of exactly `size` bytes: one field of x's, then a line break.
QByteArray ofSize(qint64 size)
{
    return QByteArray(size - 1, 'x') + "\n";
}

// Lists the whole grid row by row, empty cells included, so entry i belongs to row i / 26 + 1 and
// column i % 26. Callers index into the result on that basis.
QStringList shownTexts(const Cells& cells)
{
    const Evaluator evaluator(Evaluator::Cells(cells.begin(), cells.end()));
    QStringList shown;
    for (int r = 1; r <= CellKey::kRowCount; ++r) {
        for (const QString& letter : CellKey::columns()) {
            const CellValue value = evaluator.cellValue(letter + QString::number(r));
            // Numbers need formatting; the other kinds already carry what they show in text, which
            // for an error is its code.
            shown << (value.kind == CellValue::Kind::Number ? numberText(value.number) : value.text);
        }
    }
    return shown;
}

} // namespace

class TestSheetImport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void import_data();
    void import();
    void semicolonFilesShowTheirNumbers_data();
    void semicolonFilesShowTheirNumbers();
    void refusedFilesAddNothing_data();
    void refusedFilesAddNothing();
    void specialFilesAreRefusedAtOnce();
    void exportFields_data();
    void exportFields();
    void exportShape();
    void textBombOpensWithErrorsInBoundedMemory();
    void exportThenImportKeepsTheCells_data();
    void exportThenImportKeepsTheCells();
    void roundTripGivesBackShownValues_data();
    void roundTripGivesBackShownValues();
};

// someCells spot-checks contents, while cellCount is the exact total, so a stray or lost cell
// fails the row even when it is not listed.
void TestSheetImport::import_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<Cells>("someCells");
    QTest::addColumn<int>("cellCount");

    // The comma in the second line does not separate, because the semicolon is the separator for
    // the whole file: 3 cells plus 2 make 5.
    QTest::newRow("semicolons on the first line")
        << "Budget 2024.csv" << QByteArray("a;b;c\nx,y;z") << Outcome::imported
        << Cells{{"A1", "a"}, {"C1", "c"}, {"A2", "x,y"}, {"B2", "z"}} << 5;
    // Counting would pick the comma, with three on the first line. The extension overrules it,
    // whatever its letter case, and each line becomes one cell.
    QTest::newRow("TSV extension forces the tab")
        << "data.TSV" << QByteArray("a,b,c,d\ne,f") << Outcome::imported << Cells{{"A1", "a,b,c,d"}, {"A2", "e,f"}} << 2;
    QTest::newRow("101 rows are cut to 100") << "big.csv" << rows(101, 3) << Outcome::cutOff
                                             << Cells{{"C100", "9902"}} << 300;
    // The last row runs from 0 to 26. Column Z takes the 25, and the 27th field is dropped, which
    // leaves 99 cells of one-field rows and 26 of the wide one.
    QTest::newRow("27 fields are cut to 26")
        << "wide.csv" << rows(99, 1) + rows(1, 27) << Outcome::cutOff << Cells{{"Z100", "25"}} << 99 + 26;
    QTest::newRow("100 rows of 26 fields fit") << "full.csv" << rows(100, 26) << Outcome::imported
                                               << Cells{{"Z100", "9925"}} << 2600;
    // The empty field in the middle makes no cell but still takes up column B, so the formula
    // lands in C1.
    QTest::newRow("trimmed fields, empty fields, formulas")
        << "f.csv" << QByteArray(" x ,,=1+2\r\n") << Outcome::imported << Cells{{"A1", "x"}, {"C1", "=1+2"}} << 2;
    QTest::newRow("Latin-1 when not UTF-8") << "l.csv" << QByteArray("caf\xe9") << Outcome::imported
                                            << Cells{{"A1", "café"}} << 1;
    // 0x85 is a line break in Latin-1; in Windows text it is an ellipsis.
    QTest::newRow("Windows text stays on its row")
        << "w.csv" << QByteArray("Bob,Wait\x85 what \x80") << Outcome::imported
        << Cells{{"A1", "Bob"}, {"B1", QStringLiteral("Wait\u2026 what \u20ac")}} << 2;
    // A name that is all extension is a hidden name: no forced tab.
    QTest::newRow("a file named .tsv counts its separators")
        << ".tsv" << QByteArray("a\tb,c,d") << Outcome::imported << Cells{{"A1", "a\tb"}, {"C1", "d"}} << 3;
    // The largest size accepted. The line break is one of the bytes, so the cell has 1,999,999
    // characters; one byte more is refused in refusedFilesAddNothing.
    QTest::newRow("exactly 2,000,000 bytes") << "max.csv" << ofSize(2'000'000) << Outcome::imported
                                             << Cells{{"A1", QString(1'999'999, u'x')}} << 1;
    // Spreadsheets in comma-decimal locales separate with the semicolon: there
    // a comma between digits is the decimal mark and a dot groups thousands.
    QTest::newRow("semicolons: decimal commas and grouping dots")
        << "de.csv" << QByteArray("Preis;Menge\r\n1,5;2\r\n-1.234,56;1.000\r\n\"0,25\";12.345.678,9\r\n")
        << Outcome::imported
        << Cells {{"A2", "1.5"}, {"B2", "2"}, {"A3", "-1234.56"}, {"B3", "1000"}, {"A4", "0.25"}, {"B4", "12345678.9"}}
        << 8;
    QTest::newRow("semicolons: exponent, padding and signs")
        << "e.csv" << QByteArray("a;b;c\n 2,5e3 ;+0,5;-7\n") << Outcome::imported
        << Cells {{"A2", "2.5e3"}, {"B2", "+0.5"}, {"C2", "-7"}} << 6;
    // Each field of the second line misses the number pattern in its own way: no digits, a dot
    // without three digits after it, several commas, nothing before the comma, a group of two
    // digits, and a trailing currency sign.
    QTest::newRow("semicolons: what is not such a number stays as written")
        << "t.csv" << QByteArray("a;b;c;d;e;f\nx,y;1.5;1,2,3;,5;1.23,4;3,25 \xe2\x82\xac\n") << Outcome::imported
        << Cells {{"A2", "x,y"}, {"B2", "1.5"},    {"C2", "1,2,3"},
                  {"D2", ",5"},  {"E2", "1.23,4"}, {"F2", QStringLiteral("3,25 \u20ac")}}
        << 12;
    // Here the comma separates two arguments; turning it into a decimal point would change the
    // formula to ROUND(1.5).
    QTest::newRow("semicolons: formulas are left alone")
        << "f.csv" << QByteArray("x;y;=ROUND(1,5)\n") << Outcome::imported << Cells {{"C1", "=ROUND(1,5)"}} << 3;
    QTest::newRow("commas: a quoted 1,5 keeps today's reading")
        << "c.csv" << QByteArray("a,b\n\"1,5\",1.234\n") << Outcome::imported << Cells {{"A2", "1,5"}, {"B2", "1.234"}}
        << 4;
    QTest::newRow("tabs: commas and dots as written")
        << "t.tsv" << QByteArray("1,5\t1.234\n") << Outcome::imported << Cells {{"A1", "1,5"}, {"B1", "1.234"}} << 2;
    // Three empty fields are enough for a sheet with no cells, whereas a file holding just one
    // quoted empty field is refused.
    QTest::newRow("only empty fields still adds a sheet") << "e.csv" << QByteArray(",,\n") << Outcome::imported
                                                         << Cells{} << 0;
}

void TestSheetImport::import()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(Outcome, outcome);
    QFETCH(Cells, someCells);
    QFETCH(int, cellCount);

    StoreFixture f;
    f.write(fileName, bytes);
    auto store = f.open();
    // A store opened without saved sheets already has one, so the import must bring the count to 2
    // and move the current sheet away from this identifier.
    const QUuid sample = store->currentID();
    QCOMPARE(store->importFile(f.dir.filePath(fileName)), outcome);
    QCOMPARE(store->sheets().size(), 2);
    const Sheet& sheet = store->current();
    QVERIFY(sheet.id != sample);
    // The name loses its extension; a leading dot starts none.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    QCOMPARE(sheet.name, dot > 0 ? fileName.left(dot) : fileName);
    for (auto it = someCells.cbegin(); it != someCells.cend(); ++it)
        QCOMPARE(sheet.cells.value(it.key()), it.value());
    QCOMPARE(sheet.cells.size(), cellCount);
    // An import leaves these maps unset, not merely empty.
    QVERIFY(!sheet.widths && !sheet.heights && !sheet.formats);
    // The store in memory is not enough: the choice of current sheet must have reached the
    // defaults, and the cells the sheet's own file.
    QCOMPARE(f.defaults->stringValue("currentSheet"), DocumentId::text(sheet.id));
    QCOMPARE(f.fileOf(sheet.id).value("cells").toObject().size(), cellCount);
}

// Here the evaluated grid is compared, not the stored text, so a field that was stored as text
// instead of a number shows up: 2.250 must show as 2.25.
void TestSheetImport::semicolonFilesShowTheirNumbers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // What the grid shows, row by row from A1, for the cells that matter.
    QTest::addColumn<QStringList>("shown");

    // A plain count would choose the comma by 2 to 1. A comma between two digits is not counted,
    // which leaves the semicolon as the separator.
    QTest::newRow("decimal commas only") << QByteArray("1,5;2,5\n") << QStringList {"1.5", "2.5", ""};
    QTest::newRow("a word and a decimal comma") << QByteArray("Apfel;1,5\n") << QStringList {"Apfel", "1.5", ""};
    QTest::newRow("grouped thousands alone on the first line")
        << QByteArray("-1.234,5;x\n") << QStringList {"-1234.5", "x", ""};
    // With no decimal comma in the file, the dot is the decimal point, even in 0.125 and 2.250
    // with their three digits after it.
    QTest::newRow("point decimals and no decimal comma")
        << QByteArray("0.125;1.5;2.250\n") << QStringList {"0.125", "1.5", "2.25"};
    QTest::newRow("point decimals, leading zeros and an exponent")
        << QByteArray("a;b;c\n0.125;1.5;2.250\n0.001;1.234e3;1.000\n")
        << QStringList {"a", "b", "c", "0.125", "1.5", "2.25", "0.001", "1234", "1"};
    QTest::newRow("point decimals in one column")
        << QByteArray("Wert;Name\n0.500;a\n999.500;b\n1000.500;c\n")
        << QStringList {"Wert", "Name", "", "0.5", "a", "", "999.5", "b", "", "1000.5", "c"};
    // One decimal comma anywhere makes the dot a thousands mark everywhere,
    // but only in groups of three, not after a leading zero or with an
    // exponent.
    QTest::newRow("decimal commas decide for the whole file")
        << QByteArray("Preis;Menge;Summe\n1,5;2.250;0.125\n1.234e3;12.345.678,9;x\n")
        << QStringList {"Preis", "Menge", "Summe", "1.5", "2250", "0.125", "1234", "12345678.9", "x"};
    // The 1.000 in the second line becomes 1000 because of the 0,25 in the third, so the whole
    // file has to be looked at before the first number is converted.
    QTest::newRow("a decimal comma in a later row")
        << QByteArray("a;b\n1.000;x\n\"0,25\";y\n") << QStringList {"a", "b", "", "1000", "x", "", "0.25", "y"};
    QTest::newRow("semicolons with words and commas")
        << QByteArray("a;b;c\nx,y;z\n") << QStringList {"a", "b", "c", "x,y", "z", ""};
    QTest::newRow("a comma and a semicolon between words tie for the comma")
        << QByteArray("a,b;c\n") << QStringList {"a", "b;c", ""};
    // The comma after x counts and the one inside 1,5 does not, which ties with the single
    // semicolon. The tie goes to the comma, and then both commas split the line.
    QTest::newRow("a comma beside a digit still counts") << QByteArray("x,1,5;y\n") << QStringList {"x", "1", "5;y"};
}

void TestSheetImport::semicolonFilesShowTheirNumbers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, shown);
    StoreFixture f;
    f.write("in.csv", bytes);
    auto store = f.open();
    QCOMPARE(store->importFile(f.dir.filePath("in.csv")), Outcome::imported);
    // Rows of three columns, A to C.
    QStringList got;
    const QStringList all = shownTexts(store->current().cells);
    // Maps the three-column listing onto the full-width grid: entry 4 is row 1, column 1 from 0,
    // so it reads all[26 + 1], which is B2.
    for (qsizetype i = 0; i < shown.size(); ++i)
        got << all[(i / 3) * CellKey::columns().size() + i % 3];
    QCOMPARE(got, shown);
}

void TestSheetImport::refusedFilesAddNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty file") << QByteArray();
    // The length must be given, because a plain literal would end at the zero byte and lose both
    // it and the c.
    QTest::newRow("zero byte") << QByteArray("a,b\0c", 5);
    QTest::newRow("2,000,001 bytes") << ofSize(2'000'001);
    QTest::newRow("only a quoted empty field") << QByteArray("\"\"");
}

void TestSheetImport::refusedFilesAddNothing()
{
    QFETCH(QByteArray, bytes);
    StoreFixture f;
    f.write("in.csv", bytes);
    auto store = f.open();
    QCOMPARE(store->importFile(f.dir.filePath("in.csv")), Outcome::refused);
    QCOMPARE(store->sheets().size(), 1);
    // Neither opening the store nor a refused import writes a sheet file.
    QVERIFY(f.sheetFiles().isEmpty());
}

void TestSheetImport::specialFilesAreRefusedAtOnce()
{
    StoreFixture f;
    auto store = f.open();
    QCOMPARE(store->importFile(f.dir.filePath("missing.csv")), Outcome::refused);
    QCOMPARE(store->importFile(f.dir.path()), Outcome::refused);
    // This device never ends, so reading up to the end of the file would not return.
    QCOMPARE(store->importFile(QStringLiteral("/dev/zero")), Outcome::refused);
    const QString fifo = f.dir.filePath("pipe.csv");
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(store->importFile(fifo), Outcome::refused); // would block if it were opened
    QFile sparse(f.dir.filePath("huge.csv"));
    QVERIFY(sparse.open(QIODevice::WriteOnly));
    // Gives the file a size of 3 GiB without writing any data. The qint64 comes first because the
    // product, 3221225472, does not fit in an int.
    QVERIFY(sparse.resize(qint64(3) * 1024 * 1024 * 1024));
    sparse.close();
    QCOMPARE(store->importFile(sparse.fileName()), Outcome::refused);
    QCOMPARE(store->sheets().size(), 1);
}

void TestSheetImport::exportFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("field");

    const QString comma = QStringLiteral(",");
    // An export holds what a cell shows, not its formula, so errors and truth values come out as
    // their text.
    QTest::newRow("division by zero") << "=1/0" << comma << "#DIV/0!";
    QTest::newRow("truth value") << "=2>1" << comma << "TRUE";
    // The sum of these doubles is 0.30000000000000004; rounding to fifteen digits gives 0.3.
    QTest::newRow("point-one plus point-two") << "=0.1+0.2" << comma << "0.3";
    QTest::newRow("ten to the fifteenth") << "=10^15" << comma << "1e+15";
    QTest::newRow("text with a comma is quoted") << "a,b" << comma << "\"a,b\"";
    // The comma does not separate here, yet it is quoted, so that an import that has to guess the
    // separator does not take it for one.
    QTest::newRow("text with a comma under the tab") << "a,b" << "\t" << "\"a,b\"";
    QTest::newRow("text with a semicolon is quoted") << "x;y;z" << comma << "\"x;y;z\"";
    QTest::newRow("text with a tab is quoted") << "x\ty" << comma << "\"x\ty\"";
    QTest::newRow("quote doubled") << "say \"x\"" << comma << "\"say \"\"x\"\"\"";
    // The leading apostrophe marks the entry as text. It is not part of the shown value, but it
    // keeps the zeros.
    QTest::newRow("quoted number shows its text") << "'007" << comma << "007";
}

void TestSheetImport::exportFields()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(QString, field);
    StoreFixture f;
    auto store = f.open();
    // Clears away the sheet the store starts with, so A1 becomes the only filled cell and the
    // export is exactly one field.
    store->deleteCurrent();
    store->set("A1", text);
    QCOMPARE(store->exportText(separator), field + "\r\n");
}

void TestSheetImport::exportShape()
{
    StoreFixture f;
    auto store = f.open();
    store->deleteCurrent();
    QCOMPARE(store->exportText(","), QString());
    store->set("C2", "x");
    // The export is a rectangle from A1 to the last used row and column, so the empty first row
    // still gets its two commas.
    QCOMPARE(store->exportText(","), QStringLiteral(",,\r\n,,x\r\n"));
    // A currency format changes nothing in the export.
    store->set("A1", "1234.5");
    store->updateFormats({"A1"}, formatEdit(FormatCommand::currency, CellFormat()));
    QCOMPARE(store->exportText(","), QStringLiteral("1234.5,,\r\n,,x\r\n"));
}

// A1 holds a million letters and every other cell four times A1: each
// formula alone stays within the limit of one text, but together they would
// need 20 GB. The file imports, the sheet shows values and errors, and memory
// stays bounded.
void TestSheetImport::textBombOpensWithErrorsInBoundedMemory()
{
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer's own memory hides the figure this measures, and its
    // checked copies of 64 M characters take minutes: the plain build runs it.
    QSKIP("peak memory is measured in the plain build");
#endif
    // The formulas add about 55 KB to these letters, so the file stays well under the 2,000,000
    // bytes an import accepts.
    QByteArray csv = QByteArray(1'000'000, 'x');
    for (int row = 1; row <= CellKey::kRowCount; ++row) {
        // Row 1 starts at column B, since the letters already fill A1; each formula after them
        // then brings its own comma.
        for (int column = row == 1 ? 1 : 0; column < CellKey::kColumnCount; ++column)
            csv += column == 0 ? QByteArray("=$A$1&$A$1&$A$1&$A$1") : QByteArray(",=$A$1&$A$1&$A$1&$A$1");
        csv += "\n";
    }
    StoreFixture f;
    f.write("bomb.csv", csv);
    auto store = f.open();
    QCOMPARE(store->importFile(f.dir.filePath("bomb.csv")), Outcome::imported);
    QCOMPARE(store->current().cells.size(), CellKey::kSlotCount);

    // Every cell as the grid shows them, all kept at once as the grid keeps them.
    const QMap<QString, QString>& cells = store->current().cells;
    const Evaluator evaluator(Evaluator::Cells(cells.begin(), cells.end()));
    QList<CellValue> shown;
    int texts = 0;
    int errors = 0;
    for (int slot = 0; slot < CellKey::kSlotCount; ++slot) {
        shown << evaluator.cellValue(CellKey::keyOf(slot));
        // Four times the million letters of A1. At two bytes a character that is 8 MB for each
        // cell, so 2599 of them cannot all be kept under the limit below.
        texts += shown.last().kind == CellValue::Kind::Text && shown.last().text.size() == 4'000'000;
        errors += shown.last().kind == CellValue::Kind::Error && shown.last().text == u"#VALUE!";
    }
    QVERIFY(texts > 0);
    // Each cell but one must be either the full text or #VALUE!, never a shortened text. The one
    // left out is A1, whose million letters match neither count.
    QCOMPARE(texts + errors, CellKey::kSlotCount - 1);
    rusage usage = {};
    QCOMPARE(getrusage(RUSAGE_SELF, &usage), 0);
    // Linux reports this figure in kilobytes. It is the peak of the whole process, so tests that
    // ran earlier count towards it as well.
    const long peakMegabytes = usage.ru_maxrss / 1024;
    QVERIFY2(peakMegabytes < 600, qPrintable(QStringLiteral("peak resident memory %1 MB").arg(peakMegabytes)));
}

void TestSheetImport::exportThenImportKeepsTheCells_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<Cells>("cells");
    // A single column has no separators of its own, so any that the reader counted would have to
    // come from inside the quoted texts.
    const Cells oneColumn{{"A1", "x;y;z"}, {"A2", "a\tb"}, {"A3", "say \"hi\""}, {"A4", "one\ntwo"}, {"A5", "p,q"}};
    // The gaps matter as well: D3 is filled while B3 and C3 are not, and the empty fields written
    // for them must not come back as cells.
    const Cells manyColumns{{"A1", "name"},  {"B1", "x;y;z"},    {"C1", "a\tb"}, {"A2", "say \"hi\""},
                            {"B2", "1;2"},   {"C2", "line\r\nbreak"}, {"D3", ";"}, {"A3", "x\t;,"}};
    for (const QString& separator : {QStringLiteral(","), QStringLiteral("\t")}) {
        const QString name = separator == u"," ? QStringLiteral("CSV") : QStringLiteral("TSV");
        QTest::addRow("%s, one column", qPrintable(name)) << separator << oneColumn;
        QTest::addRow("%s, many columns", qPrintable(name)) << separator << manyColumns;
        QTest::addRow("%s, semicolons alone", qPrintable(name)) << separator << Cells{{"A1", "x;y;z"}};
        QTest::addRow("%s, tabs alone", qPrintable(name)) << separator << Cells{{"A1", "x\ty\tz"}};
    }
}

// The stored cells can be compared directly because none of the samples is a formula, whose value
// would come back in its place.
void TestSheetImport::exportThenImportKeepsTheCells()
{
    QFETCH(QString, separator);
    QFETCH(Cells, cells);
    StoreFixture f;
    auto store = f.open();
    store->deleteCurrent();
    for (auto it = cells.cbegin(); it != cells.cend(); ++it)
        store->set(it.key(), it.value());
    // Saved under either extension: the reader may only count.
    for (const QString& fileName : {QStringLiteral("out.csv"), QStringLiteral("out.txt")}) {
        f.write(fileName, store->exportText(separator).toUtf8());
        const QUuid exported = store->currentID();
        QCOMPARE(store->importFile(f.dir.filePath(fileName)), Outcome::imported);
        QCOMPARE(store->current().cells, cells);
        // The import has made the copy current. Going back lets the second file be exported from
        // the original sheet and not from that copy.
        store->setCurrentID(exported);
    }
}

void TestSheetImport::roundTripGivesBackShownValues_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<quint32>("seed");
    // The seeds are fixed, so a failing row builds the same cells again when it is run by its
    // name.
    for (quint32 seed = 1; seed <= 20; ++seed) {
        QTest::addRow("CSV, seed %u", seed) << QStringLiteral(",") << seed;
        QTest::addRow("TSV, seed %u", seed) << QStringLiteral("\t") << seed;
    }
}

void TestSheetImport::roundTripGivesBackShownValues()
{
    QFETCH(QString, separator);
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    // Pieces that stress quoting and line breaks; texts start with a plain
    // character so no field begins with a combining mark.
    const QStringList pieces{"a", "Z", " ", ",", ";", "\t", "\"", "\"\"", "\r\n", "\n", "\r", "\u2028", "é",
                             "e\u0301", "\"\u0301", ",\u0301", "\U0001F600", "\u00a0", "x y", "'"};
    const QStringList starts{"a", "b", "Q", "7", "x", "\u00e9", "\U0001F600", "#"};
    // These come back as their values, not as formulas. "=A1" can land in A1 itself, which makes
    // it refer to its own cell.
    const QStringList formulas{"=1/0", "=2>1", "=0.1+0.2", "=10^15", "=-2.5", "=\"a,b\"&\"\"\"\"", "=1e300*10",
                               "=A1"};
    Cells cells;
    // From 1 to 60 draws. Two may hit the same key, and then the later text replaces the earlier
    // one, so the sheet can hold fewer cells.
    const int count = 1 + random.bounded(60);
    for (int i = 0; i < count; ++i) {
        const QString key = CellKey::columns()[random.bounded(26)] + QString::number(1 + random.bounded(100));
        QString text;
        switch (random.bounded(4)) {
        // A value from -1000 up to 1000 with 1 to 17 significant digits. That can exceed the
        // fifteen an export writes, which is one reason why shown values are compared.
        case 0: text = QString::number(random.generateDouble() * 2000 - 1000, 'g', 1 + random.bounded(17)); break;
        case 1: text = formulas[random.bounded(formulas.size())]; break;
        default:
            text = starts[random.bounded(starts.size())];
            for (int n = random.bounded(8); n > 0; --n)
                text += pieces[random.bounded(pieces.size())];
            // Ending on a plain character as well keeps the spaces and line breaks in the middle
            // of the text, away from the trimming at its ends.
            text += starts[random.bounded(starts.size())];
        }
        cells.insert(key, text);
    }

    // Stored as typing would store them, in one file rather than one write
    // per cell.
    Sheet sheet;
    sheet.id = QUuid::createUuid();
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        const QString typed = trimCellText(it.value());
        if (!typed.isEmpty())
            sheet.cells.insert(it.key(), typed);
    }
    StoreFixture f;
    // The file has to be in place before the store opens, since the store takes up its sheets
    // then. None of the sizes is set, so encode has no non-finite number to refuse.
    f.write("Sheets/" + SheetFile::fileName(sheet.id), *SheetFile::encode(sheet));
    auto store = f.open();
    const Cells original = store->current().cells;
    // Makes sure that loading changed nothing; otherwise a later difference could not be put down
    // to the export or the import.
    QCOMPARE(original, sheet.cells);
    const QString text = store->exportText(separator);
    // The .tsv extension forces the tab, while the .csv import still has to find the comma by
    // counting.
    const QString fileName = separator == u"," ? QStringLiteral("round.csv") : QStringLiteral("round.tsv");
    f.write(fileName, text.toUtf8());
    QCOMPARE(store->importFile(f.dir.filePath(fileName)), Outcome::imported);
    // Every cell shows what it showed, as the export writes it: numbers to
    // fifteen digits, error codes as their text.
    const QStringList before = shownTexts(original);
    // Stored texts may differ by now: "=2>1" has come back as TRUE. What the grid shows must still
    // be the same.
    const QStringList after = shownTexts(store->current().cells);
    for (qsizetype i = 0; i < before.size(); ++i) {
        // Turns the position back into a cell name for the message: entry 27 is column B of row 2.
        const QString key = CellKey::columns()[i % 26] + QString::number(i / 26 + 1);
        QVERIFY2(before[i] == after[i], qPrintable(key + ": " + original.value(key) + " -> " + after[i]));
    }
}

QTEST_GUILESS_MAIN(TestSheetImport)
#include "tst_sheetimport.moc"
