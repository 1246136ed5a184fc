/*
 * Exercises reading pictures in two ways: the import, which turns a chosen file into PNG bytes or
 * a reason for refusing it, and the cache, which hands out decoded copies for drawing. The
 * pictures are made in memory, by Qt's writers or piece by piece where a special form is needed,
 * and land in a folder that init makes anew for each data row. Tests that draw as the screen does
 * keep one order: shown asks for a copy and at first returns nothing, waitForDecodes lets the
 * worker finish, and a second shown gets the copy. readCount then tells whether a file was read
 * more often than it should be.
 */
#include "canvas/CanvasPictures.h"
#include "platform/PngSamples.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstring>
#include <vector>

#include <png.h>
#include <sys/stat.h>

// Pictures from outside (import) and from the canvas folder (drawing): size
// and pixel caps, hostile names, and a cache that neither grows without bound
// nor decodes a broken file on every repaint.
class TestCanvasPictures : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest calls this before each test function and each of its data rows, so no file is left
    // over from the row before.
    void init();
    void importRefusals();
    void importTurnsPhotosUpright();
    void damagedPicturesAreRefused_data();
    void damagedPicturesAreRefused();
    void fitting_data();
    void fitting();
    void pictureNames_data();
    void pictureNames();
    void cacheRemembersFailures_data();
    void cacheRemembersFailures();
    void cacheIsCappedByBytes();
    void largePicturesAreDrawnFromASmallerCopy();
    void screenCopiesAreSizedToTheScreen();
    void profilesAreShownInSrgb_data();
    void profilesAreShownInSrgb();
    void lowDepthPicturesKeepTheirColour_data();
    void lowDepthPicturesKeepTheirColour();

private:
    // Gives the full path of the file, or an empty string when it couldn't be opened or taken in
    // whole.
    QString write(const QString& name, const QByteArray& bytes);
    // Replacing the pointer in init destroys the former folder along with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// The format name picks Qt's encoder. JPEG loses a little colour on the way, which is one reason
// the colour checks below allow a small difference.
QByteArray encoded(const QImage& image, const char* format = "png")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

// Four bytes a pixel, so 1000 × 1000 takes 4,000,000 bytes; the test of the cache's cap counts on
// that.
QImage filled(int w, int h, QColor colour = Qt::red)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A grey ICC profile (version 2: white point and one tone curve, a gamma)
// made here, as cameras and scanners write them.
QByteArray greyProfile(double gamma)
{
    // ICC numbers are stored with the high byte first, whatever the machine's own order.
    const auto be32 = [](QByteArray& b, quint32 v) {
        char c[4];
        qToBigEndian(v, c);
        b.append(c, 4);
    };
    // An XYZ body is its type, four zero bytes and three numbers in 16.16 fixed point: 0.9642
    // becomes 63189, 1.0 becomes 65536. With its 20 bytes it is the first body after the table.
    QByteArray white("XYZ ");
    be32(white, 0);
    for (const double v : {0.9642, 1.0, 0.8249})
        be32(white, quint32(v * 65536));
    // A curve with a count of 1 holds no table but a single gamma in 8.8 fixed point. 2.2 × 256 is
    // cut to 563, or 0x0233, so the bytes are 02 33. The two zeros after it bring the body to 16
    // bytes.
    QByteArray curve("curv");
    be32(curve, 0);
    be32(curve, 1);
    curve.append(char(int(gamma * 256) >> 8)).append(char(int(gamma * 256) & 0xff)).append(2, '\0');
    QByteArray description("desc");
    be32(description, 0);
    // The count includes the closing zero, which is why five bytes of "grey" are appended below.
    be32(description, 5);
    description.append("grey", 5).append(3 + 12 + 67, '\0');
    // Bodies start at multiples of four. This one is 99 bytes long and grows to 100.
    while (description.size() % 4)
        description.append('\0');
    const QList<std::pair<QByteArray, QByteArray>> tags = {{"wtpt", white}, {"kTRC", curve}, {"desc", description}};
    QByteArray table;
    QByteArray data;
    // The table starts with the number of tags, followed by twelve bytes for each: signature,
    // offset, size.
    be32(table, quint32(tags.size()));
    for (const auto& [signature, body] : tags) {
        table.append(signature);
        // Offsets count from the start of the profile, past the 128-byte header and the table.
        // With three tags the first body is at 168, the second at 188 and the third at 204. The
        // data's size is used before this body is appended, or each offset would point to the
        // body's end.
        be32(table, quint32(128 + 4 + 12 * tags.size() + data.size()));
        be32(table, quint32(body.size()));
        data.append(body);
    }
    // Fields not set below stay zero. The total written first must match what is returned: 128 +
    // 40 + 136 = 304 bytes.
    QByteArray header(128, '\0');
    qToBigEndian(quint32(128 + table.size() + data.size()), header.data());
    qToBigEndian(quint32(0x02100000), header.data() + 8);
    // Three fields in a row: a display profile, for grey data, with XYZ as the connection space.
    // Copied with a length so that no closing zero runs into the next field.
    std::memcpy(header.data() + 12, "mntrGRAYXYZ ", 12);
    // The mark at byte 36 by which readers recognise an ICC profile.
    std::memcpy(header.data() + 36, "acsp", 4);
    // The header repeats the white point, D50, as the light of the connection space, in the same
    // fixed point as the tag.
    qToBigEndian(quint32(0.9642 * 65536), header.data() + 68);
    qToBigEndian(quint32(65536), header.data() + 72);
    qToBigEndian(quint32(0.8249 * 65536), header.data() + 76);
    return header + table + data;
}

