#include "sheet/view/NumberText.h"

#include "sheet/engine/Value.h"

#include <QRegularExpression>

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

// The value as it shows at that many fraction digits; a value that shows as
// zero loses its sign, which would only confuse ("-0.00"). Where the value
// holds no digit finer than the last shown one (it scales beyond 2^53), it
// shows as it is: scaling it and back would only move its last bits.
double rounded(double value, int fractionDigits)
{
    if (!(std::abs(value) * std::pow(10.0, fractionDigits) < 9007199254740992.0))
        return value;
    const double r = roundDecimal(value, fractionDigits);
    return r == 0 ? 0.0 : r;
}

QString fixed(double value, int fractionDigits, const QLocale& locale)
{
    return locale.toString(rounded(value, fractionDigits), 'f', fractionDigits);
}

// Drops trailing zeros after the decimal mark, and the mark when none is left.
QString withoutTrailingZeros(QString text, const QLocale& locale)
{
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

} // namespace

QString general(double value, int maxDecimals, const QLocale& locale)
{
    return withoutTrailingZeros(fixed(value, digits(maxDecimals, 0), locale), locale);
}

QString decimal(double value, std::optional<int> decimals, const QLocale& locale)
{
    if (decimals)
        return fixed(value, digits(decimals, 0), locale);
    return general(value, 4, locale);
}

QString percent(double value, std::optional<int> decimals, const QLocale& locale)
{
    return fixed(value * 100.0, digits(decimals, 0), locale) + locale.percent();
}

QString currencyUSD(double value, std::optional<int> decimals, const QLocale& locale)
{
    const int d = digits(decimals, 2);
    const double amount = rounded(std::abs(value), d);
    const bool negative = value < 0 && amount != 0;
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

QString scientific(double value, int mantissaDecimals, const QLocale& locale)
{
    const int d = digits(mantissaDecimals, 0);
    int exponent = 0;
    double mantissa = 0;
    if (value != 0 && std::isfinite(value)) {
        exponent = int(std::floor(std::log10(std::abs(value))));
        mantissa = rounded(value / std::pow(10.0, exponent), d);
        // 9.96 at one digit is 10.0: one place up.
        if (std::abs(mantissa) >= 10) {
            ++exponent;
            mantissa = rounded(value / std::pow(10.0, exponent), d);
        }
    }
    QString text = withoutTrailingZeros(locale.toString(mantissa, 'f', d), locale);
    QString power = locale.toString(std::abs(exponent));
    if (std::abs(exponent) < 10)
        power.prepend(locale.zeroDigit());
    return text + locale.exponential().toUpper() + (exponent < 0 ? locale.negativeSign() : locale.positiveSign())
           + power;
}

namespace {

bool isSpace(QChar c)
{
    return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F);
}

// A locale that writes numbers as the engine reads them.
bool readAsItIs(const QLocale& locale)
{
    return locale.decimalPoint() == QLatin1String(".") && locale.groupSeparator() == QLatin1String(",");
}

// Optional sign, digits with an optional point, optional exponent: no
// grouping, no hexadecimal, no words.
bool isPlainDecimal(QStringView text)
{
    static const QRegularExpression plain(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    return plain.match(text).hasMatch();
}

} // namespace

std::optional<QString> typedNumber(const QString& typed, const QLocale& locale)
{
    const QString group = locale.groupSeparator();
    if (readAsItIs(locale))
        return std::nullopt;
    QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Whichever space the keyboard gave stands for the locale's own.
    if (group.size() == 1 && isSpace(group[0])) {
        for (QChar& c : text) {
            if (isSpace(c))
                c = group[0];
        }
    }
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // The shortest text that reads back as the same double.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<QString> editableNumber(const QString& stored, const QLocale& locale)
{
    if (readAsItIs(locale) || !isPlainDecimal(stored))
        return std::nullopt;
    const std::optional<double> value = readNumber(stored);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    QLocale ungrouped = locale;
    ungrouped.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    const double x = *value == 0 ? 0.0 : *value;
    return ungrouped.toString(x, 'g', QLocale::FloatingPointShortest);
}

} // namespace NumberText
