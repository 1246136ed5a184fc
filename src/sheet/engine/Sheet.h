#pragma once

#include "sheet/engine/CellKey.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

// The look of one cell. A format equal to the default is never stored.
struct CellFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool border = false;
    std::optional<QString> align;  // "l", "c" or "r"; absent: the grid's own alignment
    std::optional<QString> number; // "currency" or "percent"; absent: a plain number
    std::optional<int> decimals;   // places shown; the commands keep it within 0 … 8
    std::optional<int> fill;       // index into the sheet palette
    std::optional<int> color;      // index into the sheet palette

    bool isDefault() const { return *this == CellFormat(); }
    friend bool operator==(const CellFormat&, const CellFormat&) = default;
};

// One spreadsheet: cell texts keyed by cell key ("B6"), and the optional maps
// that stay absent until something first sets them.
struct Sheet {
    QUuid id;
    QString name;
    QMap<QString, QString> cells;
    std::optional<QMap<QString, double>> widths;  // by column letter
    std::optional<QMap<QString, double>> heights; // by row number text ("7")
    std::optional<QMap<QString, CellFormat>> formats;

    friend bool operator==(const Sheet&, const Sheet&) = default;
};

// Sheet files: one compact JSON object per sheet with the keys in a fixed
// order ("id", "name", "cells", then "widths", "heights", "formats" when the
// sheet has them). Reading accepts any key order and ignores unknown keys; a
// missing required key or a value of the wrong type makes the file unreadable.
namespace SheetFile {

// Sheet files are ours but can be edited by hand; anything larger than this is
// not a sheet this program wrote.
inline constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

QString fileName(const QUuid& id); // "<ID>.json", the identifier as DocumentId writes it

// Nothing when the sheet holds a number JSON can't carry (not finite), so a
// written file always reads back.
std::optional<QByteArray> encode(const Sheet& sheet);
std::optional<Sheet> decode(const QByteArray& bytes);
// The legacy single file: an array of sheet objects, all readable or none.
std::optional<QList<Sheet>> decodeList(const QByteArray& bytes);

} // namespace SheetFile
