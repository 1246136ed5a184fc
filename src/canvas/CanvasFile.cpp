/*
 * Turns canvases into compact JSON bytes and back. Encoding walks a canvas through writeDoc and
 * writeItem into a JsonWriter over one byte array, and the writer's ok() decides at the end
 * whether the bytes are handed out. Decoding lets Qt parse the bytes, then passes each known value
 * through a small reader that answers false for what it can't accept; the first refusal travels up
 * through readItem and readDoc, so callers get a complete canvas or nothing. The writing and
 * reading halves must agree on key names. leadingName stands apart: it matches the opening text
 * alone and so depends on the order in which writeDoc puts its first keys.
 */
#include "canvas/CanvasFile.h"

#include "core/DocumentId.h"
#include "core/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace CanvasFile {

namespace {

// --- Writing: in the format's own key order.

void writeItem(JsonWriter& w, const CanvasItem& item)
{
    w.beginObject();
    w.key("id");
    w.string(DocumentId::text(item.id));
    w.key("kind");
    w.string(item.kind);
    w.key("x");
    w.real(item.x);
    w.key("y");
    w.real(item.y);
    w.key("w");
    w.real(item.w);
    w.key("h");
    w.real(item.h);
    w.key("color");
    w.integer(item.color);
    // From here on a key is written only when the item has the field. A field added here needs its
    // counterpart in readItem, or it is lost at the next load.
    w.optionalString("text", item.text);
    if (item.points) {
        w.key("points");
        w.beginArray();
        for (const CanvasPoint& p : *item.points) {
            // Each entry of an array is announced with element(), both the inner list that makes a
            // point and the numbers in it.
            w.element();
            w.beginArray();
            w.element();
            w.real(p.x);
            w.element();
            w.real(p.y);
            // Numbers after x and y are kept in the order they were read, so a point [1, 2, 0.5]
            // is written back with its 0.5.
            for (double e : p.extra) {
                w.element();
                w.real(e);
            }
            w.endArray();
        }
        w.endArray();
    }
    w.optionalString("image", item.image);
    w.optionalString("font", item.font);
    w.optionalBool("bold", item.bold);
    w.optionalBool("italic", item.italic);
    w.optionalString("align", item.align);
    w.optionalInteger("outline", item.outline);
    w.optionalString("outlineWidth", item.outlineWidth);
    w.optionalBool("rounded", item.rounded);
    w.optionalString("thickness", item.thickness);
    w.optionalBool("dashed", item.dashed);
    w.optionalBool("keepRatio", item.keepRatio);
    // An unset rotation stays out of the file, which keeps it distinct from a rotation of 0 after
    // reading back.
    if (item.rotation) {
        w.key("rotation");
        w.real(*item.rotation);
    }
    w.endObject();
}

void writeDoc(JsonWriter& w, const CanvasDoc& doc)
{
    w.beginObject();
    // The id and the name have to stay the first two keys, in this order: leadingName finds
    // nothing in a file that begins otherwise.
    w.key("id");
    w.string(DocumentId::text(doc.id));
    w.key("name");
    w.string(doc.name);
    w.key("width");
    w.real(doc.width);
    w.key("height");
    w.real(doc.height);
    w.optionalInteger("background", doc.background);
    w.key("items");
    w.beginArray();
    for (const CanvasItem& item : doc.items) {
        w.element();
        writeItem(w, item);
    }
    w.endArray();
    w.endObject();
}

// --- Reading. Each reader answers false when the value makes the document
// unreadable; an absent or null optional leaves its field absent.

bool isAbsent(const QJsonValue& value)
{
    // QJsonObject::value answers undefined for a key that isn't there, so a missing key and an
    // explicit null are treated alike.
    return value.isUndefined() || value.isNull();
}

// On false, `into` may already hold the refused text; callers drop the whole object then, so it is
// never used.
bool readText(const QJsonValue& value, QString& into)
{
    if (!value.isString())
        return false;
    into = value.toString();
    // A lone surrogate escape ("\ud800") can't be written back as UTF-8.
    return into.isValidUtf16();
}

bool readReal(const QJsonValue& value, double& into)
{
    if (!value.isDouble())
        return false;
    into = value.toDouble();
    // Infinities and NaN are kept out because encode could not write them back.
    return std::isfinite(into);
}

// Palette indexes: any whole number that fits 64 bits, so 25 or -3 survive and
// are clamped only where they are drawn. 7.0 and 1e2 are whole numbers too.
bool readInteger(const QJsonValue& value, qint64& into)
{
    // toInteger answers its fallback for anything but a whole number within
    // 64 bits (and keeps integers beyond 2^53 exact); two different fallbacks
    // tell a refusal from a number that happens to equal one of them.
    const qint64 first = value.toInteger(0);
    // 2.5 answers 0 and then 1, so it is refused; a real 0 answers 0 both times and a real 1
    // answers 1 both times. Text, null and a missing key give the fallbacks too and are refused
    // the same way.
    if (first != value.toInteger(1))
        return false;
    into = first;
    return true;
}

// Takes JSON's true and false only; 0, 1 or "true" in their place are refused.
bool readBool(const QJsonValue& value, bool& into)
{
    if (!value.isBool())
        return false;
    into = value.toBool();
    return true;
}

bool readId(const QJsonValue& value, QUuid& into)
{
    if (!value.isString())
        return false;
    const std::optional<QUuid> id = DocumentId::read(value.toString());
    if (!id)
        return false;
    into = *id;
    return true;
}

// Tells three cases apart: an absent value answers true and leaves `into` unset, a refused value
// answers false, and an accepted one is stored. T comes from the field, and the reader passed in
// must fill that same type, for example readInteger for a qint64 field.
template <typename T, typename Read>
bool readOptional(const QJsonObject& object, QLatin1String key, std::optional<T>& into, Read read)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return true;
    // Read into a local first, so that a list of points refused halfway never ends up in the
    // field.
    T v {};
    if (!read(value, v))
        return false;
    into = std::move(v);
    return true;
}

