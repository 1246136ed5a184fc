/*
 * Fixes the exact JSON that SheetFile writes for a Sheet and the range of JSON it accepts back.
 * Encoding is compared byte for byte, decoding is probed with good and bad texts, and a round trip
 * joins the two. Failure on either side is an empty optional, which most comparisons turn into
 * false, an empty byte array or -1. Everything happens in memory, and each test builds its own
 * data, so their order does not matter.
 */
#include "sheet/engine/Sheet.h"

#include <QTest>

#include <limits>

class TestSheetFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writesKeysInFixedOrder();
    void leavesOutAbsentMaps();
    void reading_data();
    void reading();
    void roundTrip();
    void nonFiniteSizeIsNotWritten();
    void legacyList_data();
    void legacyList();
};

namespace {
// Upper case, as the encoder writes it. QUuid prints lower case by itself, so feeding in toLower()
// of this text shows that the letter case comes from the encoder.
const QString kId = QStringLiteral("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9");
}

void TestSheetFile::writesKeysInFixedOrder()
{
    Sheet sheet;
    sheet.id = QUuid::fromString(kId.toLower());
    sheet.name = QStringLiteral("Q\"1\"\n");
    // B1 is listed first, yet the map sorts its keys, so the expected text has A1 before B1.
    sheet.cells = {{"B1", "=A1*2"}, {"A1", "4"}};
    sheet.widths = QMap<QString, double>{{"A", 80}};
    sheet.heights = QMap<QString, double>{{"3", 24.5}};
    CellFormat f;
    f.bold = true;
    f.align = QStringLiteral("c");
    // Zero decimals is a set value and must be written. The number and fill fields stay unset and
    // leave no key at all, while the five flags are written even when false.
    f.decimals = 0;
    f.color = 3;
    sheet.formats = QMap<QString, CellFormat>{{"A1", f}};
    const QByteArray expected =
        "{\"id\":\"" + kId.toUtf8()
        + "\",\"name\":\"Q\\\"1\\\"\\n\",\"cells\":{\"A1\":\"4\",\"B1\":\"=A1*2\"},\"widths\":{\"A\":80},"
          "\"heights\":{\"3\":24.5},\"formats\":{\"A1\":{\"bold\":true,\"italic\":false,\"underline\":false,"
          "\"strike\":false,\"border\":false,\"align\":\"c\",\"decimals\":0,\"color\":3}}}";
    QCOMPARE(SheetFile::encode(sheet).value_or(QByteArray()), expected);
}

void TestSheetFile::leavesOutAbsentMaps()
{
    Sheet sheet;
    sheet.id = QUuid::fromString(kId);
    sheet.name = QStringLiteral("S");
    QCOMPARE(SheetFile::encode(sheet).value_or(QByteArray()),
             QByteArray("{\"id\":\"" + kId.toUtf8() + "\",\"name\":\"S\",\"cells\":{}}"));
    // A map that is present but empty is written as {}, while the unset heights still leaves no
    // key: absent and empty are two states the text keeps apart.
    sheet.formats.emplace();
    sheet.widths.emplace();
    QCOMPARE(SheetFile::encode(sheet).value_or(QByteArray()),
             QByteArray("{\"id\":\"" + kId.toUtf8() + "\",\"name\":\"S\",\"cells\":{},\"widths\":{},\"formats\":{}}"));
}

