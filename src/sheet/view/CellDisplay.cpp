#include "sheet/view/CellDisplay.h"

#include "sheet/view/NumberText.h"

#include <algorithm>

namespace CellDisplay {

QString displayText(const CellValue& value, const CellFormat& format, const QLocale& locale)
{
    switch (value.kind) {
    case CellValue::Kind::Text:
    case CellValue::Kind::Error:
        return value.text;
    case CellValue::Kind::Empty:
        return {};
    case CellValue::Kind::Number:
        break;
    }
    if (format.number == QLatin1String("currency"))
        return NumberText::currencyUSD(value.number, format.decimals, locale);
    if (format.number == QLatin1String("percent"))
        return NumberText::percent(value.number, format.decimals, locale);
    return NumberText::decimal(value.number, format.decimals, locale);
}

Qt::Alignment alignment(const CellValue& value, const CellFormat& format)
{
    Qt::Alignment horizontal = value.kind == CellValue::Kind::Number ? Qt::AlignRight : Qt::AlignLeft;
    if (format.align == QLatin1String("l"))
        horizontal = Qt::AlignLeft;
    else if (format.align == QLatin1String("c"))
        horizontal = Qt::AlignHCenter;
    else if (format.align == QLatin1String("r"))
        horizontal = Qt::AlignRight;
    return horizontal | Qt::AlignVCenter;
}

namespace {

// A cut never splits a character made of two UTF-16 units.
qsizetype headEnd(const QString& text, qsizetype end)
{
    if (end < text.size() && end > 0 && text[end - 1].isHighSurrogate() && text[end].isLowSurrogate())
        --end;
    return end;
}

qsizetype tailStart(const QString& text, qsizetype start)
{
    if (start > 0 && start < text.size() && text[start].isLowSurrogate() && text[start - 1].isHighSurrogate())
        ++start;
    return start;
}

} // namespace

QString visiblePart(const QString& text, Qt::Alignment alignment, int lines)
{
    const qsizetype limit = kShownCharactersPerLine * std::max(lines, 1);
    if (lines > 1)
        return text.size() <= limit ? text : text.left(headEnd(text, limit));
    // One line: only the first line of the text shows.
    const qsizetype lineEnd = text.indexOf(u'\n');
    const qsizetype length = lineEnd < 0 ? text.size() : lineEnd;
    if (length <= limit)
        return text.left(length);
    if (alignment & Qt::AlignRight) {
        const qsizetype start = tailStart(text, length - limit);
        return text.mid(start, length - start);
    }
    if (alignment & Qt::AlignHCenter) {
        const qsizetype start = tailStart(text, (length - limit) / 2);
        return text.mid(start, headEnd(text, start + limit) - start);
    }
    return text.left(headEnd(text, limit));
}

Ink ink(const CellValue& value, const CellFormat& format)
{
    if (value.kind == CellValue::Kind::Error)
        return Ink::error;
    return format.color ? Ink::palette : Ink::primary;
}

QString accessibleLabel(const QString& ref, const QString& displayText)
{
    return ref + (displayText.isEmpty() ? QStringLiteral(", empty") : QStringLiteral(", ") + displayText);
}

} // namespace CellDisplay
