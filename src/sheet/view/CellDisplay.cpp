#include "sheet/view/CellDisplay.h"

#include "sheet/view/NumberText.h"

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
