/*
 * Checks how a cell's value and format become display text, text fitted to a width, alignment,
 * ink, a visible excerpt and an accessible label. Most tests are tables: a _data slot adds columns
 * and rows, and the slot of the same name runs once per row, fetching the columns by name. The
 * functions under test take plain values, and the one that needs text widths is handed a measuring
 * function, so no widget or font is involved.
 */
#include "sheet/view/CellDisplay.h"
#include "sheet/view/SheetPalette.h"

#include <QTest>

// Lets both types be stored in test data columns, which addColumn and QFETCH handle through Qt's
// meta type system.
Q_DECLARE_METATYPE(CellValue)
Q_DECLARE_METATYPE(CellFormat)

namespace {

// An argument left out or given as {} leaves that setting unset, so fmt() is a cell with no format
// and fmt({}, {}, "r") sets the alignment alone.
CellFormat fmt(std::optional<QString> number = std::nullopt, std::optional<int> decimals = std::nullopt,
               std::optional<QString> align = std::nullopt)
{
    CellFormat f;
    f.number = number;
    f.decimals = decimals;
    f.align = align;
    return f;
}

} // namespace

class TestCellDisplay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // displayText is called without a locale, so the commas, decimal points and dollar signs
    // expected below depend on this default.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void displayText_data()
    {
        QTest::addColumn<CellValue>("value");
        QTest::addColumn<CellFormat>("format");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain number with grouping") << CellValue::ofNumber(1234.5) << fmt() << "1,234.5";
        // Without set decimals a number is rounded to four places but not padded: 0.66666… gives
        // 0.6667, while 1234.5 above keeps its single decimal.
        QTest::newRow("two thirds to four places") << CellValue::ofNumber(2.0 / 3) << fmt() << "0.6667";
        // 0.256 is 25.6 percent, which rounds to 26 because a percent without set decimals shows
        // none.
        QTest::newRow("percent without decimals") << CellValue::ofNumber(0.256) << fmt("percent") << "26%";
        // Currency without set decimals pads to two places; an explicit count replaces that, as
        // the next row shows.
        QTest::newRow("currency without decimals set") << CellValue::ofNumber(12) << fmt("currency") << "$12.00";
        QTest::newRow("currency with one decimal") << CellValue::ofNumber(12) << fmt("currency", 1) << "$12.0";
        QTest::newRow("fixed decimals") << CellValue::ofNumber(1.5) << fmt(std::nullopt, 3) << "1.500";
        QTest::newRow("an unknown number style is a plain number") << CellValue::ofNumber(0.5) << fmt("odd")
                                                                   << "0.5";
        QTest::newRow("text as it is") << CellValue::ofText("abc") << fmt("currency") << "abc";
        QTest::newRow("error code") << CellValue::ofError("#DIV/0!") << fmt() << "#DIV/0!";
        QTest::newRow("empty") << CellValue::empty() << fmt() << "";
    }
    void displayText()
    {
        QFETCH(CellValue, value);
        QFETCH(CellFormat, format);
        QFETCH(QString, text);
        QCOMPARE(CellDisplay::displayText(value, format), text);
    }

    // Widths in characters (every character one unit wide): a number too
    // wide never loses its sign or leading digits.
    void fittedText_data()
    {
        QTest::addColumn<CellValue>("value");
        QTest::addColumn<CellFormat>("format");
        QTest::addColumn<double>("width");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QLocale de(QLocale::German, QLocale::Germany);
        const CellValue wide = CellValue::ofNumber(-1234567.891);
        const CellValue million = CellValue::ofNumber(1250000);
        const CellValue big = CellValue::ofNumber(123456789);
        const CellValue power = CellValue::ofNumber(1099511627776.0);
        // The text is exactly 14 characters long, so a width equal to the text still counts as
        // fitting.
        QTest::newRow("fits whole") << wide << fmt() << 14.0 << us << "-1,234,567.891";
        // Two decimals would need 13 characters; one decimal needs 12 and fits.
        QTest::newRow("one decimal less") << wide << fmt() << 12.0 << us << "-1,234,567.9";
        // Even with no decimals, -1,234,568 takes 10 characters, one too many, so the 9 characters
        // of -1.23E+06 are used.
        QTest::newRow("scientific when no decimals fit") << wide << fmt() << 9.0 << us << "-1.23E+06";
        QTest::newRow("hashes when nothing fits") << wide << fmt() << 3.0 << us << "###";
        // A width of zero still gives one hash, so a number that cannot be shown is not mistaken
        // for an empty cell.
        QTest::newRow("hashes fill a narrow frame") << wide << fmt() << 0.0 << us << "#";
        QTest::newRow("whole number in scientific form") << big << fmt() << 8.0 << us << "1.23E+08";
        // The mantissa 1.0995… rounds to 1.10 and the trailing zero is dropped, so only 7 of the 9
        // characters are used.
        QTest::newRow("2^40 rounds its mantissa") << power << fmt() << 9.0 << us << "1.1E+12";
        // Set decimals are given up too when space runs out: 1,234,567.50 needs 12 characters and
        // one decimal 11, so the number is rounded to a whole one of 9.
        QTest::newRow("fixed decimals give way")
            << CellValue::ofNumber(1234567.5) << fmt(std::nullopt, 2) << 10.0 << us << "1,234,568";
        QTest::newRow("fixed decimals then scientific") << big << fmt(std::nullopt, 2) << 7.0 << us << "1.2E+08";
        // $1,250,000.00 needs 13 characters, while the whole amount needs exactly 10.
        QTest::newRow("currency drops its cents") << million << fmt("currency") << 10.0 << us << "$1,250,000";
        // The whole amount needs 10 characters and only 8 are free; currency goes straight to
        // hashes, one for each free character.
        QTest::newRow("currency is never scientific") << million << fmt("currency") << 8.0 << us << "########";
        QTest::newRow("negative currency keeps its sign")
            << CellValue::ofNumber(-1250000) << fmt("currency") << 11.0 << us << "-$1,250,000";
        // The value is 1,234.56%, 9 characters long; dropping one decimal gives 8.
        QTest::newRow("percent drops decimals")
            << CellValue::ofNumber(12.3456) << fmt("percent", 2) << 8.0 << us << "1,234.6%";
        QTest::newRow("percent is never scientific")
            << CellValue::ofNumber(12345.6) << fmt("percent") << 5.0 << us << "#####";
        // The locale passed in sets the separators, not the default set in initTestCase.
        QTest::newRow("German fewer decimals") << wide << fmt() << 10.0 << de << "-1.234.568";
        QTest::newRow("German scientific") << power << fmt() << 8.0 << de << "1,1E+12";
        // -5 needs two characters; a lone 5 or a lone minus would mislead, so a hash takes its
        // place.
        QTest::newRow("a short negative too narrow") << CellValue::ofNumber(-5) << fmt() << 1.0 << us << "#";
        // Text and errors come back whole however narrow the width; hashes are for numbers alone.
        QTest::newRow("text keeps its cut") << CellValue::ofText("a long text") << fmt() << 3.0 << us << "a long text";
        QTest::newRow("an error keeps its cut") << CellValue::ofError("#DIV/0!") << fmt() << 3.0 << us << "#DIV/0!";
    }
    void fittedText()
    {
        QFETCH(CellValue, value);
        QFETCH(CellFormat, format);
        QFETCH(double, width);
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        // Stands in for font metrics: one unit per character makes each width in the table a
        // character count.
        const auto characters = [](const QString& t) { return double(t.size()); };
        QCOMPARE(CellDisplay::fittedText(value, format, width, characters, locale), text);
    }

    void alignment_data()
    {
        QTest::addColumn<CellValue>("value");
        QTest::addColumn<CellFormat>("format");
        QTest::addColumn<int>("horizontal");
        QTest::newRow("numbers sit right") << CellValue::ofNumber(1) << fmt() << int(Qt::AlignRight);
        QTest::newRow("text sits left") << CellValue::ofText("abc") << fmt() << int(Qt::AlignLeft);
        QTest::newRow("errors sit left") << CellValue::ofError("#REF!") << fmt() << int(Qt::AlignLeft);
        QTest::newRow("text aligned right") << CellValue::ofText("abc") << fmt({}, {}, "r") << int(Qt::AlignRight);
        QTest::newRow("centred") << CellValue::ofNumber(1) << fmt({}, {}, "c") << int(Qt::AlignHCenter);
        QTest::newRow("number aligned left") << CellValue::ofNumber(1) << fmt({}, {}, "l") << int(Qt::AlignLeft);
        // An unrecognised alignment code falls back to the side the value's type would take, left
        // for text and right for numbers.
        QTest::newRow("unknown alignment leaves text left") << CellValue::ofText("abc") << fmt({}, {}, "x")
                                                            << int(Qt::AlignLeft);
        QTest::newRow("unknown alignment leaves numbers right") << CellValue::ofNumber(1) << fmt({}, {}, "x")
                                                                << int(Qt::AlignRight);
    }
    void alignment()
    {
        QFETCH(CellValue, value);
        QFETCH(CellFormat, format);
        QFETCH(int, horizontal);
        // The result carries horizontal and vertical flags together, so the mask picks out the
        // horizontal part and the vertical centring is checked on its own.
        const Qt::Alignment a = CellDisplay::alignment(value, format);
        QCOMPARE(int(a & Qt::AlignHorizontal_Mask), horizontal);
        QVERIFY(a & Qt::AlignVCenter);
    }

    void errorsAreRedWhateverTheFormat()
    {
        CellFormat f;
        // A set colour makes a number use the palette, but an error with the same format keeps the
        // error ink.
        f.color = 4;
        QCOMPARE(CellDisplay::ink(CellValue::ofError("#NUM!"), f), CellDisplay::Ink::error);
        QCOMPARE(CellDisplay::ink(CellValue::ofNumber(1), f), CellDisplay::Ink::palette);
        QCOMPARE(CellDisplay::ink(CellValue::ofNumber(1), CellFormat()), CellDisplay::Ink::primary);
    }

    void paletteWraps_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::newRow("first") << 0 << "Red";
        QTest::newRow("seven wraps to Orange") << 7 << "Orange";
        // In C++ the remainder of a negative number is negative, so a plain % would index before
        // the first colour; -1 has to come round to Purple.
        QTest::newRow("a negative index from a hand-edited file") << -1 << "Purple";
    }
    void paletteWraps()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QCOMPARE(paletteColor(index).name, name);
    }

    // A cell lays out only what can show; what shows stays the same.
    void visiblePart_data()
    {
        const qsizetype per = CellDisplay::kShownCharactersPerLine;
        // The END marker shows which end of the two million characters was kept.
        const QString huge = QString(2'000'000, u'x') + QStringLiteral("END");
        // The emoji takes two UTF-16 units, placed so that a cut after per units would fall
        // between them.
        const QString emoji = QString(per - 1, u'a') + QStringLiteral("\U0001F600") + QString(per, u'b');
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("align");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short text whole") << "hello\nworld" << int(Qt::AlignLeft) << 3 << "hello\nworld";
        QTest::newRow("one line keeps the first line") << "hello\nworld" << int(Qt::AlignLeft) << 1 << "hello";
        QTest::newRow("left: the start") << huge << int(Qt::AlignLeft) << 1 << QString(per, u'x');
        QTest::newRow("right: the end") << huge << int(Qt::AlignRight) << 1 << QString(per - 3, u'x') + "END";
        // The text is three times the limit, so the middle part starts at per and is exactly the
        // run of b.
        QTest::newRow("centre: the middle") << QString(per, u'a') + QString(per, u'b') + QString(per, u'c')
                                           << int(Qt::AlignHCenter) << 1 << QString(per, u'b');
        // With several lines the budget is 8 × per, taken from the start even though the cell is
        // aligned right.
        QTest::newRow("several lines: the start") << huge << int(Qt::AlignRight) << 8 << QString(8 * per, u'x');
        // The cut moves back one unit and gives per - 1 characters rather than half an emoji.
        QTest::newRow("a cut never halves a character")
            << emoji << int(Qt::AlignLeft) << 1 << QString(per - 1, u'a');
    }

    void visiblePart()
    {
        QFETCH(QString, text);
        QFETCH(int, align);
        QFETCH(int, lines);
        QFETCH(QString, shown);
        // The vertical flag is added because real alignments carry one, and it must not disturb
        // the choice of side.
        QCOMPARE(CellDisplay::visiblePart(text, Qt::Alignment(align) | Qt::AlignVCenter, lines), shown);
    }

    void accessibleLabel()
    {
        // An empty cell is announced with a word, so a screen reader says more than the bare
        // reference.
        QCOMPARE(CellDisplay::accessibleLabel("D4", ""), QString("D4, empty"));
        QCOMPARE(CellDisplay::accessibleLabel("B6", "206.25"), QString("B6, 206.25"));
    }
};

// No test here needs a GUI application object, so this main creates only a core one.
QTEST_GUILESS_MAIN(TestCellDisplay)
#include "tst_celldisplay.moc"
