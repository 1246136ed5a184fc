#include "platform/TextImport.h"

#include <QStringDecoder>

#include <array>

namespace TextImport {

namespace {

// 0x80 to 0x9F in Windows-1252; the unassigned five stand for themselves.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QString fromWindows1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = QChar(byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : char16_t(byte));
    }
    return text;
}

namespace {

// The length of the valid UTF-8 sequence at `at` (no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0 when the byte starts none.
qsizetype utf8Sequence(const unsigned char* bytes, qsizetype size, qsizetype at)
{
    const unsigned char lead = bytes[at];
    qsizetype length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > size)
        return 0;
    if (bytes[at + 1] < low || bytes[at + 1] > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if (bytes[at + i] < 0x80 || bytes[at + i] > 0xBF)
            return 0;
    }
    return length;
}

// The bytes as UTF-8 when every sequence is valid (a leading byte-order
// mark is no part of the text), else nothing.
std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> decodeMostlyUtf8(const QByteArray& bytes)
{
    const bool littleEndian = bytes.startsWith("\xFF\xFE");
    if (littleEndian || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        QString text = utf16.decode(QByteArrayView(bytes).sliced(2));
        if (text.contains(QChar(0)))
            return std::nullopt;
        return text;
    }
    if (bytes.contains('\0'))
        return std::nullopt;
    if (std::optional<QString> text = strictUtf8(bytes))
        return text;
    // Run by run: valid stretches as UTF-8, each stray byte as Windows-1252.
    QString text;
    text.reserve(bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype at = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    qsizetype runStart = at;
    const auto flush = [&](qsizetype end) {
        if (end > runStart)
            text += QString::fromUtf8(bytes.constData() + runStart, end - runStart);
    };
    while (at < size) {
        if (data[at] < 0x80) {
            ++at;
            continue;
        }
        if (const qsizetype length = utf8Sequence(data, size, at)) {
            at += length;
            continue;
        }
        flush(at);
        const unsigned char byte = data[at];
        text += QChar(byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : char16_t(byte));
        runStart = ++at;
    }
    flush(size);
    return text;
}

std::optional<QString> decode(const QByteArray& bytes)
{
    // A byte-order mark names the encoding: UTF-16 as such, and UTF-8 read
    // as the rest of the text allows (a stray byte alone as Windows-1252).
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xEF\xBB\xBF"))
        return decodeMostlyUtf8(bytes);
    if (bytes.contains('\0'))
        return std::nullopt;
    if (std::optional<QString> text = strictUtf8(bytes))
        return text;
    return fromWindows1252(bytes);
}

Result read(const QString& path, qint64 maxBytes)
{
    Result result;
    const SafeFile::ReadResult bytes = SafeFile::read(path, maxBytes);
    if (!bytes) {
        switch (bytes.error) {
        case SafeFile::ReadError::missing: result.refusal = Refusal::missing; break;
        case SafeFile::ReadError::notRegular: result.refusal = Refusal::notRegular; break;
        case SafeFile::ReadError::tooLarge: result.refusal = Refusal::tooLarge; break;
        case SafeFile::ReadError::empty:
        case SafeFile::ReadError::unreadable: result.refusal = Refusal::unreadable; break;
        }
        return result;
    }
    result.text = decode(*bytes);
    if (!result.text)
        result.refusal = Refusal::notText;
    return result;
}

} // namespace TextImport