void TestSheetFile::reading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");

    const QByteArray id = kId.toUtf8();
    // Left without its closing brace so that rows can append more keys; on its own it is the
    // truncated row.
    const QByteArray head = "{\"id\":\"" + id + "\",\"name\":\"S\",\"cells\":{\"A1\":\"x\"}";
    // A format must have all five flags, so rows that test some other format fault include them;
    // otherwise the missing flag could be the reason for the refusal.
    const QByteArray bools = "\"bold\":true,\"italic\":false,\"underline\":false,\"strike\":false,\"border\":false";
    QTest::newRow("minimal sheet") << head + "}" << true;
    QTest::newRow("keys in any order, unknown keys ignored")
        << "{\"extra\":[1],\"cells\":{},\"name\":\"S\",\"id\":\"" + id + "\"}" << true;
    QTest::newRow("lower-case identifier") << "{\"id\":\"" + kId.toLower().toUtf8() + "\",\"name\":\"\",\"cells\":{}}"
                                           << true;
    QTest::newRow("null maps read as absent")
        << head + ",\"widths\":null,\"heights\":null,\"formats\":null}" << true;
    QTest::newRow("full format") << head + ",\"formats\":{\"A1\":{" + bools
                                        + ",\"align\":\"r\",\"number\":\"percent\",\"decimals\":2,\"fill\":1,"
                                          "\"color\":0}}}"
                                 << true;
    QTest::newRow("format lacking strike")
        << head + ",\"formats\":{\"A1\":{\"bold\":true,\"italic\":false,\"underline\":false,\"border\":false}}}"
        << false;
    QTest::newRow("missing name") << "{\"id\":\"" + id + "\",\"cells\":{}}" << false;
    QTest::newRow("missing cells") << "{\"id\":\"" + id + "\",\"name\":\"S\"}" << false;
    QTest::newRow("identifier not a UUID") << QByteArray("{\"id\":\"abc\",\"name\":\"S\",\"cells\":{}}") << false;
    // QUuid::fromString takes braces, so the decoder has to refuse this form itself.
    QTest::newRow("identifier in braces") << "{\"id\":\"{" + id + "}\",\"name\":\"S\",\"cells\":{}}" << false;
    QTest::newRow("cell that is not text") << "{\"id\":\"" + id + "\",\"name\":\"S\",\"cells\":{\"A1\":4}}" << false;
    QTest::newRow("width that is text") << head + ",\"widths\":{\"A\":\"80\"}}" << false;
    QTest::newRow("width beyond the double range") << head + ",\"widths\":{\"A\":1e999}}" << false;
    QTest::newRow("fractional decimals") << head + ",\"formats\":{\"A1\":{" + bools + ",\"decimals\":2.5}}}" << false;
    // A whole number, unlike the 2.5 above, but 1e12 is past the 2147483647 that a 32-bit int can
    // hold.
    QTest::newRow("huge fill") << head + ",\"formats\":{\"A1\":{" + bools + ",\"fill\":1e12}}}" << false;
    QTest::newRow("align that is a number") << head + ",\"formats\":{\"A1\":{" + bools + ",\"align\":1}}}" << false;
    QTest::newRow("array instead of object") << QByteArray("[]") << false;
    QTest::newRow("truncated") << head << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestSheetFile::reading()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    QCOMPARE(SheetFile::decode(json).has_value(), readable);
}

void TestSheetFile::roundTrip()
{
    Sheet sheet;
    sheet.id = QUuid::createUuid();
    sheet.name = QStringLiteral("Ünïcode \U0001F600 \u0001 \\ /");
    // A key that names no cell survives too: neither direction drops it.
    sheet.cells = {{"A1", "tab\there"}, {"Z100", "=\"q\"&A1"}, {"weird key", "kept"}};
    sheet.heights = QMap<QString, double>{{"1", 16}, {"101", 0.1}};
    CellFormat f;
    f.number = QStringLiteral("currency");
    f.fill = -3;
    sheet.formats = QMap<QString, CellFormat>{{"A1", f}, {"B2", CellFormat()}};
    const std::optional<QByteArray> bytes = SheetFile::encode(sheet);
    QVERIFY(bytes);
    const std::optional<Sheet> back = SheetFile::decode(*bytes);
    QVERIFY(back);
    QCOMPARE(*back == sheet, true);
}

void TestSheetFile::nonFiniteSizeIsNotWritten()
{
    Sheet sheet;
    sheet.id = QUuid::createUuid();
    sheet.widths = QMap<QString, double>{{"A", std::numeric_limits<double>::infinity()}};
    // JSON has no way to write infinity or NaN, so one such width makes the whole encode fail.
    QVERIFY(!SheetFile::encode(sheet));
    sheet.widths = QMap<QString, double>{{"A", std::numeric_limits<double>::quiet_NaN()}};
    QVERIFY(!SheetFile::encode(sheet));
}

void TestSheetFile::legacyList_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("count");
    const QByteArray one = "{\"id\":\"" + kId.toUtf8() + "\",\"name\":\"S\",\"cells\":{}}";
    QTest::newRow("two sheets") << "[" + one + "," + one + "]" << 2;
    QTest::newRow("empty array") << QByteArray("[]") << 0;
    QTest::newRow("one bad element spoils the file") << "[" + one + ",{}]" << -1;
    QTest::newRow("object instead of array") << one << -1;
}

void TestSheetFile::legacyList()
{
    QFETCH(QByteArray, json);
    QFETCH(int, count);
    const std::optional<QList<Sheet>> sheets = SheetFile::decodeList(json);
    // -1 stands for no list at all, which keeps a refused text apart from an empty array with its
    // 0 sheets.
    QCOMPARE(sheets ? int(sheets->size()) : -1, count);
}

QTEST_GUILESS_MAIN(TestSheetFile)
#include "tst_sheetfile.moc"
