/*
 * Rewrites whole lines of a note: toggles line markers, clears formatting and inserts blocks. Each
 * edit clamps the selection and widens it to the lines it touches. Prefixing and clearing then
 * share rewriteLines, which hands over one line at a time, while insertBlock uses only the end of
 * the touched lines. The input text is left alone; the result comes back with its new selection.
 */
#include "notes/LineFormatting.h"

#include "notes/NoteText.h"

namespace {

// The touched lines of a clamped selection: from the start of the line that
// holds its start to after the line break of the line that holds its last
// character (a caret touches its own line).
struct TouchedBlock {
    qsizetype start = 0;
    qsizetype end = 0;
};

// Looking at the last selected unit, not the one after it, keeps a selection that ends just after
// a line feed from touching the next line.
TouchedBlock touchedBlock(QStringView text, TextRange selection)
{
    const qsizetype start = NoteText::lineStart(text, selection.location);
    const qsizetype last = selection.length > 0 ? selection.end() - 1 : selection.location;
    qsizetype end = NoteText::lineEnd(text, last);
    if (end < text.size())
        ++end;
    return {start, end};
}

// A digit beyond the basic plane takes two units, and half a pair is no digit to QChar::isDigit.
// An empty view gives 0.
char32_t firstCodePoint(QStringView s)
{
    if (s.size() >= 2 && s[0].isHighSurrogate() && s[1].isLowSurrogate())
        return QChar::surrogateToUcs4(s[0], s[1]);
    return s.isEmpty() ? 0 : s[0].unicode();
}

// The callback gets each line without its line feed, and an index that starts at 0 with the first
// touched line.
template<typename Rewrite>
TextEdit rewriteLines(const QString& text, std::optional<TextRange> selection, Rewrite rewrite)
{
    const TouchedBlock block = touchedBlock(text, clampedSelection(selection, text));
    QStringView lines = QStringView(text).sliced(block.start, block.end - block.start);
    // Left in place, the final line feed would make the loop see one more, empty line and give it
    // a prefix too.
    const bool hadLineFeed = lines.endsWith(u'\n');
    if (hadLineFeed)
        lines.chop(1);

    QString rewritten;
    rewritten.reserve(lines.size() + 16);
    int index = 0;
    qsizetype pos = 0;
    // Runs at least once, so a caret on an empty line still gets its prefix.
    for (;;) {
        const qsizetype end = NoteText::lineEnd(lines, pos);
        rewritten += rewrite(lines.sliced(pos, end - pos), index++);
        if (end == lines.size())
            break;
        rewritten += u'\n';
        pos = end + 1;
    }

    const qsizetype length = rewritten.size();
    QString result;
    result.reserve(text.size() - (block.end - block.start) + length + 1);
    result += QStringView(text).first(block.start);
    result += rewritten;
    if (hadLineFeed)
        result += u'\n';
    result += QStringView(text).sliced(block.end);
    // The selection leaves out the final line feed, so another click works on the same lines.
    return {result, {block.start, length}};
}

} // namespace

const QRegularExpression& lineMarkerPattern()
{
    // Unicode properties so that \d takes every decimal digit, not only 0-9.
    static const QRegularExpression pattern(QStringLiteral(R"(^(#{1,6} |- \[[ xX]\] |[-*] |\d+\. |> ))"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QStringView lineMarker(QStringView line)
{
    const QRegularExpression& pattern = lineMarkerPattern();
    // Should the pattern ever fail to build, no line has a marker: prefixes
    // are then only added and clearing removes inline markers alone.
    if (!pattern.isValid())
        return {};
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return {};
    return line.first(match.capturedLength(1));
}

// An unusable selection is not trimmed to fit but becomes a caret at the end of the text.
TextRange clampedSelection(std::optional<TextRange> selection, QStringView text)
{
    if (!selection || selection->location < 0 || selection->length < 0 || selection->end() > text.size())
        return {text.size(), 0};
    return *selection;
}

// Each line is decided by itself: its own marker equal to the prefix is removed, a different one
// replaced. With "> ", "> a" becomes "a" and "- a" becomes "> a". For "1. " any number counts as
// the same marker, so "7. a" becomes "a", while unnumbered lines are numbered by their index.
QString applyLinePrefix(const QString& prefix, QStringView line, int index)
{
    const QStringView marker = lineMarker(line);
    const QStringView rest = line.sliced(marker.size());
    if (prefix == u"1. ") {
        if (!marker.isEmpty() && QChar::isDigit(firstCodePoint(marker)) && marker.endsWith(u". "))
            return rest.toString();
        return QString::number(index + 1) + u". " + rest;
    }
    if (marker == prefix)
        return rest.toString();
    return prefix + rest;
}

// Takes off one line marker, so "> - a" becomes "- a", then the inline markers wherever they
// stand, paired or not.
QString clearLineFormatting(QStringView line)
{
    QString s = line.sliced(lineMarker(line).size()).toString();
    for (const char* inline_ : {"**", "~~", "<u>", "</u>", "`", "*"})
        s.remove(QLatin1StringView(inline_));
    return s;
}

TextEdit prefixLines(const QString& text, std::optional<TextRange> selection, const QString& prefix)
{
    return rewriteLines(text, selection,
                        [&prefix](QStringView line, int index) { return applyLinePrefix(prefix, line, index); });
}

TextEdit clearFormatting(const QString& text, std::optional<TextRange> selection)
{
    return rewriteLines(text, selection, [](QStringView line, int) { return clearLineFormatting(line); });
}

// Selected text is kept: the block goes after the last touched line and the caret after the block.
TextEdit insertBlock(const QString& block, const QString& text, std::optional<TextRange> selection)
{
    const qsizetype at = touchedBlock(text, clampedSelection(selection, text)).end;
    QString inserted;
    if (at > 0 && text[at - 1] != u'\n')
        inserted += u'\n';
    inserted += block;
    inserted += u'\n';
    // The caret is worked out from the size after this replacement, as each line feed grows by one
    // unit.
    if (NoteText::endsLinesWithCrLf(text))
        inserted.replace(u'\n', QStringLiteral("\r\n"));
    QString result = text;
    result.insert(at, inserted);
    return {result, {at + inserted.size(), 0}};
}
