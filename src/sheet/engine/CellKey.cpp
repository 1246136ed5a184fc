#include "sheet/engine/CellKey.h"

#include <QChar>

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

std::optional<qint64> readInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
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
