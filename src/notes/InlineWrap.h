#pragma once

#include "notes/TextRange.h"

// The formatting bar's wrap command. A selection wrapped in exactly these
// markers loses them; any other selection is wrapped; an empty one gets the
// placeholder between the markers. Afterwards the text between the markers is
// selected, so it can be typed over. Everything is counted in UTF-16 units
// (an inserted marker may merge with its neighbour into one perceived
// character, so counting characters would select the wrong text), and a
// selection that splits a surrogate pair is widened to the whole character.
//
// Markers that are whole lines of their own (a code fence: "```" and a line
// feed, then a line feed and "```") start and end lines: a line feed goes
// before the prefix unless the selection starts a line, and after the suffix
// unless it ends one, since a fence is only recognised at a line start.
TextEdit wrapSelection(const QString& text, std::optional<TextRange> selection, const QString& prefix,
                       const QString& suffix, const QString& placeholder);
