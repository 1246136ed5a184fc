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

QStringView firstTextLine(QStringView text)
{
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && !isTitleLineBreak(text[end].unicode()))
            ++end;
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
