/*
 * Checks ScaledPicture::decode against pictures built in memory: PNG samples are compared pixel by
 * pixel with Qt's own decode and smooth scaling, while cut, altered or oversized files must give a
 * named outcome. A slot ending in _data fills a table, and QTest then runs the slot of the same
 * name once for each row, with QFETCH picking up the columns by name and type. PNG bytes come from
 * PngSamples and PngHeader, the other formats from encoded(), and jpegOfSize rewrites the size a
 * JPEG claims. The tests share nothing but the memory cap, so their order does not matter.
 */
#include "platform/PngSamples.h"

#include "platform/ScaledPicture.h"
#include "support/PngHeader.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTest>

using ScaledPicture::Outcome;

// Lets an Outcome travel through a QTest column, which stores its values as meta types. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(ScaledPicture::Outcome)

namespace {

// At four bytes a pixel, 8,192 by 8,192 pixels fill this cap exactly; the rows about size limits
// are chosen around it.
constexpr int kCapMegabytes = 256;

// The largest difference of any channel, premultiplied, and where.
struct Difference {
    int largest = 0;
    // Tells a place only when largest is above zero; for equal pictures it stays at 0,0.
    QPoint at;
};

// Both pictures must have the same size: the loops run over the first one's rows and columns and
// read the second at the same places. Callers therefore compare sizes first.
Difference difference(const QImage& a, const QImage& b)
{
    // Premultiplying makes fully transparent pixels equal whatever colour lies under them, so only
    // visible differences count.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Difference d;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int most =
                std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                          std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
            // The strict comparison keeps the first of several equally large differences, in row
            // order.
            if (most > d.largest)
                d = {most, QPoint(col, row)};
        }
    }
    return d;
}

// Encodes through a buffer that writes straight into the returned array. If Qt has no writer for
// the format, nothing is written and the array stays empty, which tests can check before decoding.
QByteArray encoded(const QImage& image, const char* format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

} // namespace

class TestScaledPicture : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void matchesQtsWholeDecode_data();
    void matchesQtsWholeDecode();
    void refusalsAreNamed_data();
    void refusalsAreNamed();
    void damagedFilesNeverCrash();
    void otherFormatsDecodeAtTheirShownSize_data();
    void otherFormatsDecodeAtTheirShownSize();
    void hugeProgressiveJpegIsRefused();
};