// A JPEG with an ICC profile in its APP2 segment, right after the start.
QByteArray withProfile(QByteArray jpeg, const QByteArray& profile)
{
    QByteArray segment("\xFF\xE2", 2);
    // The length counts its own two bytes, the 12-byte identifier, two chunk numbers and the
    // profile, but not the marker before it. The grey profile of 304 bytes gives 320. Sixteen bits
    // leave room for a profile of at most 65,519 bytes in the single segment written here.
    const quint16 length = quint16(2 + 12 + 2 + profile.size());
    segment.append(char(length >> 8)).append(char(length & 0xff));
    // The identifier's closing zero belongs to it, hence the explicit 12. The two ones say chunk 1
    // of 1.
    segment.append("ICC_PROFILE\0", 12).append(char(1)).append(char(1)).append(profile);
    // Offset 2 is just behind the start marker, which has to stay first in a JPEG.
    return jpeg.insert(2, segment);
}

// A PNG of one colour in the given colour type and bit depth, as ImageMagick
// and PNG optimisers write a flat picture. A palette holds black but for the
// one entry used (translucent with `alpha` below 255); grey pictures take the
// grey level `value`, in the depth's own range.
QByteArray flatPng(QSize size, int colourType, int depth, QColor colour, int value, int alpha = 255)
{
    PngSamples::ByteSink out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Palette and grey pictures have a single sample for each pixel.
    const int channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    // Bits rounded up to whole bytes: 1000 pixels take 125 bytes at 1 bit, 500 at 4 bits and 3000
    // as 8-bit RGB. Zeroed at the start, which the packing below needs.
    std::vector<png_byte> row(size_t(size.width() * channels * depth + 7) / 8);
    // One entry for each value the depth can hold, from 2 at 1 bit to 256 at 8 bits.
    std::vector<png_color> palette(size_t(1) << depth, png_color {0, 0, 0});
    std::vector<png_byte> alphas(palette.size(), 255);
    // libpng reports an error by jumping back to here. The vectors are made before this point, so
    // they are still destroyed properly on return. The empty result is caught by the test that
    // uses the picture.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // Sends libpng's output to memory instead of a C file.
    png_set_write_fn(png, &out, &PngSamples::ByteSink::put, &PngSamples::ByteSink::flush);
    png_set_IHDR(png, info, png_uint_32(size.width()), png_uint_32(size.height()), depth, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        palette[size_t(value)] = {png_byte(colour.red()), png_byte(colour.green()), png_byte(colour.blue())};
        alphas[size_t(value)] = png_byte(alpha);
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        // An opaque palette gets no transparency chunk at all, so the reader meets both kinds of
        // file. When there is one, it holds an alpha for each entry, 255 but for the one used.
        if (alpha < 255)
            png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    }
    png_write_info(png, info);
    for (int x = 0; x < size.width(); ++x) {
        if (colourType == PNG_COLOR_TYPE_RGB) {
            row[size_t(x) * 3] = png_byte(colour.red());
            row[size_t(x) * 3 + 1] = png_byte(colour.green());
            row[size_t(x) * 3 + 2] = png_byte(colour.blue());
        } else {
            // Pixels are packed from the high bits down. At depth 2 with value 2, pixel 1 starts
            // at bit 2 and is shifted by 8 - 2 - 2 = 4, giving 0x20; four such pixels make 0xAA.
            // The bits are or-ed in because pixels share a byte.
            const size_t bit = size_t(x) * size_t(depth);
            row[bit / 8] |= png_byte(value << (8 - depth - int(bit % 8)));
        }
    }
    // The rows are alike, so the one built above is written once for each line of the height
    // announced in the header.
    for (int y = 0; y < size.height(); ++y)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out.bytes;
}