// A point is a list of at least two numbers. Shorter points would leave every
// stroke operation without a coordinate, so such a canvas is refused whole.
bool readPoints(const QJsonValue& value, QList<CanvasPoint>& into)
{
    // An empty list is accepted: the item then has points, but none in them, which is not the same
    // as having no "points" key.
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    into.reserve(array.size());
    for (const QJsonValue& entry : array) {
        if (!entry.isArray())
            return false;
        const QJsonArray numbers = entry.toArray();
        // [5] is refused here, while [5, 6] passes with nothing extra.
        if (numbers.size() < 2)
            return false;
        CanvasPoint point;
        if (!readReal(numbers.at(0), point.x) || !readReal(numbers.at(1), point.y))
            return false;
        for (qsizetype i = 2; i < numbers.size(); ++i) {
            double extra = 0;
            if (!readReal(numbers.at(i), extra))
                return false;
            point.extra.append(extra);
        }
        into.append(std::move(point));
    }
    return true;
}

// The kind is only required to be text. A kind this program doesn't know is read and written back
// unchanged.
std::optional<CanvasItem> readItem(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    CanvasItem item;
    using L = QLatin1String;
    // The required keys go straight to their readers without readOptional. A missing key arrives
    // as undefined, which each of these readers refuses, so it needs no check of its own.
    if (!readId(o.value(L("id")), item.id) || !readText(o.value(L("kind")), item.kind)
        || !readReal(o.value(L("x")), item.x) || !readReal(o.value(L("y")), item.y)
        || !readReal(o.value(L("w")), item.w) || !readReal(o.value(L("h")), item.h)
        || !readInteger(o.value(L("color")), item.color))
        return std::nullopt;
    // The key names must match those in writeItem letter for letter. A misspelled one would read
    // as absent and raise no error, and the field would vanish at the next save.
    if (!readOptional(o, L("text"), item.text, readText) || !readOptional(o, L("points"), item.points, readPoints)
        || !readOptional(o, L("image"), item.image, readText) || !readOptional(o, L("font"), item.font, readText)
        || !readOptional(o, L("bold"), item.bold, readBool) || !readOptional(o, L("italic"), item.italic, readBool)
        || !readOptional(o, L("align"), item.align, readText)
        || !readOptional(o, L("outline"), item.outline, readInteger)
        || !readOptional(o, L("outlineWidth"), item.outlineWidth, readText)
        || !readOptional(o, L("rounded"), item.rounded, readBool)
        || !readOptional(o, L("thickness"), item.thickness, readText)
        || !readOptional(o, L("dashed"), item.dashed, readBool)
        || !readOptional(o, L("keepRatio"), item.keepRatio, readBool)
        || !readOptional(o, L("rotation"), item.rotation, readReal))
        return std::nullopt;
    return item;
}