void TestScaledPicture::matchesQtsWholeDecode_data()
{
    // The values streamed into each row below must follow this order of columns and match their
    // types exactly, hence the int copies of the PNG constants.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("colorType");
    QTest::addColumn<int>("bitDepth");
    QTest::addColumn<bool>("interlaced");
    QTest::addColumn<bool>("transparency");
    QTest::addColumn<int>("width");

    const int rgb = PNG_COLOR_TYPE_RGB;
    const int rgba = PNG_COLOR_TYPE_RGB_ALPHA;
    const int grey = PNG_COLOR_TYPE_GRAY;
    const int greyAlpha = PNG_COLOR_TYPE_GRAY_ALPHA;
    const int palette = PNG_COLOR_TYPE_PALETTE;
    // Sizes and shown widths.
    QTest::newRow("rgb, by an uneven step") << QSize(301, 211) << rgb << 8 << false << false << 97;
    // Exactly two source columns make one shown column here; in the row above it is about 3.1, so
    // source pixels are shared between neighbours.
    QTest::newRow("rgb, halved") << QSize(200, 100) << rgb << 8 << false << false << 100;
    QTest::newRow("rgb, to one pixel") << QSize(64, 48) << rgb << 8 << false << false << 1;
    QTest::newRow("rgb, shown wider than it is") << QSize(40, 30) << rgb << 8 << false << false << 400;
    QTest::newRow("rgb, own size asked") << QSize(40, 30) << rgb << 8 << false << false << 0;
    QTest::newRow("one pixel") << QSize(1, 1) << rgba << 8 << false << false << 10;
    // Three rows scaled by 10/1000 come to 0.03 of a row, so the height must be held at one rather
    // than rounded to nothing.
    QTest::newRow("wide strip, one row shown") << QSize(1000, 3) << rgb << 8 << false << false << 10;
    QTest::newRow("tall strip") << QSize(7, 1500) << rgba << 8 << false << false << 3;
    QTest::newRow("large, shown small") << QSize(1999, 1333) << rgba << 8 << false << false << 360;
    // Colour types and depths.
    QTest::newRow("rgba") << QSize(257, 129) << rgba << 8 << false << false << 50;
    QTest::newRow("rgb 16-bit") << QSize(150, 90) << rgb << 16 << false << false << 41;
    QTest::newRow("rgba 16-bit") << QSize(150, 90) << rgba << 16 << false << false << 41;
    // The colour type has no alpha bit, yet the result must have an alpha channel because one
    // colour is marked transparent.
    QTest::newRow("rgb with a transparent colour") << QSize(150, 90) << rgb << 8 << false << true << 41;
    // A width of 123 leaves the last byte of a packed row partly used: at 1 bit, 15 full bytes and
    // 3 bits; at 2 bits, 30 bytes and 6 bits; at 4 bits, 61 bytes and 4 bits.
    QTest::newRow("grey 1-bit") << QSize(123, 77) << grey << 1 << false << false << 30;
    QTest::newRow("grey 2-bit") << QSize(123, 77) << grey << 2 << false << false << 30;
    QTest::newRow("grey 4-bit") << QSize(123, 77) << grey << 4 << false << false << 30;
    QTest::newRow("grey 8-bit") << QSize(123, 77) << grey << 8 << false << false << 30;
    QTest::newRow("grey 16-bit") << QSize(123, 77) << grey << 16 << false << false << 30;
    QTest::newRow("grey with a transparent level") << QSize(123, 77) << grey << 8 << false << true << 30;
    QTest::newRow("grey and alpha") << QSize(123, 77) << greyAlpha << 8 << false << false << 30;
    QTest::newRow("grey and alpha 16-bit") << QSize(123, 77) << greyAlpha << 16 << false << false << 30;
    QTest::newRow("palette 1-bit") << QSize(99, 61) << palette << 1 << false << false << 25;
    QTest::newRow("palette 4-bit") << QSize(99, 61) << palette << 4 << false << false << 25;
    QTest::newRow("palette 8-bit") << QSize(99, 61) << palette << 8 << false << false << 25;
    QTest::newRow("palette with alphas") << QSize(99, 61) << palette << 8 << false << true << 25;
    // Interlaced: the seven passes, small pictures whose passes are partly
    // empty, and a shown size near the whole.
    QTest::newRow("interlaced rgb") << QSize(301, 211) << rgb << 8 << true << false << 97;
    QTest::newRow("interlaced rgba 16-bit") << QSize(150, 90) << rgba << 16 << true << false << 41;
    QTest::newRow("interlaced palette with alphas") << QSize(99, 61) << palette << 8 << true << true << 25;
    QTest::newRow("interlaced grey 2-bit") << QSize(123, 77) << grey << 2 << true << false << 30;
    QTest::newRow("interlaced, one pixel") << QSize(1, 1) << rgb << 8 << true << false << 10;
    // Of the seven passes only the first, fifth, sixth and seventh hold pixels here: 1, 1, 2 and
    // 2, which add up to the six of the picture.
    QTest::newRow("interlaced, 2 by 3") << QSize(2, 3) << rgba << 8 << true << false << 1;
    QTest::newRow("interlaced, own size") << QSize(37, 29) << rgba << 8 << true << false << 0;
    QTest::newRow("interlaced, shown nearly whole") << QSize(200, 160) << rgba << 8 << true << false << 180;
}

