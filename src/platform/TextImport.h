#pragma once

#include "platform/SafeFile.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Text files the user opens or drops on a tool (CSV, markdown, plain text):
// read with a size cap and turned into text by one rule, so a file reads the
// same in every tool.
namespace TextImport {

// Why a file gave no text. The first four come from the read itself.
enum class Refusal { missing, notRegular, tooLarge, unreadable, notText };

struct Result {
    std::optional<QString> text;
    Refusal refusal = Refusal::missing;
    explicit operator bool() const { return text.has_value(); }
    const QString& operator*() const { return *text; }
    const QString* operator->() const { return &*text; }
};

// Bytes as text. A byte-order mark decides: UTF-16 (little- or big-endian)
// or UTF-8, read as decodeMostlyUtf8 does, the mark itself never part of the
// text. Without one: nothing when a byte is zero (that is not a text file),
// else UTF-8 when valid, else Windows-1252, the encoding of text written on
// Windows that isn't UTF-8. Empty bytes are empty text.
std::optional<QString> decode(const QByteArray& bytes);

// Another program's version of a document kept as UTF-8: a UTF-16 text
// with a byte-order mark is read as UTF-16; otherwise every valid UTF-8
// sequence is read as UTF-8 and each byte that is not part of one on its own
// as Windows-1252, so a line added in another encoding never changes how
// the rest of the text reads. Nothing when a byte is zero (no text).
std::optional<QString> decodeMostlyUtf8(const QByteArray& bytes);

// Windows-1252: Latin-1 except for 0x80 to 0x9F, which hold the euro sign,
// curly quotes, dashes and the ellipsis instead of invisible controls. The
// five bytes it leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their
// Latin-1 meaning.
QString fromWindows1252(const QByteArray& bytes);

// Reads a file to import as text: only a regular file of at most maxBytes,
// the size checked before a byte is read (a FIFO, a device or a huge file is
// refused at once), then decoded as above.
Result read(const QString& path, qint64 maxBytes);

} // namespace TextImport
