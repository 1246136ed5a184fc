/*
 * Looks up one key in a property list's top-level dictionary and returns its text or the reason
 * there is none. topLevelText() chooses the reader by the first bytes: the XML one streams through
 * the entries, the binary one checks the trailer and then follows references through the offset
 * table. Both stop at the first entry with the wanted key, so whatever follows it is not examined.
 */
#include "browser/PropertyList.h"

#include <QXmlStreamReader>

namespace PropertyList {
namespace {

TextResult failure(ReadError error)
{
    TextResult result;
    result.error = error;
    return result;
}

// `error` keeps its default, notPropertyList, even on success, so callers must test the result
// before they read it.
TextResult found(QString text)
{
    TextResult result;
    result.text = std::move(text);
    return result;
}

TextResult readXml(const QByteArray& bytes, const QString& key)
{
    QXmlStreamReader xml(bytes);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist"))
        return failure(ReadError::notPropertyList);
    if (!xml.readNextStartElement())
        return failure(xml.hasError() ? ReadError::notPropertyList : ReadError::notDictionary);
    if (xml.name() != QLatin1String("dict"))
        return failure(ReadError::notDictionary);

    // Entries come as <key> followed by one value element.
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("key"))
            return failure(ReadError::notPropertyList);
        const QString name = xml.readElementText();
        // Without an error, a failed read here means the dictionary closed after a key that has no
        // value.
        if (xml.hasError() || !xml.readNextStartElement())
            return failure(ReadError::notPropertyList);
        if (name != key) {
            // Skips the whole value with all it contains, so a key inside a nested dictionary is
            // never taken for a top-level one.
            xml.skipCurrentElement();
            continue;
        }
        if (xml.name() != QLatin1String("string"))
            return failure(ReadError::notText);
        QString text = xml.readElementText();
        if (xml.hasError())
            return failure(ReadError::notPropertyList);
        return found(std::move(text));
    }
    // The loop ends at the closing tag or at an error, so a file cut short counts as damaged, not
    // as lacking the key.
    return failure(xml.hasError() ? ReadError::notPropertyList : ReadError::missingKey);
}

// The binary form: a header, the objects, a table of their offsets and a
// 32-byte trailer saying how wide the offsets and references are.
class BinaryReader
{
public:
    // Only a reference is kept: the bytes must outlive the reader.
    explicit BinaryReader(const QByteArray& bytes)
        : m_bytes(bytes)
    {
    }

    TextResult read(const QString& key)
    {
        // Must come first: it fills in the widths, the object count and the table's place that the
        // lookups below rely on.
        if (!readTrailer())
            return failure(ReadError::notPropertyList);
        const auto top = objectOffset(m_topObject);
        if (!top)
            return failure(ReadError::notPropertyList);
        const auto marker = byteAt(*top);
        if (!marker)
            return failure(ReadError::notPropertyList);
        // A marker's upper half is the object's type, the lower its count: 0xD3 is a dictionary of
        // three entries.
        if ((*marker >> 4) != 0xD)
            return failure(ReadError::notDictionary);
        const auto count = lengthAt(*top);
        if (!count)
            return failure(ReadError::notPropertyList);
        // Key references, then as many value references; both before the table.
        const quint64 keyRefs = count->second;
        // The count is held to the file's size before it is multiplied, so the product can't
        // overflow, and keyRefs is held to the table's start so the subtraction can't wrap.
        if (count->first > quint64(m_bytes.size()) || keyRefs > m_tableOffset
            || 2 * count->first * m_refSize > m_tableOffset - keyRefs)
            return failure(ReadError::notPropertyList);
        const quint64 valueRefs = keyRefs + count->first * m_refSize;
        // With three entries, one-byte references and keyRefs at 9, valueRefs is 12; entry 1 has
        // its key reference at 10 and its value reference at 13.
        for (quint64 i = 0; i < count->first; ++i) {
            const auto keyRef = unsignedAt(keyRefs + i * m_refSize, m_refSize);
            if (!keyRef)
                return failure(ReadError::notPropertyList);
            const auto name = textObject(*keyRef);
            if (!name)
                return failure(ReadError::notPropertyList);
            if (*name != key)
                continue;
            const auto valueRef = unsignedAt(valueRefs + i * m_refSize, m_refSize);
            if (!valueRef)
                return failure(ReadError::notPropertyList);
            auto text = textObject(*valueRef);
            // textObject() gives the same empty answer for a value of another type and for one it
            // can't read, so both end as notText.
            if (!text)
                return failure(ReadError::notText);
            return found(std::move(*text));
        }
        return failure(ReadError::missingKey);
    }

private:
    static constexpr quint64 kHeaderSize = 8;
    static constexpr quint64 kTrailerSize = 32;