// Each channel is compared by itself and alpha is left out; a caller that cares about transparency
// has to check it separately.
bool near(QColor a, QColor b, int by)
{
    return std::abs(a.red() - b.red()) <= by && std::abs(a.green() - b.green()) <= by
           && std::abs(a.blue() - b.blue()) <= by;
}

} // namespace

void TestCanvasPictures::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Without a folder the failure is recorded here, before the test starts writing to it.
    QVERIFY(m_dir->isValid());
}

QString TestCanvasPictures::write(const QString& name, const QByteArray& bytes)
{
    // Opening for writing empties an existing file, so a second call with the same name replaces
    // the picture. A name may contain a sub folder, but that must exist already.
    QFile file(m_dir->filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return file.fileName();
}

void TestCanvasPictures::importRefusals()
{
    using CanvasPictures::Refusal;
    const QByteArray png = encoded(filled(40, 20));

    const CanvasPictures::ImportResult ok = CanvasPictures::readImport(write("a.png", png));
    // A result counts as true when it holds a picture; otherwise its refusal says why.
    QVERIFY(ok);
    QCOMPARE(ok.picture->pixels, QSize(40, 20));
    QCOMPARE(QImage::fromData(ok.picture->png, "png").size(), QSize(40, 20));

    // Exactly 30,000,000 bytes is accepted, one more is refused before decoding.
    QByteArray padded = png;
    // Zeros after the end of a PNG don't belong to the picture, so only the file's size changes
    // between the two cases.
    padded.append(QByteArray(30'000'000 - png.size(), '\0'));
    QVERIFY(CanvasPictures::readImport(write("exact.png", padded)));
    padded.append('\0');
    QCOMPARE(CanvasPictures::readImport(write("over.png", padded)).refusal, Refusal::tooLarge);

    // The .png name doesn't help: what counts is the content, and an empty file has none to
    // recognise.
    QCOMPARE(CanvasPictures::readImport(write("text.png", "just words")).refusal, Refusal::notAPicture);
    QCOMPARE(CanvasPictures::readImport(write("empty.png", {})).refusal, Refusal::notAPicture);
    QCOMPARE(CanvasPictures::readImport(m_dir->filePath("missing.png")).refusal, Refusal::unreadable);
    QCOMPARE(CanvasPictures::readImport(m_dir->path()).refusal, Refusal::unreadable);
    // Opening a pipe for reading normally waits until somebody writes to it. Nobody does here, so
    // an import that simply opened it would hang the test instead of refusing.
    const QByteArray fifo = QFile::encodeName(m_dir->filePath("pipe.png"));
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    QCOMPARE(CanvasPictures::readImport(QString::fromLocal8Bit(fifo)).refusal, Refusal::unreadable);

    // A small file that would decode to 100 million pixels.
    QImage bomb(10000, 10000, QImage::Format_Mono);
    bomb.fill(0);
    const QByteArray small = encoded(bomb);
    // Makes sure the file is far below the 30,000,000 bytes allowed, so the refusal can only come
    // from the number of pixels.
    QVERIFY(small.size() < 1'000'000);
    QCOMPARE(CanvasPictures::readImport(write("bomb.png", small)).refusal, Refusal::tooManyPixels);

    // A 45-megapixel picture is well within the limits (Qt's own default
    // allocation limit would refuse it).
    QImage photo(9000, 5000, QImage::Format_Grayscale8);
    // One byte a pixel keeps the test's own picture at 45 MB.
    photo.fill(128);
    const CanvasPictures::ImportResult big = CanvasPictures::readImport(write("big.png", encoded(photo)));
    QVERIFY(big);
    QCOMPARE(big.picture->pixels, QSize(9000, 5000));
}

// Six formats, each whole and cut at two places, and one JPEG with a tail. A cut file keeps its
// beginning, so it is still recognised as a picture and must be refused as damaged, not as
// something else.
void TestCanvasPictures::damagedPicturesAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("whole");
    // Stripes, so that no reader can guess the missing rows.
    QImage stripes(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, (x / 7 + y / 5) % 2 ? 0xff2050c0 : 0xfff0e020);
    // 40 by 30 pixels, red with a blue corner.
    const QByteArray gif = QByteArray::fromHex(
        "47494638396128001e00f00000ff00000000ff21f90400000000002c0000000028001e000002448c8fa9c0edef949cb0c28991dd"
        "2c7bbe7919688918599914faa812dbba091cc91addd9079eeb010ff01980c21faf48140297cca6f3098d4aa7d4aaf58acd6ab7dc"
        "eea600003b");
    // A progressive JPEG stores the picture in passes of growing detail. A cut one can therefore
    // still give every row, only coarser, and looking for missing rows wouldn't reveal it.
    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        QVERIFY(writer.write(stripes));
    }
    // XBM holds one bit a pixel, hence the conversion; the other formats take the stripes as they
    // are.
    const QList<std::pair<const char*, QByteArray>> files = {
        {"JPEG", encoded(stripes, "jpeg")},
        {"progressive JPEG", progressive},
        {"PNG", encoded(stripes, "png")},
        {"BMP", encoded(stripes, "bmp")},
        {"GIF", gif},
        {"XBM", encoded(stripes.convertToFormat(QImage::Format_Mono), "xbm")},
    };
    for (const auto& [name, bytes] : files) {
        QTest::addRow("%s whole", name) << bytes << true;
        QTest::addRow("%s cut to a third", name) << bytes.left(bytes.size() / 3) << false;
        QTest::addRow("%s cut near its end", name) << bytes.left(bytes.size() * 9 / 10) << false;
    }
    // The picture is complete before the 100 extra bytes, so they are no sign of damage.
    QTest::newRow("JPEG followed by other data") << encoded(stripes, "jpeg") + QByteArray(100, 'x') << true;
}

