#include "notes/NoteImport.h"

#include "platform/SafeFile.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace {

// Windows-1252 where it differs from Latin-1; the five bytes it leaves
// undefined keep their Latin-1 (C1 control) meaning, as browsers decode them.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeWindows1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

QString nameWithoutExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > 0 ? fileName.first(dot) : fileName;
}

} // namespace

NoteImportResult importNoteBytes(const QByteArray& bytes, const QString& fileName)
{
    if (bytes.size() > kMaxNoteImportBytes)
        return {std::nullopt, NoteImportRefusal::tooLarge};
    if (bytes.contains('\0'))
        return {std::nullopt, NoteImportRefusal::notText};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = decodeWindows1252(bytes);
    return {NoteImport{text, nameWithoutExtension(fileName)}, {}};
}

NoteImportResult importNoteFile(const QString& path)
{
    const SafeFile::ReadResult read = SafeFile::read(path, kMaxNoteImportBytes);
    if (!read) {
        const bool tooLarge = read.error == SafeFile::ReadError::tooLarge;
        return {std::nullopt, tooLarge ? NoteImportRefusal::tooLarge : NoteImportRefusal::unreadable};
    }
    return importNoteBytes(*read, QFileInfo(path).fileName());
}