    bool readTrailer()
    {
        const quint64 size = quint64(m_bytes.size());
        // A shorter file would make the subtraction below wrap round.
        if (size < kHeaderSize + kTrailerSize)
            return false;
        const quint64 trailer = size - kTrailerSize;
        m_offsetSize = quint8(m_bytes.at(qsizetype(trailer + 6)));
        m_refSize = quint8(m_bytes.at(qsizetype(trailer + 7)));
        const auto objects = unsignedAt(trailer + 8, 8);
        const auto top = unsignedAt(trailer + 16, 8);
        const auto table = unsignedAt(trailer + 24, 8);
        if (!objects || !top || !table)
            return false;
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return false;
        // Every count is checked against the bytes we hold before any multiply.
        if (*objects == 0 || *objects > size || *top >= *objects || *table < kHeaderSize || *table > trailer)
            return false;
        // The whole table must fit before the trailer: 10 objects with 2-byte offsets need 20
        // bytes. objectOffset() counts on this for any index below the object count.
        if (*objects * m_offsetSize > trailer - *table)
            return false;
        m_objectCount = *objects;
        m_topObject = *top;
        m_tableOffset = *table;
        return true;
    }

    std::optional<quint8> byteAt(quint64 at) const
    {
        if (at >= quint64(m_bytes.size()))
            return std::nullopt;
        return quint8(m_bytes.at(qsizetype(at)));
    }

    std::optional<quint64> unsignedAt(quint64 at, quint64 width) const
    {
        // Compares the width with the bytes left instead of adding it to `at`, a sum that could
        // wrap for a huge offset.
        if (width > 8 || at > quint64(m_bytes.size()) || width > quint64(m_bytes.size()) - at)
            return std::nullopt;
        quint64 value = 0;
        // The most significant byte comes first: 0x01 0x2C gives 300.
        for (quint64 i = 0; i < width; ++i)
            value = (value << 8) | quint8(m_bytes.at(qsizetype(at + i)));
        return value;
    }

    // Objects live between the header and the offset table.
    std::optional<quint64> objectOffset(quint64 index) const
    {
        if (index >= m_objectCount)
            return std::nullopt;
        const auto offset = unsignedAt(m_tableOffset + index * m_offsetSize, m_offsetSize);
        if (!offset || *offset < kHeaderSize || *offset >= m_tableOffset)
            return std::nullopt;
        return offset;
    }

    // The element count of the object at `at`, and where its contents start.
    // Counts of 15 and more follow the marker as an integer object.
    std::optional<std::pair<quint64, quint64>> lengthAt(quint64 at) const
    {
        const auto marker = byteAt(at);
        if (!marker)
            return std::nullopt;
        const quint64 small = *marker & 0x0F;
        // 0x53 means a length of 3 with the contents one byte on. 0x5F 0x10 0x20 means the length
        // is in the one-byte integer after the marker: 32, with the contents three bytes on.
        if (small != 0x0F)
            return std::pair{small, at + 1};
        const auto intMarker = byteAt(at + 1);
        if (!intMarker || (*intMarker >> 4) != 0x1 || (*intMarker & 0x0F) > 3)
            return std::nullopt;
        // The integer's lower half is a power of two, so 0 to 3 stand for 1, 2, 4 and 8 bytes.
        const quint64 width = quint64(1) << (*intMarker & 0x0F);
        const auto length = unsignedAt(at + 2, width);
        if (!length)
            return std::nullopt;
        return std::pair{*length, at + 2 + width};
    }

    std::optional<QString> textObject(quint64 index) const
    {
        const auto at = objectOffset(index);
        if (!at)
            return std::nullopt;
        const auto marker = byteAt(*at);
        const auto length = lengthAt(*at);
        if (!marker || !length)
            return std::nullopt;
        const quint64 start = length->second;
        // A long length field can push the start up to the table or past it; zero then keeps the
        // subtraction from wrapping.
        const quint64 available = m_tableOffset > start ? m_tableOffset - start : 0;
        switch (*marker >> 4) {
        case 0x5: // ASCII
        case 0x7: // UTF-8
            if (length->first > available)
                return std::nullopt;
            return QString::fromUtf8(m_bytes.constData() + start, qsizetype(length->first));
        case 0x6: { // UTF-16, big-endian
            // The length counts 16-bit units, not bytes. Halving the room avoids doubling a length
            // that may be close to the 64-bit limit.
            if (length->first > available / 2)
                return std::nullopt;
            QString text(qsizetype(length->first), Qt::Uninitialized);
            // The check above keeps each pair of bytes before the table, so unsignedAt() has a
            // value to give here.
            for (quint64 i = 0; i < length->first; ++i)
                text[qsizetype(i)] = QChar(quint16(*unsignedAt(start + 2 * i, 2)));
            return text;
        }
        default:
            return std::nullopt;
        }
    }

    const QByteArray& m_bytes;
    quint8 m_offsetSize = 0;
    quint8 m_refSize = 0;
    quint64 m_objectCount = 0;
    quint64 m_topObject = 0;
    quint64 m_tableOffset = 0;
};

} // namespace

TextResult topLevelText(const QByteArray& bytes, const QString& key)
{
    // Anything without this prefix, empty input included, goes to the XML reader, which reports
    // notPropertyList if it finds no <plist>.
    if (bytes.startsWith("bplist0"))
        return BinaryReader(bytes).read(key);
    return readXml(bytes, key);
}

} // namespace PropertyList