void TestCanvasPictures::damagedPicturesAreRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, whole);
    // The name has no ending, so the format has to be found from the bytes.
    const CanvasPictures::ImportResult result = CanvasPictures::readImport(write("picked", bytes));
    QCOMPARE(bool(result), whole);
    if (!whole) {
        QCOMPARE(result.refusal, CanvasPictures::Refusal::damaged);
        // A damaged picture comes with a text as well as the refusal, and that text must not be
        // empty.
        QVERIFY(!result.reason.isEmpty());
    }
}

void TestCanvasPictures::importTurnsPhotosUpright()
{
    // A phone photo stored sideways with an orientation tag.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Qt's JPEG writer stores this as an orientation tag and leaves the pixels lying at 60 × 20. A
    // reader that ignores the tag would give that size instead of 20 × 60.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    QVERIFY(writer.write(filled(60, 20)));
    const CanvasPictures::ImportResult result = CanvasPictures::readImport(write("photo.jpg", jpeg));
    QVERIFY(result);
    QCOMPARE(result.picture->pixels, QSize(20, 60));
}

// The frame may fill at most 80 % of the canvas each way and the picture is never enlarged. On
// 1080 × 1080 that allows 864: 4000 wide needs a factor of 0.216 and 2000 high only 0.432, the
// smaller one counts, and the frame is 864 × 432. On the story the height decides: 1536 / 4000 =
// 0.384 gives 768 × 1536.
void TestCanvasPictures::fitting_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<QSizeF>("canvas");
    QTest::addColumn<QSizeF>("frame");
    QTest::newRow("wide photo on a square") << QSize(4000, 2000) << QSizeF(1080, 1080) << QSizeF(864, 432);
    QTest::newRow("small picture is not enlarged") << QSize(100, 50) << QSizeF(1080, 1080) << QSizeF(100, 50);
    QTest::newRow("tall photo on a story") << QSize(2000, 4000) << QSizeF(1080, 1920) << QSizeF(768, 1536);
    QTest::newRow("exactly 80 %") << QSize(864, 100) << QSizeF(1080, 1080) << QSizeF(864, 100);
}

void TestCanvasPictures::fitting()
{
    QFETCH(QSize, pixels);
    QFETCH(QSizeF, canvas);
    QFETCH(QSizeF, frame);
    const QSizeF fitted = CanvasPictures::fittedSize(pixels, canvas.width(), canvas.height());
    // 80 % has no exact binary form, so equality would be too strict.
    QVERIFY2(qAbs(fitted.width() - frame.width()) < 1e-9 && qAbs(fitted.height() - frame.height()) < 1e-9,
             qPrintable(QStringLiteral("%1 × %2").arg(fitted.width()).arg(fitted.height())));
}

