/*
 * Turns a Sheet into JSON bytes and back. encode streams the keys into a byte array through
 * JsonWriter, while decode and decodeList parse with Qt and hand each object to readSheet, which
 * fills a sheet field by field with the small readers above it. Those readers report a bad value
 * as an empty optional or false, and their callers pass it on at once, so the outcome is a whole
 * sheet or nothing. Writing and reading share no table of keys: a key added or renamed on one side
 * has to be changed on the other.
 */
#include "sheet/engine/Sheet.h"

#include "core/DocumentId.h"
#include "core/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace SheetFile {

namespace {

// --- Writing: in the format's own key order.

void writeFormat(JsonWriter& w, const CellFormat& f)
{
    w.beginObject();
    // All five flags are written, false ones too, because readFormat refuses a format in which one
    // is missing.
    for (const auto& [key, on] : {std::pair {"bold", f.bold}, {"italic", f.italic}, {"underline", f.underline},
                                  {"strike", f.strike}, {"border", f.border}}) {
        w.key(key);
        w.boolean(on);
    }
    w.optionalString("align", f.align);
    w.optionalString("number", f.number);
    w.optionalInteger("decimals", f.decimals);
    w.optionalInteger("fill", f.fill);
    w.optionalInteger("color", f.color);
    w.endObject();
}

// Writes a map as one JSON object, with writeValue putting out the value after each key. QMap runs
// in ascending key order, so equal maps come out in the same sequence. It is the order of strings,
// not of the grid: A10 comes before A2.
template <typename T, typename WriteValue>
void writeMap(JsonWriter& w, const QMap<QString, T>& map, WriteValue writeValue)
{
    w.beginObject();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        w.key(it.key());
        writeValue(it.value());
    }
    w.endObject();
}

// --- Reading.

std::optional<QMap<QString, QString>> readCells(const QJsonValue& value)
{
    // A sheet without "cells" ends here too, as a missing key yields an undefined value, which is
    // no object. An empty object is fine and gives an empty map.
    if (!value.isObject())
        return std::nullopt;
    QMap<QString, QString> cells;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        cells.insert(it.key(), it.value().toString());
    }
    return cells;
}

// Missing or null reads as absent (the outer optional holds a value); a
// value of the wrong type makes the sheet unreadable (the outer optional is empty).
std::optional<std::optional<QMap<QString, double>>> readSizes(const QJsonObject& sheet, const QString& key)
{
    const QJsonValue value = sheet.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<QMap<QString, double>>();
    if (!value.isObject())
        return std::nullopt;
    QMap<QString, double> sizes;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A number beyond the double range reads as infinity, which could
        // never be written back.
        if (!it.value().isDouble() || !std::isfinite(it.value().toDouble()))
            return std::nullopt;
        sizes.insert(it.key(), it.value().toDouble());
    }
    return std::optional(sizes);
}

// An optional text field: absent or null is fine, a non-text is not.
bool readOptionalText(const QJsonObject& object, const QString& key, std::optional<QString>& into)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    into = value.toString();
    return true;
}

// An optional integer: a JSON number with no fraction that fits an int.
bool readOptionalInt(const QJsonObject& object, const QString& key, std::optional<int>& into)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // The range is tested while the number is still a double, since converting one outside the
    // range of int is undefined behaviour. So 3.0 becomes 3, while 2.5 and 3000000000 are refused.
    if (number != std::trunc(number) || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return false;
    into = int(number);
    return true;
}

std::optional<CellFormat> readFormat(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    CellFormat f;
    // Pairs each key with the field of f it fills. Every flag listed here is required, so adding
    // one makes files written without it unreadable.
    const std::pair<const char*, bool*> flags[] = {
        {"bold", &f.bold}, {"italic", &f.italic}, {"underline", &f.underline}, {"strike", &f.strike},
        {"border", &f.border}};
    for (const auto& [key, field] : flags) {
        const QJsonValue flag = object.value(QLatin1String(key));
        if (!flag.isBool())
            return std::nullopt;
        *field = flag.toBool();
    }
    if (!readOptionalText(object, QStringLiteral("align"), f.align)
        || !readOptionalText(object, QStringLiteral("number"), f.number)
        || !readOptionalInt(object, QStringLiteral("decimals"), f.decimals)
        || !readOptionalInt(object, QStringLiteral("fill"), f.fill)
        || !readOptionalInt(object, QStringLiteral("color"), f.color))
        return std::nullopt;
    return f;
}

