/*
 * Checks the sorting of sheet rows by a column and the choice of a sum formula for a cell. Most
 * tests call the Sorting functions directly on small cell maps, and two go through a store to see
 * what reaches the disk. A sort that has nothing to do returns no value, and the store must then
 * leave the file alone. Helpers lay test values out from row 2 down and read them back in the same
 * order.
 */
#include "SheetStoreFixture.h"

#include "sheet/engine/Evaluator.h"
#include "sheet/engine/Sorting.h"

using Cells = QMap<QString, QString>;

namespace {

// Column B of rows 2 … 6 after sorting them.
QStringList columnB(const Cells& cells, int from = 2, int to = 6)
{
    // A cell missing from the map reads as an empty string, so the list always has one entry for
    // each row and can be compared by position.
    QStringList out;
    for (int r = from; r <= to; ++r)
        out << cells.value(QStringLiteral("B%1").arg(r));
    return out;
}

Cells band(const QStringList& values)
{
    Cells cells;
    // The value at index i goes to row i + 2, so the first lands in B2. Empty values get no map
    // entry at all, which is how an empty cell looks here.
    for (int i = 0; i < values.size(); ++i) {
        if (!values[i].isEmpty())
            cells.insert(QStringLiteral("B%1").arg(i + 2), values[i]);
        // A tag in column A shows that whole rows move.
        cells.insert(QStringLiteral("A%1").arg(i + 2), QStringLiteral("row%1").arg(i + 2));
    }
    return cells;
}

} // namespace

class TestSheetSort : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void order_data();
    void order();
    void formulaRowsKeepTheirPlace();
    void nothingToSort_data();
    void nothingToSort();
    void formatsMoveWithTheirRows();
    void notANumberDoesNotBreakTheSort();
    void storeWritesFormatsAfterASort();
    void autoSum_data();
    void autoSum();
};

void TestSheetSort::order_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("sorted");

    // As numbers 2 comes before 10, while as texts "10" would come first, so this list tells the
    // two ways of comparing apart.
    const QStringList mixed{"10", "apple", "", "2", "Banana"};
    QTest::newRow("ascending: numbers, texts without case, empty last")
        << mixed << true << QStringList{"2", "10", "apple", "Banana", ""};
    // Not the ascending result turned round: the empty cell stays at the end in both directions.
    QTest::newRow("descending: texts first, empty still last")
        << mixed << false << QStringList{"Banana", "apple", "10", "2", ""};
    QTest::newRow("case-only differences keep their order ascending")
        << QStringList{"apple", "Apple", "APPLE", "b", "a"} << true << QStringList{"a", "apple", "Apple", "APPLE", "b"};
    // Equal texts keep their first order here too. Sorting upwards and then reversing would give
    // APPLE, Apple, apple and fail.
    QTest::newRow("case-only differences keep their order descending")
        << QStringList{"apple", "Apple", "APPLE", "b", "a"} << false
        << QStringList{"b", "apple", "Apple", "APPLE", "a"};
    // TRUE comes after "sun" because it is compared by its letters, not as a number or a kind of
    // its own.
    QTest::newRow("truth values sort as texts")
        << QStringList{"TRUE", "5", "sun", "abc", "1"} << true << QStringList{"1", "5", "abc", "sun", "TRUE"};
    // The leading apostrophe makes '3 a text, so it follows 4, the largest number, and comes
    // before "x".
    QTest::newRow("quoted number is a text") << QStringList{"'3", "4", "x", "1", "2"} << true
                                             << QStringList{"1", "2", "4", "'3", "x"};
}

void TestSheetSort::order()
{
    QFETCH(QStringList, values);
    QFETCH(bool, ascending);
    QFETCH(QStringList, sorted);
    // Rows 2 to 6 are sorted with both ends included, and the empty braces mean no formats.
    const std::optional<Sorting::SortedCells> result = Sorting::sortRows(band(values), {}, 2, 6, "B", ascending);
    QVERIFY(result);
    QCOMPARE(columnB(result->cells), sorted);
    // Every row kept its own tag.
    for (int r = 2; r <= 6; ++r) {
        // The tag tells where a row came from: "row5" gives 5, so index 3 in the input. Column B
        // beside it must still hold that value, which catches a sort that moves one column alone.
        const QString tag = result->cells.value(QStringLiteral("A%1").arg(r));
        QCOMPARE(values.value(tag.mid(3).toInt() - 2), result->cells.value(QStringLiteral("B%1").arg(r)));
    }
}

void TestSheetSort::formulaRowsKeepTheirPlace()
{
    // Rows 2, 3, 5 and 6 hold 3, 1, 2 and 0 and may move; row 4 is empty in B. The movable rows
    // take 0, 1, 2, 3 around row 4. If row 4 moved as well, its empty cell would end up in B6.
    Cells cells = band({"3", "1", "", "2", "0"});
    cells.insert("Z4", "=A1*2"); // row 4 holds a formula in a far column
    const auto result = Sorting::sortRows(cells, {}, 2, 6, "B", true);
    QVERIFY(result);
    QCOMPARE(columnB(result->cells), (QStringList{"0", "1", "", "2", "3"}));
    QCOMPARE(result->cells.value("A4"), QStringLiteral("row4"));
    QCOMPARE(result->cells.value("Z4"), QStringLiteral("=A1*2"));
}

void TestSheetSort::nothingToSort_data()
{
    QTest::addColumn<Cells>("cells");
    // Formulas in column C pin rows 3 and 4, which leaves row 2 with nothing to trade places with.
    QTest::newRow("a single movable row") << Cells{{"B2", "2"}, {"C3", "=1"}, {"C4", "=1"}};
    QTest::newRow("only formula rows") << Cells{{"A2", "=1"}, {"A3", "=2"}, {"A4", "=3"}};
}

