#include "sheet/engine/Sheet.h"

#include "core/DocumentId.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>
#include <limits>

namespace SheetFile {

namespace {

// --- Writing: by hand, because the key order is part of the format and
// QJsonObject sorts its keys.

void writeString(QByteArray& out, const QString& text)
{
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    const char* bytes = utf8.constData();
    const qsizetype size = utf8.size();
    qsizetype plain = 0; // start of the run of bytes copied as they are
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(bytes + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        default: {
            static const char hex[] = "0123456789abcdef";
            const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
            out.append(escape, 6);
        }
        }
    }
    out.append(bytes + plain, size - plain);
    out.append('"');
}

bool writeNumber(QByteArray& out, double value)
{
    if (!std::isfinite(value))
        return false;
    out.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
    return true;
}

void writeKey(QByteArray& out, const char* key, bool& first)
{
    if (!first)
        out.append(',');
    first = false;
    out.append('"');
    out.append(key);
    out.append("\":");
}

void writeBool(QByteArray& out, const char* key, bool value, bool& first)
{
    writeKey(out, key, first);
    out.append(value ? "true" : "false");
}

void writeFormat(QByteArray& out, const CellFormat& f)
{
    bool first = true;
    out.append('{');
    writeBool(out, "bold", f.bold, first);
    writeBool(out, "italic", f.italic, first);
    writeBool(out, "underline", f.underline, first);
    writeBool(out, "strike", f.strike, first);
    writeBool(out, "border", f.border, first);
    if (f.align) {
        writeKey(out, "align", first);
        writeString(out, *f.align);
    }
    if (f.number) {
        writeKey(out, "number", first);
        writeString(out, *f.number);
    }
    for (const auto& [key, value] : {std::pair{"decimals", f.decimals}, {"fill", f.fill}, {"color", f.color}}) {
        if (value) {
            writeKey(out, key, first);
            out.append(QByteArray::number(*value));
        }
    }
    out.append('}');
}

template <typename T, typename WriteValue>
bool writeMap(QByteArray& out, const QMap<QString, T>& map, WriteValue writeValue)
{
    out.append('{');
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!first)
            out.append(',');
        first = false;
        writeString(out, it.key());
        out.append(':');
        if (!writeValue(out, it.value()))
            return false;
    }
    out.append('}');
    return true;
}

// --- Reading.

std::optional<QMap<QString, QString>> readCells(const QJsonValue& value)
{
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

    const auto widths = readSizes(object, QStringLiteral("widths"));
    const auto heights = readSizes(object, QStringLiteral("heights"));
    if (!widths || !heights)
        return std::nullopt;
    sheet.widths = *widths;
    sheet.heights = *heights;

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
    out.reserve(64 + sheet.cells.size() * 16);
    bool first = true;
    out.append('{');
    writeKey(out, "id", first);
    writeString(out, DocumentId::text(sheet.id));
    writeKey(out, "name", first);
    writeString(out, sheet.name);
    writeKey(out, "cells", first);
    writeMap(out, sheet.cells, [](QByteArray& o, const QString& text) {
        writeString(o, text);
        return true;
    });
    if (sheet.widths) {
        writeKey(out, "widths", first);
        if (!writeMap(out, *sheet.widths, writeNumber))
            return std::nullopt;
    }
    if (sheet.heights) {
        writeKey(out, "heights", first);
        if (!writeMap(out, *sheet.heights, writeNumber))
            return std::nullopt;
    }
    if (sheet.formats) {
        writeKey(out, "formats", first);
        writeMap(out, *sheet.formats, [](QByteArray& o, const CellFormat& f) {
            writeFormat(o, f);
            return true;
        });
    }
    out.append('}');
    return out;
}

std::optional<Sheet> decode(const QByteArray& bytes)
{
    const std::optional<QJsonDocument> document = parseJson(bytes);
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
    for (const QJsonValue& value : array) {
        std::optional<Sheet> sheet = readSheet(value);
        if (!sheet)
            return std::nullopt;
        sheets.append(std::move(*sheet));
    }
    return sheets;
}

} // namespace SheetFile
