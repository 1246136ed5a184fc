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

std::optional<QString> decode(const QByteArray& bytes)
{
    if (bytes.contains('\0'))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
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