// The picture read row by row is the picture Qt decodes whole and scales
// smoothly, within a rounding step or two.
void TestScaledPicture::matchesQtsWholeDecode()
{
    QFETCH(QSize, size);
    QFETCH(int, colorType);
    QFETCH(int, bitDepth);
    QFETCH(bool, interlaced);
    QFETCH(bool, transparency);
    QFETCH(int, width);
    const QByteArray bytes = PngSamples::write(size, {colorType, bitDepth, interlaced, transparency});
    QVERIFY(!bytes.isEmpty());

    const ScaledPicture::Decoded decoded = ScaledPicture::decode(bytes, width, kCapMegabytes);
    QCOMPARE(decoded.outcome, Outcome::decoded);
    QCOMPARE(decoded.natural, size);
    // The expected size comes from the same helper a caller would use, so this checks that decode
    // agrees with it; the fixed sizes for other formats check the numbers themselves.
    const QSize shown = ScaledPicture::shownSize(size, width);
    QCOMPARE(decoded.image.size(), shown);
    // A width of 0 asks for the picture's own size, so the limit does not apply to it.
    QVERIFY(shown.width() <= std::max(width, 1) || width == 0);
    QCOMPARE(decoded.image.hasAlphaChannel(), colorType & PNG_COLOR_MASK_ALPHA || transparency);

    QImage whole = QImage::fromData(bytes, "PNG");
    QCOMPARE(whole.size(), size);
    // Qt smooths a palette or 16-bit picture by interpolating, not
    // averaging: the reference is averaged from 8-bit colour.
    whole.convertTo(whole.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // At its own size the picture is compared directly, without a pass through the scaler.
    if (shown != size)
        whole = whole.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const Difference d = difference(decoded.image, whole);
    // Three steps out of 255 in one channel are allowed, as the two ways of averaging may round
    // differently.
    QVERIFY2(d.largest <= 3,
             qPrintable(QStringLiteral("off by %1 at %2,%3").arg(d.largest).arg(d.at.x()).arg(d.at.y())));
}

void TestScaledPicture::refusalsAreNamed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Outcome>("outcome");
    const QByteArray png = PngSamples::write(QSize(60, 40), {});
    const QByteArray interlaced = PngSamples::write(QSize(60, 40), {PNG_COLOR_TYPE_RGB, 8, true, false});
    // A PNG chunk is a four-byte length, a four-byte type, the data and a four-byte checksum. This
    // is where the first IDAT chunk's data starts, so its length field sits at data - 8.
    const qsizetype data = png.indexOf("IDAT") + 4;
    QByteArray badCrc = png;
    // Changes a compressed byte and leaves the stored checksum as it was, so the two disagree.
    badCrc[data + 10] = char(badCrc[data + 10] ^ 0x55);
    QByteArray badDeflate = png;
    // Shortens the chunk to two bytes, which the next line sets to 0xFF. A zlib stream cannot
    // start so: the low four bits of its first byte must be 8.
    PngHeader::put32(badDeflate, data - 8, 2);
    badDeflate.replace(data, 2, "\xFF\xFF");

    QTest::newRow("empty") << QByteArray() << Outcome::unreadable;
    QTest::newRow("text") << QByteArray("hello, not a picture") << Outcome::unreadable;
    // The eight signature bytes are enough to know the file as a PNG, so from here on a failure is
    // damaged, not unreadable.
    QTest::newRow("signature only") << png.first(8) << Outcome::damaged;
    // Ends after the signature, the chunk's length and type, and the width: 8 + 8 + 4 bytes, with
    // no height.
    QTest::newRow("header cut short") << png.first(20) << Outcome::damaged;
    QTest::newRow("pixel data cut short") << png.first(data + 40) << Outcome::damaged;
    QTest::newRow("interlaced data cut short") << interlaced.first(interlaced.size() / 2) << Outcome::damaged;
    // The end chunk has no data and takes 12 bytes. All the pixels are there without it, so the
    // picture is accepted.
    QTest::newRow("no end chunk") << png.first(png.size() - 12) << Outcome::decoded;
    QTest::newRow("pixel data checksum wrong") << badCrc << Outcome::damaged;
    QTest::newRow("pixel data not deflate") << badDeflate << Outcome::damaged;
    QTest::newRow("zero width") << PngHeader::withSize(png, 0, 40) << Outcome::damaged;
    // 6,000 by 4,000 pixels need 96,000,000 bytes at four each, under the cap, so the missing data
    // decides and not the size.
    QTest::newRow("header larger than the data") << PngHeader::withSize(png, 6000, 4000) << Outcome::damaged;
    QTest::newRow("60,000 by 60,000 pixels") << PngHeader::withSize(png, 60'000, 60'000) << Outcome::tooLarge;
    // One pixel more each way than the cap holds: 268,500,996 bytes against 268,435,456.
    QTest::newRow("8,193 by 8,193 pixels") << PngHeader::withSize(png, 8'193, 8'193) << Outcome::tooLarge;
    QTest::newRow("over the format's own limit") << PngHeader::withSize(png, 0x7FFFFFFF, 1) << Outcome::damaged;
}

