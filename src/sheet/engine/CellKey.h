#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Cell keys name a sheet's cells: a column letter "A" … "Z" followed by the
// row number 1 … 100 without leading zeros ("B6"). Keys of any other form can
// only come from hand-edited files; they are kept as they are until an edit
// passes over them.
namespace CellKey {

inline constexpr int kColumnCount = 26;
inline constexpr int kRowCount = 100;

// The 26 column letters in order; column index 0 is "A".
const QStringList& columns();

// A key read loosely, as structural edits and the exporter read it: a letter
// "A" … "Z" and the rest read as a signed decimal integer. The row may lie off
// the sheet (0, negative, beyond 100).
struct Position {
    int column = 0;
    qint64 row = 0;
    friend bool operator==(const Position&, const Position&) = default;
};
std::optional<Position> parse(QStringView key);

// The canonical key text for a position; the caller checks it is on the sheet.
QString make(int column, qint64 row);

inline bool onSheet(const Position& p)
{
    return p.column >= 0 && p.column < kColumnCount && p.row >= 1 && p.row <= kRowCount;
}

// Reads a whole text as a signed decimal integer (an optional "+" or "-" and
// ASCII digits only, no spaces); out-of-range values give nothing.
std::optional<qint64> readInteger(QStringView text);

} // namespace CellKey

// Cell texts typed or imported lose leading and trailing spaces (every space
// separator, U+00A0 included) and tabs; line breaks stay.
QString trimCellText(const QString& text);
