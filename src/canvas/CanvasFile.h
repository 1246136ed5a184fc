#pragma once

#include "canvas/CanvasDoc.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// Canvas files: one compact JSON object per canvas, keys in field order
// ("id", "name", "width", "height", "background" when present, "items"), each
// item with its seven required keys and then only the optional fields it has.
// Reading is strict: any key order, unknown keys ignored (and so dropped at
// the next save), null reads as absent, but a missing required key, a value of
// the wrong type, a fraction where an integer belongs, a number that is not
// finite or an identifier that is not a UUID makes the whole document
// unreadable. Nothing is ever repaired or half read.
namespace CanvasFile {

// Canvas files are ours but can be edited by hand; anything larger than this
// is not a canvas this program wrote (50,000 stroke points take about 1 MB).
inline constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

// "<ID>.json", the id as DocumentId text. Identifiers inside the file are
// DocumentId text too, and read with DocumentId::read.
QString fileName(const QUuid& id);

// Nothing when the canvas holds a number JSON can't carry (not finite), so a
// written file always reads back.
std::optional<QByteArray> encode(const CanvasDoc& doc);
// The bytes a canvas's file, one item of it or a text written as a JSON
// string takes; 0 when it can't be encoded (a number JSON can't carry).
qint64 fileBytes(const CanvasDoc& doc);
qint64 itemBytes(const CanvasItem& item);
qint64 stringBytes(const QString& text);
std::optional<CanvasDoc> decode(const QByteArray& bytes);

// The name of a canvas file as this program writes it ("id" and then
// "name" first), read from the file's first bytes without decoding the rest;
// nothing when the bytes don't begin that way.
std::optional<QString> leadingName(const QByteArray& head);

// The legacy single file: a JSON array of canvases, in array order. Nothing
// when the bytes are not a JSON array or any entry fails to decode: the
// file is taken whole or not at all.
std::optional<QList<CanvasDoc>> decodeList(const QByteArray& bytes);

} // namespace CanvasFile
