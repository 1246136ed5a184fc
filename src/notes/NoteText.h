#pragma once

#include <QStringView>

// White-space and line rules the notes parser, line commands and titles share.
// Markdown lines are split at line feeds only; "horizontal" white space is the
// tab and every Unicode space separator (no-break space, ideographic space...),
// never a line break, so trimming a line never eats a carriage return, U+2028
// or U+0085 the way QString::trimmed would.
namespace NoteText {

inline bool isHorizontalSpace(char16_t c)
{
    if (c == u' ' || c == u'\t')
        return true;
    // Every space separator lies in the basic plane, so one code unit decides.
    return c >= 0x80 && QChar::category(c) == QChar::Separator_Space;
}

inline QStringView trimmedHorizontal(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isHorizontalSpace(s[begin].unicode()))
        ++begin;
    while (end > begin && isHorizontalSpace(s[end - 1].unicode()))
        --end;
    return s.sliced(begin, end - begin);
}

// The start of the line that holds position pos, and the end of that line
// (the position of its line feed, or the end of the text).
inline qsizetype lineStart(QStringView text, qsizetype pos)
{
    if (pos <= 0)
        return 0;
    const qsizetype lf = text.first(pos).lastIndexOf(u'\n');
    return lf < 0 ? 0 : lf + 1;
}

inline qsizetype lineEnd(QStringView text, qsizetype pos)
{
    const qsizetype lf = text.indexOf(u'\n', pos);
    return lf < 0 ? text.size() : lf;
}

// Whether the note's lines end in CR LF, by its first line: a line break the
// user adds takes that kind.
inline bool endsLinesWithCrLf(QStringView text)
{
    const qsizetype lf = text.indexOf(u'\n');
    return lf > 0 && text[lf - 1] == u'\r';
}

// Whether a cut at `at` would part the two halves of a surrogate pair.
inline bool splitsPair(QStringView text, qsizetype at)
{
    return at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate();
}

} // namespace NoteText
