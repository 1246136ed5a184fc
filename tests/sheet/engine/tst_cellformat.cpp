/*
 * Checks how format commands change a map from cell key to CellFormat. formatEdit turns a command,
 * a reference format and a palette number into an edit, and applyFormatEdit returns the map that
 * results from applying it to a list of keys. The data table tries one command on A1 per row; the
 * later tests cover several keys at once and clearing.
 */
#include "sheet/engine/CellFormatCommands.h"

#include <QTest>

using Formats = QMap<QString, CellFormat>;
Q_DECLARE_METATYPE(CellFormat)
Q_DECLARE_METATYPE(FormatCommand)

namespace {

CellFormat bold()
{
    CellFormat f;
    f.bold = true;
    return f;
}

// An argument left out stays unset, which differs from a stored value: with({}, {}, 0) holds zero
// decimals, with({}) holds nothing.
CellFormat with(std::optional<QString> align, std::optional<QString> number = {}, std::optional<int> decimals = {})
{
    CellFormat f;
    f.align = std::move(align);
    f.number = std::move(number);
    f.decimals = decimals;
    return f;
}

} // namespace

class TestCellFormat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void commands_data();
    void commands();
    void referenceDecidesForTheWholeSelection();
    void clearingRemovesEntries();
};

void TestCellFormat::commands_data()
{
    QTest::addColumn<FormatCommand>("command");
    QTest::addColumn<CellFormat>("reference");
    QTest::addColumn<CellFormat>("cell");
    QTest::addColumn<int>("palette");
    QTest::addColumn<CellFormat>("result");

    const CellFormat none;
    CellFormat percent = with({}, QStringLiteral("percent"));
    CellFormat currency = with({}, QStringLiteral("currency"));

    QTest::newRow("bold from a plain reference") << FormatCommand::bold << none << none << 0 << bold();
    QTest::newRow("bold from a bold reference") << FormatCommand::bold << bold() << bold() << 0 << none;
    QTest::newRow("centre replaces right") << FormatCommand::alignCentre << none << with("r") << 0 << with("c");
    // The reference is centred, so the command removes alignment. The cell loses its r although it
    // was not centred itself.
    QTest::newRow("centre again removes it") << FormatCommand::alignCentre << with("c") << with("r") << 0
                                             << with({});
    QTest::newRow("percent replaces currency") << FormatCommand::percent << currency << currency << 0 << percent;
    // With no decimals stored, counting starts from what the number format implies. The expected
    // results put that at 2 for plain and currency (2 to 1, 2 to 3) and at 0 for percent (0 to 1,
    // and 0 stays 0).
    QTest::newRow("fewer decimals, plain") << FormatCommand::fewerDecimals << none << none << 0
                                           << with({}, {}, 1);
    QTest::newRow("fewer decimals, currency")
        << FormatCommand::fewerDecimals << currency << currency << 0 << with({}, QStringLiteral("currency"), 1);
    QTest::newRow("fewer decimals, percent")
        << FormatCommand::fewerDecimals << percent << percent << 0 << with({}, QStringLiteral("percent"), 0);
    QTest::newRow("more decimals, plain") << FormatCommand::moreDecimals << none << none << 0 << with({}, {}, 3);
    QTest::newRow("more decimals, percent")
        << FormatCommand::moreDecimals << percent << percent << 0 << with({}, QStringLiteral("percent"), 1);
    // The cell is plain, so the 8 can only come from the reference.
    QTest::newRow("more decimals stops at 8") << FormatCommand::moreDecimals << with({}, {}, 8) << none << 0
                                              << with({}, {}, 8);
    // A result without decimals would equal the default and lose its entry, so the 0 has to be
    // stored explicitly.
    QTest::newRow("fewer decimals stays at 0 and is stored")
        << FormatCommand::fewerDecimals << with({}, {}, 0) << none << 0 << with({}, {}, 0);
    // Adding one to the largest int is undefined behaviour, so the limit must be applied before
    // the step is taken.
    QTest::newRow("hand-edited extreme decimals do not overflow")
        << FormatCommand::moreDecimals << with({}, {}, std::numeric_limits<int>::max()) << none << 0
        << with({}, {}, 8);
    CellFormat filled;
    filled.fill = 2;
    QTest::newRow("fill colour") << FormatCommand::fillColour << none << none << 2 << filled;
    QTest::newRow("no fill") << FormatCommand::noFill << filled << filled << 0 << none;
    CellFormat coloured;
    coloured.color = 5;
    QTest::newRow("text colour") << FormatCommand::textColour << none << none << 5 << coloured;
    QTest::newRow("automatic text colour") << FormatCommand::automaticTextColour << none << coloured << 0 << none;
    CellFormat struck;
    struck.strike = true;
    struck.border = true;
    CellFormat onlyBorder;
    onlyBorder.border = true;
    // The border keeps the format from being default, so the entry for A1 stays in the map.
    QTest::newRow("strikethrough leaves the border") << FormatCommand::strikethrough << struck << struck << 0
                                                     << onlyBorder;
}

void TestCellFormat::commands()
{
    QFETCH(FormatCommand, command);
    QFETCH(CellFormat, reference);
    QFETCH(CellFormat, cell);
    QFETCH(int, palette);
    QFETCH(CellFormat, result);
    // An unformatted cell is passed as a missing entry, the same shape the result is expected to
    // have.
    const Formats before = cell.isDefault() ? Formats() : Formats{{"A1", cell}};
    const Formats after = applyFormatEdit(before, {"A1"}, formatEdit(command, reference, palette));
    // QMap::value returns a default CellFormat for a missing key, so this alone cannot tell a
    // removed entry from a stored default; the next check does.
    QCOMPARE(after.value("A1") == result, true);
    // An entry equal to the default is never kept.
    QCOMPARE(after.contains("A1"), !result.isDefault());
}

// A1 is bold and B1 is not, so toggling cell by cell would leave them different. A1 is listed
// twice to show that a repeated key is not toggled back.
void TestCellFormat::referenceDecidesForTheWholeSelection()
{
    const Formats mixed{{"A1", bold()}};
    const QStringList keys{"A1", "B1", "A1"};
    QCOMPARE(applyFormatEdit(mixed, keys, formatEdit(FormatCommand::bold, bold())), Formats());
    QCOMPARE(applyFormatEdit(mixed, keys, formatEdit(FormatCommand::bold, CellFormat())),
             (Formats{{"A1", bold()}, {"B1", bold()}}));
}

void TestCellFormat::clearingRemovesEntries()
{
    const Formats formats{{"A1", bold()}, {"B2", with("l")}};
    // C3 has no entry, and clearing it must not create one; B2 is not among the keys and keeps its
    // alignment.
    QCOMPARE(applyFormatEdit(formats, {"A1", "C3"}, clearFormatEdit()), (Formats{{"B2", with("l")}}));
}

QTEST_GUILESS_MAIN(TestCellFormat)
#include "tst_cellformat.moc"