// A name must lead to an ordinary file directly in the folder. Links are judged by where they end:
// the inner one is found, the outer one is not, though both lie in the folder.
void TestCanvasPictures::pictureNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::newRow("a picture in the folder") << QStringLiteral("A.png") << true;
    QTest::newRow("a link to a picture in the folder") << QStringLiteral("inner-link.png") << true;
    QTest::newRow("parent folder") << QStringLiteral("../outside.png") << false;
    QTest::newRow("absolute path") << QStringLiteral("/etc/hostname") << false;
    QTest::newRow("sub folder") << QStringLiteral("sub/B.png") << false;
    QTest::newRow("dot dot") << QStringLiteral("..") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("a link out of the folder") << QStringLiteral("outer-link.png") << false;
    QTest::newRow("a FIFO") << QStringLiteral("pipe.png") << false;
    QTest::newRow("a folder") << QStringLiteral("sub") << false;
    QTest::newRow("missing") << QStringLiteral("missing.png") << false;
}

void TestCanvasPictures::pictureNames()
{
    QFETCH(QString, name);
    QFETCH(bool, found);
    // <tmp>/outside.png beside <tmp>/Canvas/ with its pictures.
    const QString folder = m_dir->filePath(QStringLiteral("Canvas"));
    // Makes the Canvas folder too, and has to come before the writes into it.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
    const QByteArray png = encoded(filled(4, 4));
    QVERIFY(!write(QStringLiteral("outside.png"), png).isEmpty());
    QVERIFY(!write(QStringLiteral("Canvas/A.png"), png).isEmpty());
    QVERIFY(!write(QStringLiteral("Canvas/sub/B.png"), png).isEmpty());
    QVERIFY(QFile::link(folder + QStringLiteral("/A.png"), folder + QStringLiteral("/inner-link.png")));
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("outside.png")), folder + QStringLiteral("/outer-link.png")));
    // As with the import, a read of this pipe would wait for a writer, so it must be turned down
    // before it is opened.
    QCOMPARE(mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.png")).constData(), 0600), 0);

    QCOMPARE(CanvasPictures::pictureFile(folder, name).has_value(), found);
    // What isn't found is never read: the cache gives nothing and reads nothing.
    CanvasPictureCache cache(folder);
    // The cache has to agree with pictureFile for the same name.
    QCOMPARE(cache.image(name).isNull(), !found);
    QCOMPARE(cache.readCount(), found ? 1 : 0);
}

void TestCanvasPictures::cacheRemembersFailures_data()
{
    QTest::addColumn<bool>("onAWorker");
    QTest::newRow("decoded at once") << false;
    QTest::newRow("decoded on a worker, as the canvas draws it") << true;
}

void TestCanvasPictures::cacheRemembersFailures()
{
    QFETCH(bool, onAWorker);
    CanvasPictureCache cache(m_dir->path());
    // Gives the result of one repaint by either route. On the worker's route the first call only
    // asks for the picture and its result is dropped; the call after the wait is the one that
    // counts.
    const auto picture = [&cache, onAWorker] {
        if (!onAWorker)
            return cache.image(QStringLiteral("B.png"));
        cache.shown(QStringLiteral("B.png"), QSize(10, 10));
        cache.waitForDecodes();
        return cache.shown(QStringLiteral("B.png"), QSize(10, 10));
    };
    write(QStringLiteral("B.png"), "not a picture");
    for (int repaint = 0; repaint < 5; ++repaint)
        QVERIFY(picture().isNull());
    // Five repaints, one read: the failure is kept like a picture would be. On the worker's route
    // that covers ten calls to shown.
    QCOMPARE(cache.readCount(), 1);
    // Once the file changes it is read again, and then kept.
    write(QStringLiteral("B.png"), encoded(filled(10, 10)));
    QCOMPARE(picture().size(), QSize(10, 10));
    QCOMPARE(picture().size(), QSize(10, 10));
    // One read for the broken file and one for the new one; the second look at the new picture
    // added none.
    QCOMPARE(cache.readCount(), 2);
}

