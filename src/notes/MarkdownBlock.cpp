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

// The cells of a table line, as views into it (storage the caller reuses, so
// reading a line allocates nothing), or false when it is an alignment row.
// Cells past the most a row keeps are not kept, and not even looked at once
// the row is known to hold data: a line of millions of cells costs what its
// first ones cost.
bool tableCells(QStringView t, std::vector<QStringView>& cells)
{
    cells.clear();
    // What stands before the first bar, and after a closing last one, is no cell.
    // Bars are looked for by hand: cells are short, and a call each costs more.
    const char16_t* units = t.utf16();
    const auto barFrom = [units, &t](qsizetype from) -> qsizetype {
        const char16_t* bar = std::find(units + from, units + t.size(), u'|');
        return bar == units + t.size() ? -1 : bar - units;
    };
    const qsizetype first = barFrom(0);
    const qsizetype end = t.endsWith(u'|') && first < t.size() - 1 ? t.size() - 1 : t.size();
    qsizetype start = first + 1;
    bool alignment = true;
    bool any = false;
    for (; start <= end && start > 0;) {
        const qsizetype bar = barFrom(start);
        const qsizetype stop = bar < 0 || bar > end ? end : bar;
        const QStringView cell = trimmedHorizontal(t.sliced(start, stop - start));
        any = true;
        alignment = alignment && isAlignmentCell(cell);
        if (cells.size() < std::size_t(MarkdownBlock::kMaxCells))
            cells.push_back(cell);
        else if (!alignment)
            break;
        if (stop == end)
            break;
        start = stop + 1;
    }
    return !any || !alignment;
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

// What a line does to the blocks before it.
enum class LineEffect {
    codeOpen,   // a fence opening a code block
    codeClose,  // a fence closing one
    codeLine,   // a line inside one
    tableStart, // a table's first row
    tableRow,   // a later row
    skip,       // an alignment row: nothing
    moreGap,    // one more empty line of the gap before
    block,      // a block of its own line
};

// The line rules, kept in one place for the parser and for the scanner that
// cuts a note into sections without reading its blocks.
class LineRules
{
public:
    LineRules() = default;
    explicit LineRules(const MarkdownSection& section)
        : m_inCode(section.codeLine > 0)
        , m_codeLines(section.codeLine)
        , m_tableRows(section.tableRow)
    {
    }

    // What the line does next, `t` being the line trimmed; a table row's
    // cells go to `cells`.
    LineEffect effect(QStringView t, std::vector<QStringView>& cells) const
    {
        // Compared by hand: this runs for every line of the note.
        if (t.size() >= 3 && t[0] == u'`' && t[1] == u'`' && t[2] == u'`')
            return m_inCode ? LineEffect::codeClose : LineEffect::codeOpen;
        if (m_inCode)
            return LineEffect::codeLine;
        if (t.startsWith(u'|')) {
            if (!tableCells(t, cells))
                return LineEffect::skip;
            return m_tableRows > 0 ? LineEffect::tableRow : LineEffect::tableStart;
        }
        return t.isEmpty() && m_lastGap ? LineEffect::moreGap : LineEffect::block;
    }

    void apply(LineEffect effect, QStringView t)
    {
        switch (effect) {
        case LineEffect::codeOpen:
            m_tableRows = 0;
            m_inCode = true;
            m_codeLines = 0;
            m_lastGap = false;
            break;
        case LineEffect::codeClose: m_inCode = false; break;
        case LineEffect::codeLine: ++m_codeLines; break;
        case LineEffect::tableStart:
            m_tableRows = 1;
            m_lastGap = false;
            break;
        case LineEffect::tableRow: ++m_tableRows; break;
        case LineEffect::skip:
        case LineEffect::moreGap: break;
        case LineEffect::block:
            m_tableRows = 0;
            m_lastGap = t.isEmpty();
            break;
        }
    }

    // Whether a section may start at a line of this effect: parsed on its
    // own from there, the blocks are those of the whole text. Never inside
    // a gap, at an alignment row (it may stand between two empty lines), at a
    // closing fence or at a code block's first line.
    bool mayCutBefore(LineEffect effect) const
    {
        switch (effect) {
        case LineEffect::codeLine: return m_codeLines > 0;
        case LineEffect::codeClose:
        case LineEffect::skip:
        case LineEffect::moreGap: return false;
        default: return true;
        }
    }

    // Whether an empty line now is one more line of the gap before.
    bool extendsGap() const { return !m_inCode && m_lastGap; }
    int codeLines() const { return m_codeLines; }
    int tableRows() const { return m_tableRows; }
    bool inCode() const { return m_inCode; }

private:
    bool m_inCode = false;
    int m_codeLines = 0;
    int m_tableRows = 0;
    bool m_lastGap = false;
};

class BlockParser
{
public:
    explicit BlockParser(const QString* whole = nullptr)
        : m_whole(whole)
    {
    }
    BlockParser(const QString* whole, const MarkdownSection& section)
        : m_whole(whole)
        , m_rules(section)
        , m_tableFirstRow(section.tableRow)
        , m_codeFirstLine(section.codeLine)
    {
    }

    void line(QStringView line, int index)
    {
        const QStringView t = trimmedHorizontal(line);
        const LineEffect effect = m_rules.effect(t, m_cells);
        m_rules.apply(effect, t);
        switch (effect) {
        case LineEffect::codeOpen: flushTable(); return;
        case LineEffect::codeClose: flushCode(); return;
        case LineEffect::codeLine: m_codeLines.append(line.toString()); return;
        case LineEffect::tableStart:
        case LineEffect::tableRow: {
            QStringList cells;
            cells.reserve(qsizetype(m_cells.size()));
            for (QStringView cell : m_cells)
                cells.append(cell.toString());
            m_tableRows.append(std::move(cells));
            return;
        }
        case LineEffect::skip: return;
        case LineEffect::moreGap: ++m_blocks.last().level; return;
        case LineEffect::block: break;
        }
        flushTable();
        const bool all = m_whole && t.data() == m_whole->constData() && t.size() == m_whole->size();
        m_blocks.append(lineBlock(t, index, all ? m_whole : nullptr));
    }

    // Empty lines that only make the gap before longer are counted at once.
    qsizetype emptyRun(qsizetype count)
    {
        if (!m_rules.extendsGap())
            return 0;
        m_blocks.last().level += int(count);
        return count;
    }

    QList<MarkdownBlock> finish(bool goesOn = false)
    {
        flushTable();
        if (m_rules.inCode())
            flushCode();
        if (goesOn && !m_blocks.isEmpty())
            m_blocks.last().goesOn = true;
        return std::move(m_blocks);
    }

private:
    void flushTable()
    {
        if (m_tableRows.isEmpty())
            return;
        m_blocks.append(MarkdownBlock::table(m_tableRows));
        m_blocks.last().firstRow = std::exchange(m_tableFirstRow, 0);
        m_tableRows.clear();
    }

    void flushCode()
    {
        // One line is taken as it is: a line of tens of MB is not copied again.
        m_blocks.append(
            MarkdownBlock::code(m_codeLines.size() == 1 ? m_codeLines.takeFirst() : m_codeLines.join(u'\n')));
        m_blocks.last().firstRow = std::exchange(m_codeFirstLine, 0);
        m_codeLines.clear();
    }

    const QString* m_whole = nullptr;
    LineRules m_rules;
    QList<MarkdownBlock> m_blocks;
    QList<QStringList> m_tableRows;
    QStringList m_codeLines;
    std::vector<QStringView> m_cells;
    int m_tableFirstRow = 0;
    int m_codeFirstLine = 0;
};

// The next line feed from `from`, or -1: the first units are looked at by
// hand (most lines are short, and a call costs more than they do), the rest
// by the library's fast search.
qsizetype lineFeedFrom(QStringView text, qsizetype from)
{
    const qsizetype near = std::min(text.size(), from + 64);
    for (qsizetype i = from; i < near; ++i) {
        if (text[i] == u'\n')
            return i;
    }
    return near == text.size() ? -1 : text.indexOf(QChar(u'\n'), near);
}

// Calls f(line, index, start) for each line-feed separated line from `from`
// (the start of line `index`) to `to` (a line's start, or the text's end),
// a carriage return before a line feed left off. Where empty lines follow one
// another, run(count, index, start) may take as many of them at once as it
// can, and says how many it took: a note of millions of them is not walked
// line by line.
template <typename F, typename Run>
void forEachLine(QStringView text, qsizetype from, qsizetype to, int index, F f, Run run)
{
    const qsizetype limit = std::min(to, text.size());
    qsizetype pos = from;
    qsizetype runEnd = from;
    for (;;) {
        if (pos < limit && text[pos] == u'\n') {
            if (runEnd <= pos) {
                runEnd = pos;
                while (runEnd < limit && text[runEnd] == u'\n')
                    ++runEnd;
            }
            const qsizetype taken = runEnd - pos > 1 ? run(runEnd - pos, index, pos) : 0;
            if (taken > 0) {
                pos += taken;
                index += int(taken);
                if (to < text.size() && pos >= to)
                    return;
                continue;
            }
        }
        const qsizetype lf = lineFeedFrom(text, pos);
        if (lf < 0) {
            f(text.sliced(pos), index, pos);
            return;
        }
        QStringView line = text.sliced(pos, lf - pos);
        if (line.endsWith(u'\r'))
            line.chop(1);
        f(line, index, pos);
        pos = lf + 1;
        ++index;
        if (to < text.size() && pos >= to)
            return;
    }
}

// A section holds about this many lines or units, cut at the next line where
// it may be.
constexpr int kSectionLines = 256;
constexpr qsizetype kSectionUnits = 16'000;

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
    forEachLine(
        text, 0, text.size(), 0, [&parser](QStringView line, int index, qsizetype) { parser.line(line, index); },
        [&parser](qsizetype count, int, qsizetype) { return parser.emptyRun(count); });
    return parser.finish();
}

