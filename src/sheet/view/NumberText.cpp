#include "sheet/view/NumberText.h"

#include <algorithm>
#include <cmath>

namespace NumberText {

namespace {

// Fraction digits the grid will write; formats hold 0…8, a hand-edited file
// may hold anything.
int digits(std::optional<int> decimals, int fallback)
{
    return std::clamp(decimals.value_or(fallback), 0, 15);
}

// Whether the value shows as zero at that many fraction digits, so its sign
// would only confuse ("-0.00").
bool roundsToZero(double value, int fractionDigits)
{
    return std::abs(value) * std::pow(10.0, fractionDigits) < 0.5;
}

double unsignedZero(double value, int fractionDigits)
{
    return roundsToZero(value, fractionDigits) ? 0.0 : value;
}

} // namespace

QString decimal(double value, std::optional<int> decimals, const QLocale& locale)
{
    if (decimals) {
        const int d = digits(decimals, 0);
        return locale.toString(unsignedZero(value, d), 'f', d);
    }
    QString text = locale.toString(unsignedZero(value, 4), 'f', 4);
    const QString point = locale.decimalPoint();
    const qsizetype at = text.lastIndexOf(point);
    if (at < 0)
        return text;
    const QString zero = locale.zeroDigit();
    qsizetype end = text.size();
    while (end > at + point.size() && QStringView(text).sliced(end - zero.size(), zero.size()) == zero)
        end -= zero.size();
    if (end == at + point.size())
        end = at;
    text.truncate(end);
    return text;
}

QString percent(double value, std::optional<int> decimals, const QLocale& locale)
{
    const int d = digits(decimals, 0);
    return locale.toString(unsignedZero(value * 100.0, d), 'f', d) + locale.percent();
}

QString currencyUSD(double value, std::optional<int> decimals, const QLocale& locale)
{
    const int d = digits(decimals, 2);
    const bool negative = value < 0 && !roundsToZero(value, d);
    const double amount = std::abs(value);
    QString text;
    if (locale.language() == QLocale::C) {
        // The C locale has no currency pattern; write it the way US English does.
        text = QStringLiteral("$") + locale.toString(amount, 'f', d);
    } else {
        // Where the dollar is the home currency it is "$"; elsewhere "US$" keeps
        // it apart from the local dollars.
        const QString symbol = locale.currencySymbol(QLocale::CurrencyIsoCode) == QLatin1String("USD")
                                   ? QStringLiteral("$")
                                   : QStringLiteral("US$");
        text = locale.toCurrencyString(amount, symbol, d);
    }
    return negative ? locale.negativeSign() + text : text;
}

} // namespace NumberText