void TestCanvasPictures::cacheIsCappedByBytes()
{
    // Room for one 1000 × 1000 copy (4 MB) at a time.
    CanvasPictureCache cache(m_dir->path(), 5'000'000);
    write(QStringLiteral("A.png"), encoded(filled(1000, 1000)));
    write(QStringLiteral("B.png"), encoded(filled(1000, 1000, Qt::blue)));
    const QSize full(1000, 1000);
    // Nothing is decoded while drawing, so the first call for each picture comes back empty.
    for (const char* name : {"A.png", "B.png"})
        QVERIFY(cache.shown(QLatin1String(name), full).isNull());
    cache.waitForDecodes();
    QCOMPARE(cache.readCount(), 2);
    // Both drawn on every repaint: the one that has no room is drawn from its
    // small copy, and neither is decoded again, nor pushes the other out.
    for (int repaint = 0; repaint < 5; ++repaint) {
        const QImage a = cache.shown(QStringLiteral("A.png"), full);
        const QImage b = cache.shown(QStringLiteral("B.png"), full);
        // Two full copies would take 8,000,000 bytes, over the cap of 5,000,000, so just one can
        // be kept. Which one is left open, hence the larger and the smaller of the two widths.
        QCOMPARE(std::max(a.width(), b.width()), 1000);
        QCOMPARE(std::min(a.width(), b.width()), CanvasPictureCache::kSmallSide);
        // Holds for the full and the small copy alike, and shows that the two pictures were not
        // mixed up.
        QCOMPARE(b.pixelColor(0, 0), QColor(Qt::blue));
        // A decode started by this repaint would be finished, and counted, before the next one.
        cache.waitForDecodes();
    }
    QCOMPARE(cache.readCount(), 2);
}

void TestCanvasPictures::screenCopiesAreSizedToTheScreen()
{
    // A photo's pixels at little cost: a JPEG of one colour.
    write(QStringLiteral("photo.jpg"), encoded(filled(4000, 3000), "jpeg"));
    CanvasPictureCache cache(m_dir->path());
    QVERIFY(cache.shown(QStringLiteral("photo.jpg"), QSize(400, 300)).isNull());
    cache.waitForDecodes();
    const QImage small = cache.shown(QStringLiteral("photo.jpg"), QSize(400, 300));
    // The copy is never smaller than asked for, and at most half as wide again.
    QVERIFY2(small.width() >= 400 && small.width() <= 600, qPrintable(QString::number(small.width())));
    // Smaller again is drawn from the same copy; larger asks for a larger
    // one and draws from the smaller meanwhile.
    QCOMPARE(cache.shown(QStringLiteral("photo.jpg"), QSize(200, 150)).size(), small.size());
    // This call also starts the larger decode; the wait below is for that one.
    QCOMPARE(cache.shown(QStringLiteral("photo.jpg"), QSize(1200, 900)).size(), small.size());
    cache.waitForDecodes();
    const QImage large = cache.shown(QStringLiteral("photo.jpg"), QSize(1200, 900));
    QVERIFY(large.width() >= 1200 && large.width() <= 1800);
    // One read for each size decoded. The request for 200 × 150 in between cost nothing.
    QCOMPARE(cache.readCount(), 2);
    // Beyond the largest screen copy nothing more is read.
    QCOMPARE(cache.shown(QStringLiteral("photo.jpg"), QSize(9000, 6750)).width(), large.width());
    cache.waitForDecodes();
    // The photo is wider than high, so its width is what the limit on the longer side applies to.
    QCOMPARE(cache.shown(QStringLiteral("photo.jpg"), QSize(9000, 6750)).width(), CanvasPictures::kMaxDrawnSide);
    // The copy is still smaller than asked for, but it is the largest there will be. Asking again
    // must not start another read, which the count below confirms.
    QCOMPARE(cache.shown(QStringLiteral("photo.jpg"), QSize(9000, 6750)).width(), CanvasPictures::kMaxDrawnSide);
    cache.waitForDecodes();
    QCOMPARE(cache.readCount(), 3);
}

