#include "notes/MarkdownBlock.h"

#include "notes/NoteText.h"

#include <algorithm>
#include <optional>
#include <vector>

using NoteText::trimmedHorizontal;

MarkdownBlock MarkdownBlock::heading(int level, const QString& text)
{
    MarkdownBlock b;
    b.kind = Kind::heading;
    b.level = level;
    b.text = text;
    return b;
}

MarkdownBlock MarkdownBlock::bullet(const QString& text)
{
    MarkdownBlock b;
    b.kind = Kind::bullet;
    b.text = text;
    return b;
}

MarkdownBlock MarkdownBlock::numbered(const QString& number, const QString& text)
{
    MarkdownBlock b;
    b.kind = Kind::numbered;
    b.number = number;
    b.text = text;
    return b;
}

MarkdownBlock MarkdownBlock::check(bool done, const QString& text, int line)
{
    MarkdownBlock b;
    b.kind = Kind::check;
    b.done = done;
    b.text = text;
    b.line = line;
    return b;
}

MarkdownBlock MarkdownBlock::quote(const QString& text)
{
    MarkdownBlock b;
    b.kind = Kind::quote;
    b.text = text;
    return b;
}

MarkdownBlock MarkdownBlock::code(const QString& text)
{
    MarkdownBlock b;
    b.kind = Kind::code;
    b.text = text;
    return b;
}

MarkdownBlock MarkdownBlock::paragraph(const QString& text)
{
    MarkdownBlock b;
    b.kind = Kind::paragraph;
    b.text = text;
    return b;
}

MarkdownBlock MarkdownBlock::table(const QList<QStringList>& rows)
{
    MarkdownBlock b;
    b.kind = Kind::table;
    b.rows = rows;
    return b;
}

MarkdownBlock MarkdownBlock::image(const QString& alt, const QUrl& url)
{
    MarkdownBlock b;
    b.kind = Kind::image;
    b.alt = alt;
    b.url = url;
    return b;
}

MarkdownBlock MarkdownBlock::divider()
{
    MarkdownBlock b;
    b.kind = Kind::divider;
    return b;
}

MarkdownBlock MarkdownBlock::gap(int lines)
{
    MarkdownBlock b;
    b.level = lines;
    return b;
}