void TestSheetSort::nothingToSort()
{
    QFETCH(Cells, cells);
    QVERIFY(!Sorting::sortRows(cells, {}, 2, 4, "B", true));

    StoreFixture f;
    // The JSON is put together by hand, which works because these keys and values need no
    // escaping. A size above 1 means an entry already follows the brace, so a comma is due.
    QByteArray json = "{";
    for (auto it = cells.cbegin(); it != cells.cend(); ++it)
        json += (json.size() > 1 ? "," : "") + ("\"" + it.key() + "\":\"" + it.value() + "\"").toUtf8();
    // The file is named a.json and not after the sheet's id, so a write under the id would leave a
    // second file, which the test looks for below.
    f.write("Sheets/a.json", sheetJson("AAAAAAAA-0000-4000-8000-000000000001", "a", json + "}"));
    QFile file(f.sheetsFolder() + "/a.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    auto store = f.open();
    store->sort(2, 4, "B", true);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QVERIFY(!f.exists(store->currentID())); // no write under the sheet's own name
    QVERIFY(!store->current().formats); // untouched: no sort, no write
}

void TestSheetSort::formatsMoveWithTheirRows()
{
    CellFormat bold;
    bold.bold = true;
    const QMap<QString, CellFormat> formats{{"C2", bold}};
    // Sorting 2, 1 upwards swaps rows 2 and 3, so the format at C2 has to end at C3. No cell
    // exists in column C, so formats must move even where there is no text.
    const auto result = Sorting::sortRows(band({"2", "1"}), formats, 2, 3, "B", true);
    QVERIFY(result);
    QCOMPARE(result->formats, (QMap<QString, CellFormat>{{"C3", bold}}));
}

void TestSheetSort::notANumberDoesNotBreakTheSort()
{
    // Read as a floating-point number, "nan" compares false with everything, which breaks the
    // strict ordering C++ sorts depend on.
    const auto result = Sorting::sortRows(band({"nan", "3", "nan", "1", "2"}), {}, 2, 6, "B", true);
    QVERIFY(result);
    QStringList values = columnB(result->cells);
    // Sorted again before comparing, so the test does not fix where "nan" lands, only that no
    // value is lost or doubled.
    values.sort();
    QCOMPARE(values, (QStringList{"1", "2", "3", "nan", "nan"}));
}

void TestSheetSort::storeWritesFormatsAfterASort()
{
    StoreFixture f;
    auto store = f.open();
    // No file was written first, so this sorts the sheet a new store starts with. Row 6 lies
    // outside the range and its formula must stay put.
    store->sort(2, 5, "B", false);
    QCOMPARE(store->raw("B2"), QStringLiteral("129"));
    QCOMPARE(store->raw("A2"), QStringLiteral("Monitor arm"));
    QCOMPARE(store->raw("B6"), QStringLiteral("=SUM(B2:B5)"));
    const QJsonObject file = f.fileOf(store->currentID());
    // After a sort the file holds a "formats" object, whereas the unsorted sheet in nothingToSort
    // has no formats at all.
    QVERIFY(file.value("formats").isObject());
    QCOMPARE(file.value("cells").toObject().value("A5").toString(), QStringLiteral("Sticky notes"));
}

void TestSheetSort::autoSum_data()
{
    QTest::addColumn<Cells>("cells");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("formula");

    // The text in B1 ends the run, so the sum starts at B2. B4 counts by its result, 1 + 2 = 3,
    // and does not break the run.
    const Cells column{{"B1", "Cost"}, {"B2", "1"}, {"B3", "2"}, {"B4", "=B2+B3"}, {"B5", "4"}};
    QTest::newRow("numbers above, formula included") << column << "B6" << "=SUM(B2:B5)";
    QTest::newRow("one number above") << Cells{{"B1", "5"}} << "B2" << "=SUM(B1:B1)";
    QTest::newRow("nothing around") << Cells{} << "A5" << QString();
    QTest::newRow("numbers to the left") << Cells{{"A3", "1"}, {"B3", "2"}, {"C3", "3"}} << "D3" << "=SUM(A3:C3)";
    // With a number right above in D2, the three to the left are ignored, so the formula covers D2
    // alone.
    QTest::newRow("above wins over left") << Cells{{"A3", "1"}, {"B3", "2"}, {"C3", "3"}, {"D2", "9"}} << "D3"
                                          << "=SUM(D2:D2)";
    QTest::newRow("quoted number and truth value do not count")
        << Cells{{"C1", "'5"}, {"C2", "TRUE"}} << "C3" << QString();
    // Going up from E4, E3 counts and the division by zero in E2 stops the run, so E1 is never
    // reached.
    QTest::newRow("an error ends the run") << Cells{{"E1", "1"}, {"E2", "=1/0"}, {"E3", "2"}} << "E4"
                                           << "=SUM(E3:E3)";
    // Keys need capital letters. A2 would have a number above it, but "a2" gets no formula.
    QTest::newRow("not a cell key") << Cells{{"A1", "1"}} << "a2" << QString();
}

void TestSheetSort::autoSum()
{
    QFETCH(Cells, cells);
    QFETCH(QString, key);
    QFETCH(QString, formula);
    const Evaluator evaluator(Evaluator::Cells(cells.begin(), cells.end()));
    // No formula is turned into an empty string, so an empty expected value in a row means that
    // none may be offered.
    QCOMPARE(Sorting::autoSum(evaluator, key).value_or(QString()), formula);
}

QTEST_GUILESS_MAIN(TestSheetSort)
#include "tst_sheetsort.moc"