void TestCanvasPictures::profilesAreShownInSrgb_data()
{
    QTest::addColumn<QByteArray>("format");
    // Handed to the test as bytes, so one column serves Qt's own profiles and the grey one made
    // above.
    QTest::addColumn<QByteArray>("profile"); // empty: none
    QTest::addColumn<bool>("grey");
    QTest::addColumn<QColor>("stored");
    QTest::addColumn<QColor>("shown"); // as a colour-managed viewer shows it
    const QByteArray srgb = QColorSpace(QColorSpace::SRgb).iccProfile();
    const QByteArray p3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    const QByteArray adobe = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    // References worked out from the profiles' primaries and tone curves.
    for (const QByteArray format : {"jpeg", "png"}) {
        // Starts a row with the format already filled in and returns it, so each line below adds
        // only the remaining four columns.
        const auto row = [&](const char* name) -> QTestData& {
            return QTest::addRow("%s %s", format.constData(), name) << format;
        };
        // With no profile the numbers are taken as sRGB and stay as they are, just as with an sRGB
        // profile.
        row("none") << QByteArray() << false << QColor(230, 80, 50) << QColor(230, 80, 50);
        row("sRGB") << srgb << false << QColor(230, 80, 50) << QColor(230, 80, 50);
        row("Display P3") << p3 << false << QColor(230, 80, 50) << QColor(249, 63, 30);
        row("Adobe RGB") << adobe << false << QColor(200, 60, 60) << QColor(231, 57, 57);
    }
    // 60 / 255 to the power of 2.2 is about 0.0415 of full light, which sRGB writes as about 57.
    // Read without its profile the picture would stay at 60.
    QTest::newRow("jpeg grey, gamma 2.2")
        << QByteArray("jpeg") << greyProfile(2.2) << true << QColor(60, 60, 60) << QColor(57, 57, 57);
}

void TestCanvasPictures::profilesAreShownInSrgb()
{
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, profile);
    QFETCH(bool, grey);
    QFETCH(QColor, stored);
    QFETCH(QColor, shown);
    QImage picture = filled(600, 400, stored);
    if (grey)
        picture.convertTo(QImage::Format_Grayscale8);
    QByteArray bytes;
    if (grey) {
        // The profile is put into the finished JPEG by hand instead of being set on the image.
        bytes = withProfile(encoded(picture, format.constData()), profile);
    } else {
        // Only labels the pixels with the profile; their numbers stay as stored, which is what
        // makes the reader convert them.
        if (!profile.isEmpty())
            picture.setColorSpace(QColorSpace::fromIccProfile(profile));
        bytes = encoded(picture, format.constData());
    }
    // The profile went into the file.
    const QImage back = QImage::fromData(bytes);
    // Guards the rest of the test: had the profile been lost in writing, the checks below would be
    // about a picture without one.
    QCOMPARE(back.colorSpace().isValid(), !profile.isEmpty());
    if (!profile.isEmpty())
        QCOMPARE(back.colorSpace(), QColorSpace::fromIccProfile(profile));
    const QString name = QStringLiteral("picture.") + QLatin1String(format);
    const QString path = write(name, bytes);

    // The screen copy and the export's copy.
    CanvasPictureCache cache(m_dir->path());
    QVERIFY(cache.shown(name, QSize(300, 200)).isNull());
    cache.waitForDecodes();
    // The picture is of one colour, so any pixel would do; one away from the edges is taken.
    const QColor onScreen = cache.shown(name, QSize(300, 200)).pixelColor(150, 100);
    QVERIFY2(near(onScreen, shown, 3), qPrintable(onScreen.name()));
    // The export's copy is read by another route than the screen's and has to make the same
    // conversion.
    const QColor exported = cache.fullImage(name).pixelColor(300, 200);
    QVERIFY2(near(exported, shown, 3), qPrintable(exported.name()));

    // Imported once into sRGB: the stored copy shows the same anywhere.
    const CanvasPictures::ImportResult imported = CanvasPictures::readImport(path);
    QVERIFY(imported);
    const QImage kept = QImage::fromData(imported.picture->png);
    // A picture with no profile is read as sRGB, so both forms mean the same to a viewer.
    QVERIFY(!kept.colorSpace().isValid() || kept.colorSpace() == QColorSpace(QColorSpace::SRgb));
    QVERIFY2(near(kept.pixelColor(300, 200), shown, 3), qPrintable(kept.pixelColor(300, 200).name()));
}