// A file that is not a whole picture is refused with its reason, never a
// partial picture.
void TestScaledPicture::refusalsAreNamed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Outcome, outcome);
    const ScaledPicture::Decoded decoded = ScaledPicture::decode(bytes, 30, kCapMegabytes);
    QCOMPARE(decoded.outcome, outcome);
    // An image is present exactly when the outcome is decoded, so a caller may test either.
    QCOMPARE(decoded.image.isNull(), outcome != Outcome::decoded);
    if (outcome != Outcome::decoded && outcome != Outcome::unreadable)
        QVERIFY(!decoded.message.isEmpty());
}

// Every prefix and many single-byte changes of small pictures: each is
// decoded at its shown size or refused; none crashes (the sanitizer build
// checks the memory reads too).
void TestScaledPicture::damagedFilesNeverCrash()
{
    int decoded = 0;
    int refused = 0;
    for (const bool interlaced : {false, true}) {
        // A palette with transparency and packed 4-bit pixels brings more kinds of chunk into the
        // file for the changes to hit.
        const QByteArray png = PngSamples::write(QSize(23, 17), {PNG_COLOR_TYPE_PALETTE, 4, interlaced, true});
        for (qsizetype length = 0; length < png.size(); ++length) {
            const ScaledPicture::Decoded d = ScaledPicture::decode(png.first(length), 9, kCapMegabytes);
            d.outcome == Outcome::decoded ? ++decoded : ++refused;
        }
        for (unsigned i = 0; i < 3000; ++i) {
            QByteArray changed = png;
            const unsigned pick = PngSamples::noise(i, interlaced);
            // Skips the eight signature bytes, so each changed file still starts as a PNG and gets
            // past the format check.
            const qsizetype at = 8 + qsizetype(pick % unsigned(png.size() - 8));
            // The mask runs from 1 to 255 and is never 0, so the byte really changes: upper bits
            // of 254 give 255, and 255 wraps round to 1.
            changed[at] = char(changed[at] ^ char(1 + (pick >> 16) % 255));
            const ScaledPicture::Decoded d = ScaledPicture::decode(changed, 9, kCapMegabytes);
            if (d.outcome == Outcome::decoded) {
                // Uses the size the result reports, since the changed byte may lie in the header.
                QCOMPARE(d.image.size(), ScaledPicture::shownSize(d.natural, 9));
                ++decoded;
            } else {
                QVERIFY(d.image.isNull());
                ++refused;
            }
        }
    }
    // Guards the test itself: a decoder that refused everything, or accepted everything, would
    // otherwise pass.
    QVERIFY(decoded > 0 && refused > 0);
}