QUrl pictureAddress(QStringView address)
{
    if (address.isEmpty())
        return {};
    // Tolerant parsing percent-encodes a space or other character an address
    // may not hold, as a browser's address bar would; what still fails to
    // parse, or lacks a host, is no picture.
    const QUrl url(address.toString(), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return {};
    return url;
}

namespace {

bool isNumberCharacters(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t c = s[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(s[i].unicode(), s[i + 1].unicode());
            ++i;
        }
        if (!QChar::isNumber(c))
            return false;
    }
    return true;
}

bool startsWithCheckMarker(QStringView t, bool done)
{
    if (t.size() < 6 || (t[0] != u'-' && t[0] != u'*') || t[1] != u' ' || t[2] != u'[' || t[4] != u']'
        || t[5] != u' ')
        return false;
    return done ? (t[3] == u'x' || t[3] == u'X') : t[3] == u' ';
}

bool isAlignmentCell(QStringView cell)
{
    if (cell.isEmpty())
        return false;
    for (QChar c : cell) {
        if (c != u'-' && c != u':' && c != u' ')
            return false;
    }
    return true;
}

// The cells of a table line, or nothing when it is an alignment row. The
// pieces are found as views first (into storage the caller reuses), so a long
// table costs one list and one text per cell, and an alignment row nothing.
std::optional<QStringList> tableCells(QStringView t, std::vector<QStringView>& pieces)
{
    pieces.clear();
    qsizetype start = 0;
    for (;;) {
        const qsizetype bar = t.indexOf(u'|', start);
        const qsizetype end = bar < 0 ? t.size() : bar;
        pieces.push_back(trimmedHorizontal(t.sliced(start, end - start)));
        if (bar < 0)
            break;
        start = bar + 1;
    }
    const auto first = pieces.cbegin() + 1;
    const auto last = (t.endsWith(u'|') && pieces.size() >= 3) ? pieces.cend() - 1 : pieces.cend();
    if (first != last && std::all_of(first, last, isAlignmentCell))
        return std::nullopt;
    QStringList cells;
    cells.reserve(last - first);
    for (auto piece = first; piece != last; ++piece)
        cells.append(piece->toString());
    return cells;
}

std::optional<MarkdownBlock> pictureBlock(QStringView t)
{
    if (!t.startsWith(u"![") || !t.endsWith(u')'))
        return std::nullopt;
    const qsizetype p = t.indexOf(u"](");
    if (p < 0)
        return std::nullopt;
    const QUrl url = pictureAddress(t.sliced(p + 2, t.size() - 1 - (p + 2)));
    if (url.isEmpty())
        return std::nullopt;
    return MarkdownBlock::image(t.sliced(2, p - 2).toString(), url);
}

// `whole` is the note's text when the line is all of it: a paragraph then
// shares it rather than copy it (a note of one long paragraph, tens of MB).
MarkdownBlock lineBlock(QStringView t, int index, const QString* whole = nullptr)
{
    if (t.isEmpty())
        return MarkdownBlock::gap();
    if (t == u"---" || t == u"***" || t == u"___")
        return MarkdownBlock::divider();
    if (t.startsWith(u"### "))
        return MarkdownBlock::heading(3, t.sliced(4).toString());
    if (t.startsWith(u"## "))
        return MarkdownBlock::heading(2, t.sliced(3).toString());
    if (t.startsWith(u"# "))
        return MarkdownBlock::heading(1, t.sliced(2).toString());
    if (startsWithCheckMarker(t, false))
        return MarkdownBlock::check(false, t.sliced(6).toString(), index);
    if (startsWithCheckMarker(t, true))
        return MarkdownBlock::check(true, t.sliced(6).toString(), index);
    if (t.startsWith(u"- ") || t.startsWith(u"* "))
        return MarkdownBlock::bullet(t.sliced(2).toString());
    if (t.startsWith(u'>'))
        return MarkdownBlock::quote(trimmedHorizontal(t.sliced(1)).toString());
    const qsizetype dot = t.indexOf(u'.');
    if (dot > 0 && dot + 1 < t.size() && t[dot + 1] == u' ' && isNumberCharacters(t.first(dot)))
        return MarkdownBlock::numbered(t.first(dot).toString(), t.sliced(dot + 2).toString());
    if (std::optional<MarkdownBlock> picture = pictureBlock(t))
        return *picture;
    return MarkdownBlock::paragraph(whole ? *whole : t.toString());
}

class BlockParser
{
public:
    explicit BlockParser(const QString* whole = nullptr)
        : m_whole(whole)
    {
    }

    void line(QStringView line, int index)
    {
        const QStringView t = trimmedHorizontal(line);
        if (t.startsWith(u"```")) {
            flushTable();
            if (m_inCode) {
                m_blocks.append(MarkdownBlock::code(m_codeLines.join(u'\n')));
                m_codeLines.clear();
            }
            m_inCode = !m_inCode;
            return;
        }
        if (m_inCode) {
            m_codeLines.append(line.toString());
            return;
        }
        if (t.startsWith(u'|')) {
            if (std::optional<QStringList> cells = tableCells(t, m_pieces))
                m_tableRows.append(std::move(*cells));
            return;
        }
        flushTable();
        if (t.isEmpty() && !m_blocks.isEmpty() && m_blocks.last().kind == MarkdownBlock::Kind::gap) {
            ++m_blocks.last().level;
            return;
        }
        const bool all = m_whole && t.data() == m_whole->constData() && t.size() == m_whole->size();
        m_blocks.append(lineBlock(t, index, all ? m_whole : nullptr));
    }

    QList<MarkdownBlock> finish()
    {
        flushTable();
        if (m_inCode)
            m_blocks.append(MarkdownBlock::code(m_codeLines.join(u'\n')));
        return std::move(m_blocks);
    }

private:
    void flushTable()
    {
        if (m_tableRows.isEmpty())
            return;
        m_blocks.append(MarkdownBlock::table(m_tableRows));
        m_tableRows.clear();
    }

    const QString* m_whole = nullptr;
    QList<MarkdownBlock> m_blocks;
    QList<QStringList> m_tableRows;
    QStringList m_codeLines;
    std::vector<QStringView> m_pieces;
    bool m_inCode = false;
};

// The line-feed separated line at index, as a range of the text.
struct LineRange {
    qsizetype start = -1;
    qsizetype end = -1;
};

LineRange findLine(QStringView text, int index)
{
    if (index < 0)
        return {};
    qsizetype start = 0;
    for (int i = 0; i < index; ++i) {
        const qsizetype lf = text.indexOf(u'\n', start);
        if (lf < 0)
            return {};
        start = lf + 1;
    }
    return {start, NoteText::lineEnd(text, start)};
}

} // namespace

QList<MarkdownBlock> MarkdownBlock::parse(QStringView text)
{
    return parse(text, nullptr);
}

QList<MarkdownBlock> MarkdownBlock::parse(const QString& text)
{
    return parse(text, &text);
}

QList<MarkdownBlock> MarkdownBlock::parse(QStringView text, const QString* whole)
{
    BlockParser parser(whole);
    qsizetype pos = 0;
    for (int index = 0;; ++index) {
        const qsizetype lf = text.indexOf(u'\n', pos);
        if (lf < 0) {
            parser.line(text.sliced(pos), index);
            break;
        }
        QStringView line = text.sliced(pos, lf - pos);
        if (line.endsWith(u'\r'))
            line.chop(1);
        parser.line(line, index);
        pos = lf + 1;
    }
    return parser.finish();
}

QString toggleCheck(const QString& text, int line)
{
    const LineRange range = findLine(text, line);
    if (range.start < 0)
        return text;
    const QStringView lineText = QStringView(text).sliced(range.start, range.end - range.start);

    // The whole line is searched, not only its marker: an open box anywhere
    // in it is ticked before a ticked one is cleared.
    qsizetype box = lineText.indexOf(u"[ ]");
    if (box < 0)
        box = lineText.indexOf(u"[x]", 0, Qt::CaseInsensitive);
    if (box < 0)
        return text;
    QString result = text;
    const bool ticked = lineText[box + 1] != u' ';
    result[range.start + box + 1] = ticked ? u' ' : u'x';
    return result;
}