QList<MarkdownBlock> MarkdownBlock::parse(const QString& text, const MarkdownSection& section)
{
    BlockParser parser(&text, section);
    forEachLine(
        text, section.from, section.to, section.firstLine,
        [&parser](QStringView line, int index, qsizetype) { parser.line(line, index); },
        [&parser](qsizetype count, int, qsizetype) { return parser.emptyRun(count); });
    return parser.finish(section.goesOn);
}

QStringList MarkdownBlock::tableRowAt(QStringView text, qsizetype from)
{
    std::vector<QStringView> cells;
    QStringView line = text.sliced(from, NoteText::lineEnd(text, from) - from);
    if (line.endsWith(u'\r') && from + line.size() < text.size())
        line.chop(1);
    QStringList row;
    if (tableCells(trimmedHorizontal(line), cells)) {
        for (QStringView cell : cells)
            row.append(cell.toString());
    }
    return row;
}

namespace {

// The rows of a table past its first section that hold its longest cells,
// kept while the scan walks it.
class WidestRows
{
public:
    void add(const std::vector<QStringView>& cells, qsizetype at)
    {
        if (m_longest.size() < cells.size())
            m_longest.resize(cells.size());
        for (std::size_t c = 0; c < cells.size(); ++c) {
            std::vector<std::pair<qsizetype, qsizetype>>& column = m_longest[c];
            if (column.size() == kPerColumn && column.back().first >= cells[c].size())
                continue;
            column.emplace_back(cells[c].size(), at);
            std::sort(column.begin(), column.end(), std::greater<>());
            if (column.size() > kPerColumn)
                column.pop_back();
        }
        if (qsizetype(cells.size()) > m_most) {
            m_most = qsizetype(cells.size());
            m_mostAt = at;
        }
    }