// A palette holds red at index 1 and black elsewhere, so a reader that blends or mixes up indices
// while scaling gives a visibly wrong colour.
void TestCanvasPictures::lowDepthPicturesKeepTheirColour_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QColor>("colour");
    const QSize size(1000, 600);
    const QColor red(0xd0, 0x20, 0x20);
    const QColor grey(0xaa, 0xaa, 0xaa);
    for (const int depth : {1, 2, 4, 8})
        QTest::addRow("%d-bit palette", depth) << flatPng(size, PNG_COLOR_TYPE_PALETTE, depth, red, 1) << red;
    QColor clear = red;
    // 0x80 is 128, which goes into the palette's alpha entry and is expected back from the reader.
    clear.setAlpha(0x80);
    QTest::newRow("1-bit palette, translucent")
        << flatPng(size, PNG_COLOR_TYPE_PALETTE, 1, red, 1, clear.alpha()) << clear;
    QTest::newRow("1-bit grey") << flatPng(size, PNG_COLOR_TYPE_GRAY, 1, {}, 1) << QColor(Qt::white);
    // Low depths are stretched to the full range: 2 of 3 becomes 2 × 85 = 170, or 0xaa, and in the
    // next row 10 of 15 becomes 10 × 17 = 170 as well.
    QTest::newRow("2-bit grey") << flatPng(size, PNG_COLOR_TYPE_GRAY, 2, {}, 2) << grey;
    QTest::newRow("4-bit grey") << flatPng(size, PNG_COLOR_TYPE_GRAY, 4, {}, 10) << grey;
    QTest::newRow("RGB") << flatPng(size, PNG_COLOR_TYPE_RGB, 8, red, 0) << red;
    // Other formats' readers scale through the same shortcut.
    QImage mono(size, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), red.rgb()});
    // Fills with index 1, which is red in the table set above.
    mono.fill(1);
    QTest::newRow("1-bit BMP") << encoded(mono, "bmp") << red;
}

void TestCanvasPictures::lowDepthPicturesKeepTheirColour()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QColor, colour);
    // Empty when libpng gave up while the picture was made, which would otherwise look like a
    // fault in reading.
    QVERIFY(!bytes.isEmpty());
    write(QStringLiteral("flat.png"), bytes); // read by its content, whatever its name
    // Where the picture is not of the colour, or nothing when it is.
    const auto stray = [&](const QImage& picture) -> QString {
        if (picture.isNull())
            return QStringLiteral("no picture");
        // Looks at every pixel, since a scaling error may show only at an edge or in some of the
        // rows.
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                // Alpha is compared here because near() leaves it out; the translucent row depends
                // on it.
                if (!near(c, colour, 3) || std::abs(c.alpha() - colour.alpha()) > 3)
                    return QStringLiteral("%1 at %2, %3 of %4×%5")
                        .arg(c.name(QColor::HexArgb))
                        .arg(x)
                        .arg(y)
                        .arg(picture.width())
                        .arg(picture.height());
            }
        }
        return {};
    };
    // Screen copies at the smaller steps, each well under half the picture.
    for (const QSize shown : {QSize(60, 36), QSize(91, 54), QSize(200, 120)}) {
        // A new cache for each size, or a copy decoded for one size could be used for a smaller
        // one.
        CanvasPictureCache cache(m_dir->path());
        QVERIFY(cache.shown(QStringLiteral("flat.png"), shown).isNull());
        cache.waitForDecodes();
        const QString screen = stray(cache.shown(QStringLiteral("flat.png"), shown));
        QVERIFY2(screen.isEmpty(), qPrintable(screen));
    }
    // No room for any copy: drawn from the small one.
    CanvasPictureCache full(m_dir->path(), 0);
    QVERIFY(full.shown(QStringLiteral("flat.png"), QSize(500, 300)).isNull());
    full.waitForDecodes();
    const QImage small = full.shown(QStringLiteral("flat.png"), QSize(500, 300));
    // Confirms that with a cap of 0 it really is the small copy whose colours are checked next.
    QVERIFY(std::max(small.width(), small.height()) <= CanvasPictureCache::kSmallSide);
    const QString fromSmall = stray(small);
    QVERIFY2(fromSmall.isEmpty(), qPrintable(fromSmall));
    // An export reads the picture whole and scales it to its frame.
    const QString exported = stray(
        full.fullImage(QStringLiteral("flat.png")).scaled(120, 72, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QVERIFY2(exported.isEmpty(), qPrintable(exported));
}

void TestCanvasPictures::largePicturesAreDrawnFromASmallerCopy()
{
    CanvasPictureCache cache(m_dir->path());
    write(QStringLiteral("wide.png"), encoded(filled(8192, 100)));
    // The width comes down to the limit and the height follows in proportion, from 100 to 31.
    QCOMPARE(cache.image(QStringLiteral("wide.png")).size(), QSize(CanvasPictures::kMaxDrawnSide, 31));
    // An export draws from the file at its full size, and keeps nothing.
    QCOMPARE(cache.fullImage(QStringLiteral("wide.png")).size(), QSize(8192, 100));
    // Only the read made by image() is counted; the full-size one is not.
    QCOMPARE(cache.readCount(), 1);
}

// Pictures are handled as QImage throughout, which needs no display.
QTEST_GUILESS_MAIN(TestCanvasPictures)
#include "tst_canvaspictures.moc"