// Reads one canvas for both decode and decodeList. Width and height only have to be finite here;
// zero or negative sides pass, and whether a size is sane is a separate question.
std::optional<CanvasDoc> readDoc(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    CanvasDoc doc;
    using L = QLatin1String;
    if (!readId(o.value(L("id")), doc.id) || !readText(o.value(L("name")), doc.name)
        || !readReal(o.value(L("width")), doc.width) || !readReal(o.value(L("height")), doc.height)
        || !readOptional(o, L("background"), doc.background, readInteger))
        return std::nullopt;
    // Unlike the background, the list of items is required: absent or null refuses the canvas,
    // while [] is a canvas without items.
    const QJsonValue items = o.value(L("items"));
    if (!items.isArray())
        return std::nullopt;
    const QJsonArray array = items.toArray();
    doc.items.reserve(array.size());
    for (const QJsonValue& entry : array) {
        std::optional<CanvasItem> item = readItem(entry);
        if (!item)
            return std::nullopt;
        // The order of the array is kept because it is the stacking order, bottom item first.
        doc.items.append(std::move(*item));
    }
    return doc;
}

std::optional<QJsonDocument> parseJson(const QByteArray& bytes)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Qt also reports an error for empty input and for anything left over after the closing
    // bracket, so a file cut short or with text appended is refused.
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

} // namespace

QString fileName(const QUuid& id)
{
    return DocumentId::text(id) + QStringLiteral(".json");
}

std::optional<QByteArray> encode(const CanvasDoc& doc)
{
    QByteArray out;
    qsizetype points = 0;
    for (const CanvasItem& item : doc.items)
        points += item.points ? item.points->size() : 0;
    // A rough guess to avoid growing the array again and again: 2 items with 100 points in all
    // reserve 128 + 320 + 2400 = 2848 bytes. A longer result still fits, as the array grows when
    // needed.
    out.reserve(128 + doc.items.size() * 160 + points * 24);
    JsonWriter w(out);
    writeDoc(w, doc);
    // Asked once, after everything is written, so a single number that can't be written anywhere
    // in the canvas discards all the bytes.
    if (!w.ok())
        return std::nullopt;
    return out;
}

// Encodes the whole canvas just to count, so it costs as much as an encode. The 0 of a failure is
// unmistakable, since even an empty canvas takes some bytes.
qint64 fileBytes(const CanvasDoc& doc)
{
    const std::optional<QByteArray> bytes = encode(doc);
    return bytes ? bytes->size() : 0;
}

// Counts the item's object alone, without what separates it from its neighbours in the file's
// list.
qint64 itemBytes(const CanvasItem& item)
{
    QByteArray out;
    JsonWriter w(out);
    writeItem(w, item);
    return w.ok() ? out.size() : 0;
}

// The count includes the quotes and any escapes, so the text hi takes 4 bytes.
qint64 stringBytes(const QString& text)
{
    QByteArray out;
    JsonWriter w(out);
    w.string(text);
    return out.size();
}

std::optional<CanvasDoc> decode(const QByteArray& bytes)
{
    const std::optional<QJsonDocument> document = parseJson(bytes);
    // A JSON array is refused here even if it holds a single canvas; that form belongs to
    // decodeList.
    if (!document || !document->isObject())
        return std::nullopt;
    return readDoc(document->object());
}

std::optional<QList<CanvasDoc>> decodeList(const QByteArray& bytes)
{
    const std::optional<QJsonDocument> document = parseJson(bytes);
    if (!document || !document->isArray())
        return std::nullopt;
    // An empty array gives an empty list, which callers can tell from the nothing of a failure.
    QList<CanvasDoc> docs;
    const QJsonArray array = document->array();
    for (const QJsonValue& value : array) {
        std::optional<CanvasDoc> doc = readDoc(value);
        if (!doc)
            return std::nullopt;
        docs.append(std::move(*doc));
    }
    return docs;
}

} // namespace CanvasFile

std::optional<QString> CanvasFile::leadingName(const QByteArray& head)
{
    // Group 1 is the name with its quotes. Stepping over a backslash together with the character
    // after it keeps an escaped quote from ending the name early. The closing quote must be within
    // `head`: a name cut off before it gives no match, never a shortened name.
    static const QRegularExpression start(
        QStringLiteral(R"(^\s*\{\s*"id"\s*:\s*"[^"\\]*"\s*,\s*"name"\s*:\s*("(?:[^"\\]|\\.)*"))"));
    // Cutting the file at a fixed length may split a character at the end of `head`. That does no
    // harm, as the match ends at the name's closing quote, before the damaged spot.
    const QRegularExpressionMatch match = start.match(QString::fromUtf8(head));
    if (!match.hasMatch())
        return std::nullopt;
    // The string read as JSON reads it, escapes and all.
    const QJsonDocument json = QJsonDocument::fromJson("[" + match.captured(1).toUtf8() + "]");
    if (!json.isArray() || !json.array().at(0).isString())
        return std::nullopt;
    return json.array().at(0).toString();
}
