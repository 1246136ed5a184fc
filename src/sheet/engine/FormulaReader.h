#pragma once

#include "sheet/engine/CellKey.h"
#include "sheet/engine/Characters.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <optional>

// One formula's characters and a place among them, with the words of the
// formula language: white space, tokens, quoted texts, numbers, names and cell
// references. The reader that computes as it reads and the one that compiles
// both read through it; the grammar above the words is theirs.
class FormulaReader
{
public:
    // What a name read from a formula names: a cell of the sheet, a cell
    // key off the sheet ("#REF!"), or no cell. The name arrives upper-cased
    // without its "$" signs.
    enum class NameKey : unsigned char { None, Key, OffSheet };
    static NameKey cellKey(const QString& name, int& slot);

protected:
    FormulaReader(const QString& text, const Characters::CharacterList& chars)
        : m_text(text)
        , m_chars(chars)
    {
    }

    bool atEnd() const { return m_i >= m_chars.size(); }
    const Characters::Character& current() const { return m_chars[m_i]; }

    QStringView textOf(size_t from, size_t to) const
    {
        const qsizetype begin = from < m_chars.size() ? m_chars[from].pos : m_text.size();
        const qsizetype end = to < m_chars.size() ? m_chars[to].pos : m_text.size();
        return QStringView(m_text).mid(begin, end - begin);
    }

    void skipWhiteSpace()
    {
        while (m_i < m_chars.size() && m_chars[m_i].isWhiteSpace())
            ++m_i;
    }

    bool eat(char16_t token)
    {
        skipWhiteSpace();
        if (m_i < m_chars.size() && m_chars[m_i].is(token)) {
            ++m_i;
            return true;
        }
        return false;
    }

    bool eat(char16_t first, char16_t second)
    {
        skipWhiteSpace();
        if (m_i + 1 < m_chars.size() && m_chars[m_i].is(first) && m_chars[m_i + 1].is(second)) {
            m_i += 2;
            return true;
        }
        return false;
    }

    // Whether "#REF!" starts here.
    bool refMarkerFollows() const;
    // At an opening quote: the text up to the closing one, a doubled quote
    // read as one. Nothing when the quote is never closed.
    std::optional<QString> quotedText();
    // A number and its optional "%", read past even when malformed (then
    // nothing).
    std::optional<double> numberLiteral();

    // Where the name starting here ends: letters, digits and "$", with "_"
    // too for function names.
    size_t nameEnd(bool underscore) const
    {
        size_t end = m_i;
        while (end < m_chars.size()) {
            const Characters::Character& c = m_chars[end];
            if (!(c.isLetter() || c.isNumeric() || c.is(u'$') || (underscore && c.is(u'_'))))
                break;
            ++end;
        }
        return end;
    }

    bool isAsciiRun(size_t from, size_t to) const
    {
        for (size_t k = from; k < to; ++k) {
            if (m_chars[k].len != 1 || m_chars[k].first >= 0x80)
                return false;
        }
        return true;
    }

    // cellKey of a run of ASCII characters of the formula, read in place: the
    // common case, without building the upper-cased name.
    NameKey asciiCellKey(size_t from, size_t to, int& slot) const
    {
        int column = -1;
        int row = 0;
        int digits = 0;
        for (size_t k = from; k < to; ++k) {
            const char32_t c = m_chars[k].first;
            if (c == U'$')
                continue;
            if (column < 0) {
                if (c >= U'a' && c <= U'z')
                    column = int(c - U'a');
                else if (c >= U'A' && c <= U'Z')
                    column = int(c - U'A');
                else
                    return NameKey::None;
                continue;
            }
            if (c < U'0' || c > U'9')
                return NameKey::None;
            ++digits;
            row = std::min(row * 10 + int(c - U'0'), CellKey::kRowCount + 1);
        }
        if (digits == 0)
            return NameKey::None;
        if (row < 1 || row > CellKey::kRowCount)
            return NameKey::OffSheet;
        slot = column * CellKey::kRowCount + row - 1;
        return NameKey::Key;
    }

    // The name between two places, upper-cased and without its "$" signs.
    QString nameText(size_t from, size_t to) const;

    // The slot of the cell reference starting here (after white space), read
    // past; -1, and nothing read, when none starts here.
    int reference();

    const QString& m_text;
    const Characters::CharacterList& m_chars;
    size_t m_i = 0;
};
