#pragma once

#include <QList>
#include <QString>

// An item's text can be as long as the file allows (megabytes, one unbroken
// word, a million short lines). Everything that shows it on one line, in a
// tooltip or to assistive technology works on a bounded beginning, and the
// in-place editor gets it in pieces it can lay out one at a time. Cuts fall
// between characters as the reader sees them, never inside an emoji or
// between a letter and its accents.
namespace TodoText {

// More than any one-line view of a row can show.
constexpr qsizetype kShownLength = 400;
// The in-place editor's pieces: small enough that laying one out is quick.
constexpr qsizetype kEditorPiece = 1024;

// Where a cut at or before `at` falls: the nearest boundary between two
// characters as shown. A run of accents longer than the look-back is cut
// between code points instead.
qsizetype cutBefore(const QString& text, qsizetype at);

// The text's beginning, at most `length` units long, with "…" added when the
// text goes on; the text itself when it is short.
QString beginning(const QString& text, qsizetype length = kShownLength);

// Where the text falls into pieces of at most about `piece` units: the end of
// each piece, the last being the text's size. A piece ends after white space
// where one is near, so words stay whole.
QList<qsizetype> pieceEnds(const QString& text, qsizetype piece = kEditorPiece);

} // namespace TodoText