std::optional<Sheet> readSheet(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    Sheet sheet;

    const QJsonValue id = object.value(QStringLiteral("id"));
    if (!id.isString())
        return std::nullopt;
    // Text that is no identifier makes the whole sheet unreadable; no new id is made up in its
    // place.
    const std::optional<QUuid> uuid = DocumentId::read(id.toString());
    if (!uuid)
        return std::nullopt;
    sheet.id = *uuid;

    const QJsonValue name = object.value(QStringLiteral("name"));
    if (!name.isString())
        return std::nullopt;
    sheet.name = name.toString();

    std::optional<QMap<QString, QString>> cells = readCells(object.value(QStringLiteral("cells")));
    if (!cells)
        return std::nullopt;
    sheet.cells = std::move(*cells);

    // The outer optional tells whether the value could be read, the inner one whether the sheet
    // has such sizes at all. Only an empty outer one refuses the sheet; the inner one is copied as
    // it is and may be absent.
    const auto widths = readSizes(object, QStringLiteral("widths"));
    const auto heights = readSizes(object, QStringLiteral("heights"));
    if (!widths || !heights)
        return std::nullopt;
    sheet.widths = *widths;
    sheet.heights = *heights;

    // Absent or null leaves formats unset, while an empty object sets an empty map. encode and the
    // equality of Sheet tell the two apart as well, so the difference survives writing and reading
    // back.
    const QJsonValue formats = object.value(QStringLiteral("formats"));
    if (!formats.isUndefined() && !formats.isNull()) {
        if (!formats.isObject())
            return std::nullopt;
        QMap<QString, CellFormat> map;
        const QJsonObject formatObject = formats.toObject();
        for (auto it = formatObject.begin(); it != formatObject.end(); ++it) {
            const std::optional<CellFormat> format = readFormat(it.value());
            if (!format)
                return std::nullopt;
            map.insert(it.key(), *format);
        }
        sheet.formats = std::move(map);
    }
    return sheet;
}

std::optional<QJsonDocument> parseJson(const QByteArray& bytes)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

} // namespace

QString fileName(const QUuid& id)
{
    return DocumentId::text(id) + QStringLiteral(".json");
}

std::optional<QByteArray> encode(const Sheet& sheet)
{
    QByteArray out;
    // Only an estimate to save reallocations: 100 cells reserve 64 + 1600 bytes, and the array
    // still grows when the texts need more.
    out.reserve(64 + sheet.cells.size() * 16);
    JsonWriter w(out);
    w.beginObject();
    w.key("id");
    w.string(DocumentId::text(sheet.id));
    w.key("name");
    w.string(sheet.name);
    w.key("cells");
    // Written even when there are no cells, since readCells insists on the object. The three
    // optional maps below are left out when unset.
    writeMap(w, sheet.cells, [&w](const QString& text) { w.string(text); });
    const auto number = [&w](double size) { w.real(size); };
    if (sheet.widths) {
        w.key("widths");
        writeMap(w, *sheet.widths, number);
    }
    if (sheet.heights) {
        w.key("heights");
        writeMap(w, *sheet.heights, number);
    }
    if (sheet.formats) {
        w.key("formats");
        writeMap(w, *sheet.formats, [&w](const CellFormat& f) { writeFormat(w, f); });
    }
    w.endObject();
    // A size JSON cannot hold: nothing is written rather than a broken file.
    if (!w.ok())
        return std::nullopt;
    return out;
}

std::optional<Sheet> decode(const QByteArray& bytes)
{
    const std::optional<QJsonDocument> document = parseJson(bytes);
    // Valid JSON of another shape, such as an array at the top, is refused like a parse error.
    if (!document || !document->isObject())
        return std::nullopt;
    return readSheet(document->object());
}

std::optional<QList<Sheet>> decodeList(const QByteArray& bytes)
{
    const std::optional<QJsonDocument> document = parseJson(bytes);
    if (!document || !document->isArray())
        return std::nullopt;
    QList<Sheet> sheets;
    const QJsonArray array = document->array();
    // One unreadable entry discards those already read: with a bad second entry of three the
    // result is nothing, not a list of one. An empty array is no failure and gives an empty list.
    for (const QJsonValue& value : array) {
        std::optional<Sheet> sheet = readSheet(value);
        if (!sheet)
            return std::nullopt;
        sheets.append(std::move(*sheet));
    }
    return sheets;
}

} // namespace SheetFile
