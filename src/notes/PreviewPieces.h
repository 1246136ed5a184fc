#pragma once

#include <QList>
#include <QStringList>
#include <QStringView>

// How the formatted view cuts a block into pieces that are laid out and
// formatted on their own, so no step's work grows with the size of a line, a
// code block or a table: only the pieces in view are ever built.
namespace PreviewPieces {

// Inline text of up to kWholeUnits UTF-16 units is laid out whole: only a
// paragraph far longer than any ordinary one comes in pieces, of at most
// kTextUnits units (a row's layout costs more than its length: one of 20,000
// units dense with marks took a quarter of a second).
constexpr qsizetype kWholeUnits = 20'000;
constexpr qsizetype kTextUnits = 2'000;
// A code piece holds at most this many lines and units.
constexpr int kCodeLines = 100;
constexpr qsizetype kCodeUnits = 2000;
// A table piece holds at most this many rows and units of cell text; a row
// with more text is shown in parts, each holding the next slice of every
// cell. Columns past this count are never laid out (they could not fit).
constexpr int kTableRows = 25;
constexpr qsizetype kTableUnits = 4000;
constexpr qsizetype kCellSliceUnits = 500;
constexpr int kMaxColumns = 64;

// One piece of a text: [from, to). `underlined` says the piece starts inside
// an underline ("<u>" and "</u>" both switch it).
struct TextPiece {
    qsizetype from = 0;
    qsizetype to = 0;
    bool underlined = false;
    friend bool operator==(const TextPiece&, const TextPiece&) = default;
};

// Inline text: cut in the second half of a piece where each side reads as it
// does within the whole (after a space outside every span, or at an
// underline tag); failing that after any space there, else inside a word,
// never inside a surrogate pair or an underline tag. Every text gives at
// least one piece.
QList<TextPiece> cutText(QStringView text, qsizetype limit = kTextUnits, qsizetype whole = kWholeUnits);

// Code: pieces end at line feeds (which belong to no piece), with at most
// `lines` lines and `limit` units; a longer line is cut inside.
QList<TextPiece> cutCode(QStringView text, int lines = kCodeLines, qsizetype limit = kCodeUnits);

// A piece of a table: rows [firstRow, firstRow + rowCount), or, for a row
// too long for one piece, slice `part` of that one row's cells (part -1 for
// whole rows); `lastPart` marks the row's last slice.
struct TablePiece {
    int firstRow = 0;
    int rowCount = 0;
    int part = -1;
    bool lastPart = true;
    friend bool operator==(const TablePiece&, const TablePiece&) = default;
};
QList<TablePiece> cutTable(const QList<QStringList>& rows, int maxRows = kTableRows, qsizetype limit = kTableUnits,
                           qsizetype slice = kCellSliceUnits);

// The text of one cell in a table piece: the whole cell, or its slice.
QString cellText(const QList<QStringList>& rows, const TablePiece& piece, int row, int column,
                 qsizetype slice = kCellSliceUnits);

} // namespace PreviewPieces