    QList<qsizetype> take()
    {
        QList<qsizetype> rows;
        if (m_mostAt >= 0)
            rows.append(m_mostAt);
        for (const auto& column : m_longest) {
            for (const auto& [units, at] : column)
                rows.append(at);
        }
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        *this = {};
        return rows;
    }

private:
    // As many as a view measures beside a table's first rows.
    static constexpr std::size_t kPerColumn = 8;
    std::vector<std::vector<std::pair<qsizetype, qsizetype>>> m_longest;
    qsizetype m_most = 0;
    qsizetype m_mostAt = -1;
};

} // namespace

std::vector<MarkdownSection> MarkdownBlock::sections(QStringView text)
{
    std::vector<MarkdownSection> sections;
    LineRules rules;
    std::vector<QStringView> cells;
    MarkdownSection current;
    int blocks = 0;
    int lines = 0;
    // The section a table going on past it started in, and its widest rows since.
    int tableSection = -1;
    WidestRows widest;
    const auto tableEnds = [&] {
        if (tableSection < 0)
            return;
        sections[std::size_t(tableSection)].widestRows = widest.take();
        tableSection = -1;
    };
    forEachLine(
        text, 0, text.size(), 0,
        [&](QStringView line, int index, qsizetype start) {
            const QStringView t = trimmedHorizontal(line);
            const LineEffect effect = rules.effect(t, cells);
            if ((lines >= kSectionLines || start - current.from >= kSectionUnits) && rules.mayCutBefore(effect)) {
                const bool code = effect == LineEffect::codeLine;
                const bool table = effect == LineEffect::tableRow;
                current.to = start;
                current.goesOn = code || table;
                current.blocks = blocks - current.firstBlock;
                sections.push_back(current);
                if (table && tableSection < 0)
                    tableSection = int(sections.size()) - 1;
                current = {};
                current.from = start;
                current.firstLine = index;
                current.firstBlock = code || table ? blocks - 1 : blocks;
                current.codeLine = code ? rules.codeLines() : 0;
                current.tableRow = table ? rules.tableRows() : 0;
                lines = 0;
            }
            rules.apply(effect, t);
            ++lines;
            if (rules.tableRows() == 0)
                tableEnds();
            else if (tableSection >= 0 && effect == LineEffect::tableRow)
                widest.add(cells, start);
            switch (effect) {
            case LineEffect::codeOpen: ++blocks; break;
            case LineEffect::codeLine:
                ++current.codeLines;
                current.codeUnits += line.size();
                break;
            case LineEffect::tableStart: ++blocks; [[fallthrough]];
            case LineEffect::tableRow: ++current.tableRows; break;
            case LineEffect::moreGap: ++current.emptyLines; break;
            case LineEffect::block:
                ++blocks;
                if (t.isEmpty()) {
                    ++current.emptyLines;
                } else {
                    ++current.textLines;
                    current.textUnits += t.size();
                }
                break;
            default: break;
            }
        },
        [&](qsizetype count, int, qsizetype) -> qsizetype {
            if (!rules.extendsGap())
                return 0;
            current.emptyLines += int(count);
            lines += int(std::min<qsizetype>(count, kSectionLines));
            return count;
        });
    current.to = text.size();
    current.blocks = blocks - current.firstBlock;
    sections.push_back(current);
    tableEnds();
    return sections;
}

qsizetype checkBoxPosition(QStringView text, int line, qsizetype from, int fromLine)
{
    if (line < fromLine)
        return -1;
    const LineRange range = findLine(text.sliced(from), line - fromLine);
    if (range.start < 0)
        return -1;
    const QStringView lineText = text.sliced(from + range.start, range.end - range.start);

    // The whole line is searched, not only its marker: an open box anywhere
    // in it is ticked before a ticked one is cleared.
    qsizetype box = lineText.indexOf(u"[ ]");
    if (box < 0)
        box = lineText.indexOf(u"[x]", 0, Qt::CaseInsensitive);
    return box < 0 ? -1 : from + range.start + box + 1;
}

QString toggleCheck(const QString& text, int line)
{
    const qsizetype at = checkBoxPosition(text, line);
    if (at < 0)
        return text;
    QString result = text;
    result[at] = text[at] != u' ' ? u' ' : u'x';
    return result;
}
