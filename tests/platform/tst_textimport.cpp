/*
 * Checks how TextImport turns bytes and files into text. Two decoders, decode and
 * decodeMostlyUtf8, are run over UTF-8, marked UTF-16 and Windows-1252 input, and both must give
 * no value for bytes that hold a zero character. The Windows-1252 table is then tested byte by
 * byte, and read is tested on real files for its size cap and for the reason it gives when it
 * refuses.
 */
#include "platform/TextImport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Needed for the refusal column in read_data, and for QTEST to fetch it again.
Q_DECLARE_METATYPE(TextImport::Refusal)

class TestTextImport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decoded");
        QTest::addColumn<QString>("text");

        QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9") << true << QStringLiteral("café");
        QTest::newRow("invalid UTF-8 reads as Windows-1252") << QByteArray("caf\xe9") << true << QStringLiteral("café");
        // 0xC0 0xAF is the slash, 0x2F, spelled in two bytes instead of one. UTF-8 forbids that,
        // so the bytes must come out as two letters and never as a slash.
        QTest::newRow("overlong UTF-8 reads as Windows-1252")
            << QByteArray("\xc0\xaf") << true << QStringLiteral("\u00c0\u00af");
        // The literal is split before the a, a hex digit that would otherwise join the escape.
        QTest::newRow("byte-order mark dropped") << QByteArray("\xef\xbb\xbf" "a,b") << true << QStringLiteral("a,b");
        QTest::newRow("zero byte is not text") << QByteArray("a,b\0c", 5) << false << QString();
        // A spreadsheet's "Unicode Text": tab-separated UTF-16 with a mark.
        QTest::newRow("UTF-16 little-endian with a mark") << QByteArray("\xff\xfe"
                                                                        "N\0\t\0\xe9\0\n\0",
                                                                        10)
                                                          << true << QStringLiteral("N\té\n");
        // The explicit length of 8 keeps the zero bytes in: the mark, then 0x004E, 0x0009 and
        // 0x65E5, high byte first.
        QTest::newRow("UTF-16 big-endian with a mark")
            << QByteArray("\xfe\xff\0N\0\t\x65\xe5", 8) << true << QStringLiteral("N\t日");
        // The zero bytes that are halves of a UTF-16 unit are fine; here a whole unit is zero,
        // after the letter a.
        QTest::newRow("UTF-16 holding a zero is not text") << QByteArray("\xff\xfe"
                                                                         "a\0\0\0",
                                                                         6)
                                                           << false << QString();
        // With no mark to announce UTF-16, the zero bytes count as zeros in the text and refuse
        // it.
        QTest::newRow("UTF-16 without a mark is not text") << QByteArray("N\0a\0", 4) << false << QString();
        // The mark says UTF-8: a stray byte is read alone, the mark never shown.
        QTest::newRow("a mark and a stray Latin-1 byte")
            << QByteArray("\xef\xbb\xbfName,Caf\xe9,na\xc3\xafve") << true << QStringLiteral("Name,Café,naïve");
        // Empty text is a success with a value, distinct from the empty optional of a refusal.
        QTest::newRow("empty bytes decode to empty text") << QByteArray() << true << QString();
        // 0x85 is a line break in Latin-1: Windows text must not gain rows.
        QTest::newRow("Windows punctuation stays on its line")
            << QByteArray("Bob,Wait\x85 what \x80") << true << QStringLiteral("Bob,Wait\u2026 what \u20ac");
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decoded);
        QFETCH(QString, text);
        const std::optional<QString> result = TextImport::decode(bytes);
        // Compared first, because reading the value of an empty optional below would be undefined.
        QCOMPARE(result.has_value(), decoded);
        if (decoded)
            QCOMPARE(*result, text);
    }

    // Another program's version of a UTF-8 document: only the stray bytes
    // read otherwise.
    void decodeMostlyUtf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decoded");
        QTest::addColumn<QString>("text");

        QTest::newRow("one Latin-1 line keeps the UTF-8 around it")
            << QByteArray("# Caf\xc3\xa9 / na\xc3\xafve \xe2\x98\x95 \xe6\x97\xa5\n" "caf\xe9\n") << true
            << QStringLiteral("# Café / naïve ☕ 日\ncafé\n");
        // 0x85 and 0x80 may only continue a UTF-8 sequence. The letter before them is already
        // complete, so each is read alone, as an ellipsis and a euro sign.
        QTest::newRow("Windows punctuation between UTF-8 letters")
            << QByteArray("\xc3\xa9\x85\x80\xc3\xa9") << true << QStringLiteral("é\u2026\u20acé");
        // 0xE2 0x98 begins a three-byte sequence that never ends, so both bytes are kept and read
        // singly instead of being dropped.
        QTest::newRow("a cut sequence at the end") << QByteArray("\xc3\xa9\xe2\x98") << true
                                                    << QStringLiteral("é\u00e2\u02dc");
        // 0xED 0xA0 0x80 would spell the surrogate U+D800, which UTF-8 does not allow, so it
        // becomes three characters; the valid pair at the end is still read as one.
        QTest::newRow("surrogate and overlong forms byte by byte")
            << QByteArray("\xed\xa0\x80\xc0\xafx\xc3\xa9") << true
            << QStringLiteral("\u00ed\u00a0\u20ac\u00c0\u00afxé");
        QTest::newRow("byte-order mark dropped") << QByteArray("\xef\xbb\xbf" "a\xe9") << true << QStringLiteral("aé");
        QTest::newRow("UTF-16 little-endian with a mark")
            << QByteArray("\xff\xfe" "C\0a\0f\0\xe9\0\n\0", 12) << true << QStringLiteral("Café\n");
        QTest::newRow("UTF-16 big-endian with a mark")
            << QByteArray("\xfe\xff\0C\0a\x65\xe5", 8) << true << QStringLiteral("Ca日");
        // Stray bytes are tolerated here but a zero byte is not, just as in decode.
        QTest::newRow("zero byte is not text") << QByteArray("ab\0c\xe9", 5) << false << QString();
        QTest::newRow("UTF-16 holding a zero is not text")
            << QByteArray("\xff\xfe" "a\0\0\0", 6) << false << QString();
    }
    void decodeMostlyUtf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decoded);
        QFETCH(QString, text);
        const std::optional<QString> result = TextImport::decodeMostlyUtf8(bytes);
        QCOMPARE(result.has_value(), decoded);
        if (decoded)
            QCOMPARE(*result, text);
    }

    // Every byte from 0x80 to 0x9F, and the Latin-1 range around it.
    void windows1252_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("codePoint");
        // Indexed by the byte less 0x80, so 0x85 finds entry 5, U+2026. The five bytes
        // Windows-1252 leaves unassigned, 0x81, 0x8D, 0x8F, 0x90 and 0x9D, keep their own number
        // as code point.
        const int high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                              0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                              0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
        for (int b = 0; b < 32; ++b)
            QTest::addRow("0x%X", 0x80 + b) << 0x80 + b << high[b];
        // Outside 0x80 to 0x9F the code point equals the byte, so one number serves as input and
        // expected value.
        for (int b : {0x01, 0x41, 0x7F, 0xA0, 0xE9, 0xFF})
            QTest::addRow("0x%X as in Latin-1", b) << b << b;
    }
    void windows1252()
    {
        QFETCH(int, byte);
        QFETCH(int, codePoint);
        const QString text = TextImport::fromWindows1252(QByteArray(1, char(byte)));
        // One byte must give exactly one UTF-16 unit; this also makes the access to the first
        // character below valid.
        QCOMPARE(text.size(), 1);
        QCOMPARE(int(text.at(0).unicode()), codePoint);
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<bool>("read");
        QTest::addColumn<TextImport::Refusal>("refusal");
        // The cap is inclusive: 3 bytes pass a cap of 3. For rows that succeed the refusal is only
        // a filler and is not compared.
        QTest::newRow("text within the cap") << QByteArray("abc") << qint64(3) << true << TextImport::Refusal::missing;
        QTest::newRow("one byte over the cap") << QByteArray("abcd") << qint64(3) << false
                                               << TextImport::Refusal::tooLarge;
        QTest::newRow("a zero byte is not text") << QByteArray("a\0b", 3) << qint64(10) << false
                                                 << TextImport::Refusal::notText;
        QTest::newRow("an empty file is empty text") << QByteArray() << qint64(10) << true
                                                     << TextImport::Refusal::missing;
    }
    void read()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, cap);
        QFETCH(bool, read);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("in.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the buffered bytes, so read sees the complete file.
        file.close();
        const TextImport::Result result = TextImport::read(file.fileName(), cap);
        QCOMPARE(bool(result), read);
        if (!read)
            QTEST(result.refusal, "refusal");
    }

    void refusesWhatIsNoRegularFile()
    {
        // This device never reaches an end, so it has to be refused for its kind.
        QCOMPARE(TextImport::read(QStringLiteral("/dev/zero"), 100).refusal, TextImport::Refusal::notRegular);
        QTemporaryDir dir;
        const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("pipe.txt")));
        // Opening a pipe for reading normally waits for a writer, and none ever comes here, so an
        // ordinary blocking open would hang the test instead of failing it.
        QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
        QCOMPARE(TextImport::read(QString::fromLocal8Bit(fifo), 100).refusal, TextImport::Refusal::notRegular);
        QCOMPARE(TextImport::read(dir.filePath(QStringLiteral("missing.txt")), 100).refusal,
                 TextImport::Refusal::missing);
    }
};

QTEST_GUILESS_MAIN(TestTextImport)
#include "tst_textimport.moc"
