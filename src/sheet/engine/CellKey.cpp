/*
 * Converts between cell positions and their written form, with a strict reader and looser ones.
 * slotOf() accepts canonical keys alone and pairs with keyOf(). parse() also lets through rows off
 * the sheet, and parseRef() always gives some position. trimCellText() stands apart and works on
 * cell contents.
 */
#include "sheet/engine/CellKey.h"

#include <QChar>

#include <algorithm>

namespace CellKey {

const QStringList& columns()
{
    static const QStringList letters = [] {
        QStringList list;
        for (char c = 'A'; c <= 'Z'; ++c)
            list << QString(QLatin1Char(c));
        return list;
    }();
    return letters;
}

int slotOf(QStringView key)
{
    // The shortest key is like "A1" and the longest is "Z100". At most three digits follow, so the
    // row sum below cannot overflow.
    if (key.size() < 2 || key.size() > 4)
        return -1;
    const char16_t letter = key[0].unicode();
    if (letter < u'A' || letter > u'Z' || key[1] == u'0')
        return -1;
    int row = 0;
    for (qsizetype i = 1; i < key.size(); ++i) {
        const char16_t c = key[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        row = row * 10 + (c - u'0');
    }
    if (row < 1 || row > kRowCount)
        return -1;
    // "B6" gives 1 * 100 + 6 - 1 = 105.
    return (letter - u'A') * kRowCount + row - 1;
}

QString keyOf(int slot)
{
    // Undoes slotOf(): 105 / 100 = 1 is "B" and 105 % 100 + 1 = 6, giving "B6". The slot must be
    // from 0 to kSlotCount - 1.
    return QChar(char16_t(u'A' + slot / kRowCount)) + QString::number(slot % kRowCount + 1);
}

CellPos parseRef(const QString& ref)
{
    CellPos pos;
    if (ref.isEmpty())
        return pos;
    const QChar first = ref.front();
    if (first >= u'A' && first <= u'Z')
        pos.column = first.unicode() - u'A';
    bool ok = false;
    const int row = QStringView(ref).mid(1).toInt(&ok);
    // The row is not clamped here: "B250" keeps 250, and refText() is what limits it.
    pos.row = ok ? row : 1;
    return pos;
}

QString columnLetter(int column)
{
    return QString(QChar(u'A' + std::clamp(column, 0, kLastColumn)));
}

QString refText(int column, int row)
{
    return columnLetter(column) + QString::number(std::clamp(row, 1, kLastRow));
}

QString refText(CellPos pos)
{
    return refText(pos.column, pos.row);
}

Bounds boundsOf(const QString& from, const QString& to)
{
    const CellPos a = parseRef(from);
    const CellPos b = parseRef(to);
    // The corners may come in any order: "C7" and "A2" give columns 0 to 2 and rows 2 to 7.
    return {std::min(a.column, b.column), std::max(a.column, b.column), std::min(a.row, b.row),
            std::max(a.row, b.row)};
}

std::optional<qint64> readInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // An empty text or a lone sign has no digits and is no number.
    if (i >= text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Accumulate towards the sign so the most negative value still reads.
        if (__builtin_mul_overflow(value, 10, &value))
            return std::nullopt;
        // "-12" runs 0, -1, -10, -12. Building 12 first and negating it would lose the least
        // qint64, whose positive twin does not exist.
        if (negative ? __builtin_sub_overflow(value, digit, &value) : __builtin_add_overflow(value, digit, &value))
            return std::nullopt;
    }
    return value;
}

std::optional<Position> parse(QStringView key)
{
    if (key.isEmpty())
        return std::nullopt;
    const char16_t letter = key[0].unicode();
    if (letter < u'A' || letter > u'Z')
        return std::nullopt;
    // "A007" reads as row 7 and "B-3" as row -3, while a bare "A" leaves no digits and gives
    // nothing.
    const std::optional<qint64> row = readInteger(key.mid(1));
    if (!row)
        return std::nullopt;
    return Position{int(letter - u'A'), *row};
}

QString make(int column, qint64 row)
{
    return QChar(char16_t(u'A' + column)) + QString::number(row);
}

} // namespace CellKey

QString trimCellText(const QString& text)
{
    const auto isTrimmed = [](QChar c) {
        // The tab is a control character by category, so it needs a test of its own.
        return c == u'\t' || c.category() == QChar::Separator_Space;
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}
