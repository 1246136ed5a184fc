#include "notes/Note.h"

#include "notes/NoteText.h"

namespace {

bool isTitleLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

bool isTitleTrim(QChar c)
{
    return c == u'#' || c == u'>' || c == u'-' || c == u'*' || c == u'[' || c == u']' || c == u' ' || c == u'\t';
}

// A title is read from at most this many units of its line: far more than a
// header or menu shows, and a note whose first line is megabytes long (minified
// text, one long paragraph) costs no more to title than any other.
constexpr qsizetype kTitleUnits = 500;

QStringView firstTextLine(QStringView text)
{
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && !isTitleLineBreak(text[end].unicode()))
            ++end;
        if (end - pos > kTitleUnits) {
            // Blank space before the words does not count against the bound.
            const QStringView line = NoteText::trimmedHorizontal(text.sliced(pos, end - pos));
            if (line.isEmpty()) {
                pos = end + 1;
                continue;
            }
            if (line.size() <= kTitleUnits)
                return line;
            const qsizetype cut = line[kTitleUnits - 1].isHighSurrogate() ? kTitleUnits - 1 : kTitleUnits;
            return NoteText::trimmedHorizontal(line.first(cut));
        }
        const QStringView line = NoteText::trimmedHorizontal(text.sliced(pos, end - pos));
        if (!line.isEmpty())
            return line;
        pos = end + 1;
    }
    return {};
}

} // namespace

QString Note::title() const
{
    if (name && !name->isEmpty())
        return *name;
    QStringView candidate = firstTextLine(text);
    for (const char16_t* done : {u"- [x] ", u"* [x] "}) {
        if (candidate.startsWith(QStringView(done), Qt::CaseInsensitive))
            candidate = candidate.sliced(6);
    }
    while (!candidate.isEmpty() && isTitleTrim(candidate.front()))
        candidate = candidate.sliced(1);
    while (!candidate.isEmpty() && isTitleTrim(candidate.back()))
        candidate.chop(1);
    return candidate.isEmpty() ? QStringLiteral("Untitled") : candidate.toString();
}
