#include "sheet/engine/Delimited.h"

#include "platform/FileNames.h"
#include "sheet/engine/CellKey.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <limits>

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isLineBreak(char16_t c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Whether a code point of one text is a character on its own, neither joined
// to a prepended mark before it nor to combining marks after it. Everything
// that can join a character (extending and spacing marks, the zero-width
// joiner, prepended marks) lies at or above U+0300, so plain neighbours settle
// it at once; otherwise the boundary finder decides. It is made for the whole
// text the first time it is needed, so even a text full of marks is read in
// linear time.
class CharacterBoundaries
{
public:
    explicit CharacterBoundaries(QStringView text) : m_text(text) {}

    QStringView text() const { return m_text; }

    bool standsAlone(qsizetype at, qsizetype length)
    {
        const qsizetype end = at + length;
        const bool plainBefore = at == 0 || m_text[at - 1].unicode() < 0x300;
        const bool plainAfter = end >= m_text.size() || m_text[end].unicode() < 0x300;
        if (plainBefore && plainAfter && m_text[at].unicode() < 0x300)
            return true;
        if (!m_finder)
            m_finder.emplace(QTextBoundaryFinder::Grapheme, m_text.data(), m_text.size());
        m_finder->setPosition(at);
        if (!m_finder->isAtBoundary())
            return false;
        m_finder->setPosition(end);
        return m_finder->isAtBoundary();
    }

    bool isQuoteAt(qsizetype i) { return i < m_text.size() && m_text[i] == u'"' && standsAlone(i, 1); }

private:
    QStringView m_text;
    std::optional<QTextBoundaryFinder> m_finder;
};

// A separator must be one code point to split anything.
struct Separator {
    char16_t first = 0;
    char16_t second = 0;
    qsizetype length = 0;

    explicit Separator(const QString& s)
    {
        if (s.size() == 1 && !s[0].isSurrogate()) {
            first = s[0].unicode();
            length = 1;
        } else if (s.size() == 2 && s[0].isHighSurrogate() && s[1].isLowSurrogate()) {
            first = s[0].unicode();
            second = s[1].unicode();
            length = 2;
        }
    }

    bool at(CharacterBoundaries& characters, qsizetype i) const
    {
        const QStringView text = characters.text();
        if (length == 0 || text[i].unicode() != first)
            return false;
        if (length == 2 && (i + 1 >= text.size() || text[i + 1].unicode() != second))
            return false;
        return characters.standsAlone(i, length);
    }
};

qsizetype codePointLength(QStringView text, qsizetype i)
{
    return (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
}

// The reader behind both entry points. Fields past maxFields and rows past
// maxRows are not kept; `cut` records that something was left out.
Delimited::LimitedTable readTable(const QString& source, const QString& separatorText, qsizetype maxRows,
                                  qsizetype maxFields)
{
    const QStringView text(source);
    CharacterBoundaries characters(text);
    const Separator separator(separatorText);
    Delimited::LimitedTable out;

    QStringList row;
    qsizetype rowFields = 0;
    QString field;
    bool fieldHasText = false; // also true for text that is not kept
    // Plain characters are copied in runs rather than one by one.
    qsizetype runStart = -1;
    qsizetype runEnd = -1;
    bool inQuotes = false;
    bool dropping = false; // past maxRows: only look for a further row

    const auto flush = [&] {
        if (runStart >= 0) {
            fieldHasText = true;
            if (!dropping && rowFields < maxFields)
                field.append(text.mid(runStart, runEnd - runStart));
            runStart = -1;
        }
    };
    const auto addPlain = [&](qsizetype from, qsizetype to) {
        if (runStart < 0)
            runStart = from;
        runEnd = to;
    };
    const auto endField = [&] {
        flush();
        if (rowFields < maxFields) {
            if (!dropping)
                row.append(field);
        } else {
            out.cut = true;
        }
        ++rowFields;
        field.clear();
        fieldHasText = false;
    };
    // Returns false once a row beyond the limit has been found.
    const auto endRow = [&] {
        if (dropping) {
            out.cut = true;
            return false;
        }
        out.rows.append(row);
        row.clear();
        rowFields = 0;
        if (out.rows.size() >= maxRows)
            dropping = true;
        return true;
    };

    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const char16_t c = text[i].unicode();
        if (inQuotes) {
            if (c == u'"' && characters.standsAlone(i, 1)) {
                flush();
                if (characters.isQuoteAt(i + 1)) {
                    fieldHasText = true;
                    if (!dropping && rowFields < maxFields)
                        field.append(u'"');
                    i += 2;
                } else {
                    inQuotes = false;
                    i += 1;
                }
                continue;
            }
            const qsizetype len = codePointLength(text, i);
            addPlain(i, i + len);
            i += len;
            continue;
        }
        if (c == u'"' && characters.standsAlone(i, 1)) {
            flush();
            inQuotes = true;
            i += 1;
            continue;
        }
        if (separator.at(characters, i)) {
            endField();
            i += separator.length;
            continue;
        }
        if (isLineBreak(c)) {
            endField();
            if (!endRow())
                return out;
            i += (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
            continue;
        }
        const qsizetype len = codePointLength(text, i);
        addPlain(i, i + len);
        i += len;
    }
    flush();
    if (fieldHasText || rowFields > 0) {
        // A dropped row still counts: it shows that the text held more rows.
        if (dropping) {
            out.cut = true;
        } else {
            endField();
            endRow();
        }
    }
    return out;
}

// A number written with a decimal comma: sign, whole part (plain digits, or
// groups of three after a dot with no leading zero), the fraction after a
// comma between digits, an exponent. Grouping dots and an exponent never go
// together: "1.234e3" is a point-decimal number. ASCII digits only: the
// engine reads no others.
QRegularExpressionMatch matchCommaNumber(const QString& field)
{
    static const QRegularExpression number(QStringLiteral(
        "^([+-]?)(?:([1-9][0-9]{0,2}(?:\\.[0-9]{3})+)(?:,([0-9]+))?|([0-9]+)(?:,([0-9]+))?([eE][+-]?[0-9]+)?)$"));
    return number.match(field);
}

} // namespace

DelimitedTable parseDelimited(const QString& text, const QString& separator)
{
    constexpr qsizetype unlimited = std::numeric_limits<qsizetype>::max();
    return readTable(text, separator, unlimited, unlimited).rows;
}

namespace Delimited {

LimitedTable parseLimited(const QString& text, const QString& separator, int maxRows, int maxFields)
{
    return readTable(text, separator, qMax(1, maxRows), qMax(1, maxFields));
}

QString detectSeparator(const QString& source, const QString& path)
{
    if (FileNames::extension(path).toLower() == u"tsv")
        return QStringLiteral("\t");
    // Only the first record counts, and only what stands outside quotes: the
    // exporter quotes every field that holds a comma, tab or semicolon, so a
    // quoted one says nothing about the separator. The record ends at the
    // first line break outside quotes.
    const QStringView text(source);
    CharacterBoundaries characters(text);
    int commas = 0;
    int commasBetweenDigits = 0;
    int tabs = 0;
    int semicolons = 0;
    bool inQuotes = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (characters.isQuoteAt(i)) {
            // A doubled quote inside quotes leaves and re-enters them at once.
            inQuotes = !inQuotes;
            continue;
        }
        if (inQuotes)
            continue;
        if (isLineBreak(c))
            break;
        if ((c == u',' || c == u'\t' || c == u';') && characters.standsAlone(i, 1)) {
            if (c == u',') {
                ++commas;
                if (i > 0 && isAsciiDigit(text[i - 1]) && i + 1 < text.size() && isAsciiDigit(text[i + 1]))
                    ++commasBetweenDigits;
            } else if (c == u'\t') {
                ++tabs;
            } else {
                ++semicolons;
            }
        }
    }
    // Beside a semicolon, a comma between two digits is a decimal comma
    // ("1,5;2,5"), not a separator: there are usually more of them than
    // semicolons on a line of numbers.
    if (semicolons > 0)
        commas -= commasBetweenDigits;
    if (commas >= tabs && commas >= semicolons)
        return QStringLiteral(",");
    if (tabs >= semicolons)
        return QStringLiteral("\t");
    return QStringLiteral(";");
}

DecimalMark decimalMarkFor(const QString& separator, const LimitedTable& table)
{
    if (separator != u";")
        return DecimalMark::point;
    // Decided once for the whole file: one number with a comma between
    // digits makes every dot a grouping mark; without any, "0.125" and
    // "2.250" are the point-decimal numbers they look like.
    for (qsizetype r = 0; r < table.rows.size() && r < kMaxImportRows; ++r) {
        const QStringList& fields = table.rows[r];
        for (qsizetype c = 0; c < fields.size() && c < kMaxImportFields; ++c) {
            if (!fields[c].contains(u','))
                continue;
            const QRegularExpressionMatch m = matchCommaNumber(trimCellText(fields[c]));
            if (m.hasMatch() && (m.hasCaptured(3) || m.hasCaptured(5)))
                return DecimalMark::comma;
        }
    }
    return DecimalMark::point;
}

QString withDecimalPoint(const QString& field)
{
    const QRegularExpressionMatch m = matchCommaNumber(field);
    if (!m.hasMatch())
        return field;
    const bool grouped = m.hasCaptured(2);
    const QString fraction = grouped ? m.captured(3) : m.captured(5);
    if (!grouped && fraction.isEmpty())
        return field;
    QString out = m.captured(1) + (grouped ? m.captured(2).remove(u'.') : m.captured(4));
    if (!fraction.isEmpty())
        out += u'.' + fraction;
    return out + m.captured(6);
}

ImportedCells cellsFromTable(const LimitedTable& table, DecimalMark mark)
{
    ImportedCells result;
    result.cut = table.cut;
    const QStringList& letters = CellKey::columns();
    for (qsizetype r = 0; r < table.rows.size() && r < kMaxImportRows; ++r) {
        const QStringList& fields = table.rows[r];
        if (fields.size() > kMaxImportFields)
            result.cut = true;
        for (qsizetype c = 0; c < fields.size() && c < kMaxImportFields; ++c) {
            QString text = trimCellText(fields[c]);
            if (mark == DecimalMark::comma)
                text = withDecimalPoint(text);
            if (!text.isEmpty())
                result.cells.insert(letters[c] + QString::number(r + 1), std::move(text));
        }
    }
    if (table.rows.size() > kMaxImportRows)
        result.cut = true;
    return result;
}

QString quoteField(const QString& field, const QString& separator)
{
    // Any of the three separators is quoted, not only the one written: the
    // reader picks the separator by counting them on the first line.
    bool needsQuotes = (!separator.isEmpty() && field.contains(separator));
    for (qsizetype i = 0; i < field.size() && !needsQuotes; ++i) {
        const char16_t c = field[i].unicode();
        needsQuotes = c == u'"' || c == u',' || c == u'\t' || c == u';' || isLineBreak(c);
    }
    if (!needsQuotes)
        return field;
    QString out;
    out.reserve(field.size() + 8);
    out.append(u'"');
    const QStringView text(field);
    CharacterBoundaries characters(text);
    for (qsizetype i = 0; i < text.size(); ++i) {
        out.append(text[i]);
        // Only a quote that the reader sees as a quote is doubled; a quote
        // carrying a combining mark is read back as an ordinary character.
        if (text[i] == u'"' && characters.standsAlone(i, 1))
            out.append(u'"');
    }
    out.append(u'"');
    return out;
}

} // namespace Delimited
