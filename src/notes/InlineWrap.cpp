/*
 * Puts markers around a selection or takes them off again, and returns the new text with the
 * selection to show next. The range is first made valid by clampedSelection and then widened to
 * whole characters, so the offsets after that cut no surrogate pair.
 */
#include "notes/InlineWrap.h"

#include "notes/LineFormatting.h"
#include "notes/NoteText.h"

namespace {

// A caret inside a pair becomes a selection of that character: {1, 0} in a two-unit character
// turns into {0, 1}, then {0, 2}.
TextRange wholeCharacters(TextRange r, QStringView text)
{
    if (NoteText::splitsPair(text, r.location)) {
        --r.location;
        ++r.length;
    }
    if (NoteText::splitsPair(text, r.end()))
        ++r.length;
    return r;
}

} // namespace

TextEdit wrapSelection(const QString& text, std::optional<TextRange> selection, const QString& prefix,
                       const QString& suffix, const QString& placeholder)
{
    const TextRange r = wholeCharacters(clampedSelection(selection, text), text);
    const QString selected = r.length > 0 ? text.mid(r.location, r.length) : placeholder;

    QString replacement;
    QString inner;
    qsizetype innerOffset = 0;
    // The size test keeps prefix and suffix from sharing units: a selected "**" with "**" on both
    // sides is wrapped, not stripped.
    if (selected.size() >= prefix.size() + suffix.size() && selected.startsWith(prefix) && selected.endsWith(suffix)) {
        inner = selected.sliced(prefix.size(), selected.size() - prefix.size() - suffix.size());
        replacement = inner;
    } else {
        inner = selected;
        const bool ownLines = prefix.endsWith(u'\n') && suffix.startsWith(u'\n');
        const bool startsLine = r.location == 0 || text[r.location - 1] == u'\n';
        const bool endsLine = r.end() == text.size() || text[r.end()] == u'\n';
        if (ownLines && !startsLine)
            replacement += u'\n';
        replacement += prefix;
        // Taken after any added line feed and the prefix; when markers are stripped it stays 0.
        innerOffset = replacement.size();
        replacement += selected;
        replacement += suffix;
        if (ownLines && !endsLine)
            replacement += u'\n';
    }

    QString result = text;
    result.replace(r.location, r.length, replacement);
    return {result, {r.location + innerOffset, inner.size()}};
}