void TestScaledPicture::otherFormatsDecodeAtTheirShownSize_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("width");
    QTest::addColumn<QSize>("shown");
    QImage picture(900, 600, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, int(PngSamples::noise(unsigned(x), unsigned(y)) & 0xFF)));
    }
    // 900 by 600 is three to two, so a width of 120 gives a height of 80, written out here without
    // help from shownSize.
    QTest::newRow("jpeg") << encoded(picture, "JPEG") << 120 << QSize(120, 80);
    QTest::newRow("progressive jpeg") << encoded(picture, "JPEG", true) << 120 << QSize(120, 80);
    QTest::newRow("bmp") << encoded(picture, "BMP") << 300 << QSize(300, 200);
    QTest::newRow("webp") << encoded(picture, "WEBP") << 90 << QSize(90, 60);
    QTest::newRow("jpeg, own size") << encoded(picture, "JPEG") << 0 << QSize(900, 600);
}

// A JPEG header claiming a size: the frame's height and width follow its
// marker, its length and its precision.
QByteArray jpegOfSize(QByteArray jpeg, quint16 width, quint16 height)
{
    // Starts behind the two-byte start marker and hops from segment to segment. A segment's length
    // counts its own two bytes but not the marker's, hence the extra 2: a length of 16 at offset 2
    // leads to 20. The casts keep bytes above 0x7F from turning negative.
    for (qsizetype at = 2; at + 9 < jpeg.size(); at += 2 + (quint8(jpeg[at + 2]) << 8 | quint8(jpeg[at + 3]))) {
        const quint8 marker = quint8(jpeg[at + 1]);
        // 0xC0 starts a baseline frame and 0xC2 a progressive one. If neither is found the result
        // is empty.
        if (marker == 0xC0 || marker == 0xC2) {
            // Both numbers are stored high byte first: 20,000 is 0x4E20, written as 0x4E and 0x20.
            jpeg[at + 5] = char(height >> 8);
            jpeg[at + 6] = char(height & 0xFF);
            jpeg[at + 7] = char(width >> 8);
            jpeg[at + 8] = char(width & 0xFF);
            return jpeg;
        }
    }
    return {};
}

void TestScaledPicture::otherFormatsDecodeAtTheirShownSize()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, width);
    QFETCH(QSize, shown);
    QVERIFY(!bytes.isEmpty());
    const ScaledPicture::Decoded decoded = ScaledPicture::decode(bytes, width, kCapMegabytes);
    QCOMPARE(decoded.outcome, Outcome::decoded);
    QCOMPARE(decoded.natural, QSize(900, 600));
    QCOMPARE(decoded.image.size(), shown);
}

// A baseline JPEG is read at an eighth of its size at most, whatever its
// size; a progressive one claiming 20,000 by 20,000 pixels would have its
// decoder hold over a gigabyte, and is refused.
void TestScaledPicture::hugeProgressiveJpegIsRefused()
{
    const QImage picture(64, 64, QImage::Format_RGB32);
    const QByteArray progressive = jpegOfSize(encoded(picture, "JPEG", true), 20'000, 20'000);
    QVERIFY(!progressive.isEmpty());
    const ScaledPicture::Decoded decoded = ScaledPicture::decode(progressive, 360, kCapMegabytes);
    QCOMPARE(decoded.outcome, Outcome::tooLarge);
    // The claimed size is reported even though the picture is refused.
    QCOMPARE(decoded.natural, QSize(20'000, 20'000));
    QVERIFY(decoded.image.isNull());
    // A small progressive one is read, and a baseline one of that size is
    // not refused for its size.
    QCOMPARE(ScaledPicture::decode(encoded(picture, "JPEG", true), 32, kCapMegabytes).outcome, Outcome::decoded);
    const ScaledPicture::Decoded baseline =
        ScaledPicture::decode(jpegOfSize(encoded(picture, "JPEG"), 20'000, 20'000), 360, kCapMegabytes);
    // The data covers only 64 by 64 pixels, so whether it counts as decoded or damaged is left
    // open; at an eighth, 2,500 by 2,500 pixels stay well under the cap.
    QVERIFY(baseline.outcome != Outcome::tooLarge);
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestScaledPicture)
#include "tst_scaledpicture.moc"
