#pragma once

#include <QList>
#include <QStringList>
#include <QStringView>

#include <map>
#include <utility>

// How the formatted view cuts a block into pieces that are laid out and
// formatted on their own, so no step's work grows with the size of a line, a
// code block or a table: only the pieces in view are ever built.
namespace PreviewPieces {

// Inline text of up to kWholeUnits UTF-16 units is laid out whole: only a
// paragraph far longer than any ordinary one comes in pieces, of at most
// kTextUnits units of its shown text (a row's layout costs more than its
// length: one of 20,000 units dense with marks took a quarter of a second).
// Such a paragraph is read as a whole and each piece shows its stretch of
// the whole (see FormattedText), so a piece may start or end inside a span.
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

// A grapheme cluster is laid out and shaped whole: one of thousands of units
// (a letter under 50,000 accents, Arabic harakat by the thousand, a chain of
// emoji joined by ZWJ) cost seconds, growing with the square of its length,
// and could not wrap. One longer than kClusterUnits is shown plainer: cut
// into shaping runs of at most kClusterRunUnits, its joiners shown as
// non-joiners so its emoji stand and wrap one by one. No real character is
// half as long.
constexpr qsizetype kClusterUnits = 64;
constexpr qsizetype kClusterRunUnits = 32;

// Where the overlong clusters of a text are cut into shaping runs
// (ascending, never inside a surrogate pair), and the ranges they cover.
struct ClusterCuts {
    QList<qsizetype> cuts;
    QList<std::pair<qsizetype, qsizetype>> overlong;
    bool isEmpty() const { return cuts.isEmpty(); }
};
ClusterCuts overlongClusters(QStringView text, qsizetype limit = kClusterUnits, qsizetype run = kClusterRunUnits);

// One piece of a text: [from, to).
struct TextPiece {
    qsizetype from = 0;
    qsizetype to = 0;
    friend bool operator==(const TextPiece&, const TextPiece&) = default;
};

// Where a piece of shown text starting at `from` ends at the latest: after
// the last space in the second half of `limit` units, else `limit` units on,
// never inside a surrogate pair; the text's end when it is that near.
qsizetype pieceEnd(QStringView text, qsizetype from, qsizetype limit = kTextUnits);

// Shown text cut by pieceEnd alone, from `from` on: the pieces of a long
// paragraph until its layout says where its lines start. Every text gives at
// least one piece.
QList<TextPiece> cutText(QStringView text, qsizetype from = 0, qsizetype limit = kTextUnits);

// Code: pieces end at line feeds (which belong to no piece), with at most
// `lines` lines and `limit` units; a longer line is cut inside.
QList<TextPiece> cutCode(QStringView text, int lines = kCodeLines, qsizetype limit = kCodeUnits);

// Which way each paragraph of a text goes laid out whole: that of its first
// strong letter. Paragraphs end where a text document ends them (line feed,
// carriage return, paragraph separator), so a piece cut from inside a line of
// code goes the way the whole line does. Each paragraph is read once.
class ParagraphDirections
{
public:
    // Whether the paragraph holding unit `at` of `text` goes right to left;
    // `text` is the same at every call.
    bool rightToLeftAt(QStringView text, qsizetype at);

private:
    std::map<qsizetype, std::pair<qsizetype, bool>> m_known; // start: end, right to left
};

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

// Slice `part` of a cell of `sourceUnits` units whose shown text is `shown`:
// the cell comes in as many slices as its source needs, of about even
// length, each ending after a space where one is near; past its last slice,
// an empty piece.
TextPiece cellSlice(QStringView shown, qsizetype sourceUnits, int part, qsizetype slice = kCellSliceUnits);

} // namespace PreviewPieces
