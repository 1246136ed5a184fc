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
    // The words start at the first unit that is neither blank space nor a
    // line break, and the title reads its line from there, never measuring
    // the whole line: a note of millions of blank lines, or of one line of
    // megabytes, is titled in one quick pass.
    qsizetype start = 0;
    // Runs of plain blank lines are passed over without a branch per unit.
    constexpr qsizetype kRun = 1024;
    const auto* units = reinterpret_cast<const char16_t*>(text.data());
    for (; text.size() - start >= kRun; start += kRun) {
        unsigned words = 0;
        const char16_t* run = units + start;
        for (qsizetype i = 0; i < kRun; ++i) {
            // Anything but a tab (9), line feed (10), carriage return (13)
            // or space (32), in ranges the compiler checks many at a time.
            const char16_t c = run[i];
            words |=
                unsigned(c > 32) | unsigned(c < 9) | unsigned(c > 13 && c < 32) | unsigned(c == 11) | unsigned(c == 12);
        }
        if (words)
            break;
    }
    while (start < text.size()
           && (isTitleLineBreak(text[start].unicode()) || NoteText::isHorizontalSpace(text[start].unicode())))
        ++start;
    const QStringView line = text.sliced(start);
    qsizetype end = 0;
    while (end < line.size() && end < kTitleUnits && !isTitleLineBreak(line[end].unicode()))
        ++end;
    // A surrogate pair is not cut when the line goes on with words past the bound.
    if (end == kTitleUnits && line[end - 1].isHighSurrogate()) {
        for (qsizetype at = end; at < line.size() && !isTitleLineBreak(line[at].unicode()); ++at) {
            if (!NoteText::isHorizontalSpace(line[at].unicode())) {
                --end;
                break;
            }
        }
    }
    return NoteText::trimmedHorizontal(line.first(end));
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
