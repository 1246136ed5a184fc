/*
 * Recognises the words of the formula language at the reading place m_i and turns cell names into
 * slot numbers. A reader that succeeds leaves m_i just past what it took, while refMarkerFollows()
 * merely looks ahead. reference() reads an ASCII name in place through asciiCellKey() and
 * otherwise builds the cleaned, upper-cased name for cellKey(). Both routes follow the same key
 * rules, so a change to one belongs in the other as well.
 */
#include "sheet/engine/FormulaReader.h"

#include "sheet/engine/Value.h"

namespace {

bool isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

QString withoutDollars(QStringView name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        if (c != u'$')
            out.append(c);
    }
    return out;
}

} // namespace

FormulaReader::NameKey FormulaReader::cellKey(const QString& name, int& slot)
{
    // Fewer than two characters is no key (one character may take two units).
    if (name.size() < 2)
        return NameKey::None;
    qsizetype rowStart = 1;
    if (isAscii(name)) {
        const char16_t first = name[0].unicode();
        if (!Characters::isLetter(first))
            return NameKey::None;
        for (qsizetype i = 1; i < name.size(); ++i) {
            if (!Characters::isNumeric(name[i].unicode()))
                return NameKey::None;
        }
        // A lower-case letter lands here too, which is why the name must arrive upper-cased.
        if (first < u'A' || first > u'Z')
            return NameKey::OffSheet;
    } else {
        const Characters::CharacterList chars = Characters::split(name);
        if (chars.size() < 2 || !chars[0].isLetter())
            return NameKey::None;
        for (size_t i = 1; i < chars.size(); ++i) {
            if (!chars[i].isNumeric())
                return NameKey::None;
        }
        if (chars[0].len != 1 || chars[0].first < U'A' || chars[0].first > U'Z')
            return NameKey::OffSheet;
        rowStart = chars[1].pos;
    }
    // The row must be ASCII digits within 1 … 100; digits of other scripts
    // and rows off the sheet name no cell.
    int row = 0;
    for (qsizetype i = rowStart; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c < u'0' || c > u'9')
            return NameKey::OffSheet;
        // Capping at one past the last row keeps a long digit run from overflowing: for A1000 the
        // row goes 1, 10, 100, 101 and is refused below.
        row = std::min(row * 10 + (c - u'0'), CellKey::kRowCount + 1);
    }
    if (row < 1 || row > CellKey::kRowCount)
        return NameKey::OffSheet;
    // Slots run down a column before moving to the next, so with 100 rows B3 is 1 * 100 + 3 - 1 =
    // 102.
    slot = (name[0].unicode() - u'A') * CellKey::kRowCount + row - 1;
    return NameKey::Key;
}

bool FormulaReader::refMarkerFollows() const
{
    static const char16_t marker[] = u"#REF!";
    if (m_i + 5 > m_chars.size())
        return false;
    for (size_t k = 0; k < 5; ++k) {
        if (!m_chars[m_i + k].is(marker[k]))
            return false;
    }
    return true;
}

std::optional<QString> FormulaReader::quotedText()
{
    ++m_i;
    QString collected;
    size_t runStart = m_i;
    for (;;) {
        if (atEnd())
            return std::nullopt;
        if (!current().is(u'"')) {
            ++m_i;
            continue;
        }
        collected += textOf(runStart, m_i);
        // Two quotes in a row stand for one in the text, so a new run starts after both; a lone
        // quote closes the text.
        if (m_i + 1 < m_chars.size() && m_chars[m_i + 1].is(u'"')) {
            collected += u'"';
            m_i += 2;
            runStart = m_i;
            continue;
        }
        ++m_i;
        return collected;
    }
}

std::optional<double> FormulaReader::numberLiteral()
{
    size_t end = m_i;
    while (end < m_chars.size() && (m_chars[end].isNumeric() || m_chars[end].is(u'.')))
        ++end;
    const std::optional<double> x = readNumber(textOf(m_i, end));
    // The place moves before the check, so 1.2.3 is passed as one word even if readNumber refuses
    // it.
    m_i = end;
    if (!x)
        return std::nullopt;
    double value = *x;
    if (!atEnd() && current().is(u'%')) {
        ++m_i;
        value /= 100;
    }
    return value;
}

QString FormulaReader::nameText(size_t from, size_t to) const
{
    return Characters::upper(withoutDollars(textOf(from, to)));
}

int FormulaReader::reference()
{
    skipWhiteSpace();
    const size_t end = nameEnd(false);
    if (end == m_i)
        return -1;
    int slot = -1;
    const NameKey found = isAsciiRun(m_i, end) ? asciiCellKey(m_i, end, slot) : cellKey(nameText(m_i, end), slot);
    // A key off the sheet gives -1 just like a function name, so the caller cannot tell the two
    // apart here.
    if (found != NameKey::Key)
        return -1;
    m_i = end;
    return slot;
}
