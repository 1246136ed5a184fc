#pragma once

#include "notes/TextRange.h"

#include <QRegularExpression>
#include <QStringView>

// The formatting bar's line commands rewrite markdown source instead of
// applying styles. Each works on whole touched lines and returns the new text
// with the rewritten lines selected. Positions are UTF-16 code units; results
// are built only from line starts, line ends and lengths written, so they
// never split a character the caller did not split.

// The marker that gives a line its kind, matched at the line's start:
// "#" to "######" and a space; "- [ ] " (or [x], [X]); "- " or "* "; digits, a
// dot and a space; "> ". Built once; its digits are any Unicode decimal digit.
const QRegularExpression& lineMarkerPattern();
// The marker that starts a line (possibly empty).
QStringView lineMarker(QStringView line);

// An absent selection, or one that reaches past the end (a stale one from a
// longer text), is the caret at the end of the text.
TextRange clampedSelection(std::optional<TextRange> selection, QStringView text);

// Toggles or switches one line's marker: the same marker comes off, another
// one is replaced; "1. " numbers the touched lines 1, 2, 3... and comes off
// any numbered line. index is the line's place among the touched lines.
QString applyLinePrefix(const QString& prefix, QStringView line, int index);
// A line without its marker and without "**", "~~", "<u>", "</u>", "`", "*".
QString clearLineFormatting(QStringView line);

TextEdit prefixLines(const QString& text, std::optional<TextRange> selection, const QString& prefix);
TextEdit clearFormatting(const QString& text, std::optional<TextRange> selection);
// Puts a block (a divider, a picture line, a table) on its own lines after
// the touched lines; the caret lands at the start of the line after it.
TextEdit insertBlock(const QString& block, const QString& text, std::optional<TextRange> selection);
