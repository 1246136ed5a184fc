#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Cell keys name a sheet's cells: a column letter "A" … "Z" followed by the
// row number 1 … 100 without leading zeros ("B6"). Keys of any other form can
// only come from hand-edited files; they are kept as they are until an edit
// passes over them. The one place that knows the sheet's size and how its
// references are written: the formula language, the files, structural edits
// and the grid all read and write keys through it.
namespace CellKey {

inline constexpr int kColumnCount = 26;
inline constexpr int kRowCount = 100;
inline constexpr int kLastColumn = kColumnCount - 1;
inline constexpr int kLastRow = kRowCount;

// The 26 column letters in order; column index 0 is "A".
const QStringList& columns();

// Slots number the 2,600 cells of a sheet column by column, so A1 is 0, A2 is
// 1 and B1 is 100: the evaluator keeps its values in slot order.
inline constexpr int kSlotCount = kColumnCount * kRowCount;
// The slot of a canonical key (no leading zero, row 1 … 100); -1 for any
// other text.
int slotOf(QStringView key);
QString keyOf(int slot);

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

// A cell on the grid as the view works with it: a column index (0 for "A")
// and a row number.
struct CellPos {
    int column = 0;
    int row = 1;
    bool operator==(const CellPos&) const = default;
};

// Bounds of a block: least and greatest column index, least and greatest row.
struct Bounds {
    int c1 = 0;
    int c2 = 0;
    int r1 = 1;
    int r2 = 1;
    bool operator==(const Bounds&) const = default;
    bool contains(int column, int row) const { return column >= c1 && column <= c2 && row >= r1 && row <= r2; }
};

// A row or column range, inclusive.
struct Span {
    int first = 0;
    int last = 0;
    bool operator==(const Span&) const = default;
};

// A reference as the view reads one it made itself: the first character
// names the column ("A"…"Z", anything else gives 0); the rest is the row, 1
// when it is empty or not a whole number.
CellPos parseRef(const QString& ref);
QString columnLetter(int column);
// Column letter followed by the row; both clamped to the grid.
QString refText(int column, int row);
QString refText(CellPos pos);
Bounds boundsOf(const QString& from, const QString& to);

// Reads a whole text as a signed decimal integer (an optional "+" or "-" and
// ASCII digits only, no spaces); out-of-range values give nothing.
std::optional<qint64> readInteger(QStringView text);

} // namespace CellKey

// Cell texts typed or imported lose leading and trailing spaces (every space
// separator, U+00A0 included) and tabs; line breaks stay.
QString trimCellText(const QString& text);
