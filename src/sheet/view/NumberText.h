#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// How the grid writes a number, in the user's locale (QLocale, CLDR data),
// and how it reads one typed back in that locale's form.
//
// One rounding rule throughout, the one ROUND uses: the value is rounded at
// the last shown digit as its decimal form reads, halves away from zero (2.5
// gives 3, 2.675 gives 2.68 at two digits, 1.005 gives 1.01). A value that
// rounds to zero shows no minus sign.
namespace NumberText {

// Decimal style with grouping: exactly `decimals` fraction digits when given,
// otherwise up to four with trailing zeros dropped.
QString decimal(double value, std::optional<int> decimals, const QLocale& locale = QLocale());
// Decimal style with up to `maxDecimals` fraction digits, trailing zeros dropped.
QString general(double value, int maxDecimals, const QLocale& locale = QLocale());
// The value times 100, then the locale's percent sign; 0 fraction digits unless given.
QString percent(double value, std::optional<int> decimals, const QLocale& locale = QLocale());
// US dollars in the locale's currency pattern; 2 fraction digits unless given.
// Negative amounts take a leading minus sign, not the accounting brackets.
QString currencyUSD(double value, std::optional<int> decimals, const QLocale& locale = QLocale());
// Scientific form with up to `mantissaDecimals` fraction digits in the
// mantissa, trailing zeros dropped, and an exponent of at least two digits:
// "1.1E+12", "-1,23E-05" in German.
QString scientific(double value, int mantissaDecimals, const QLocale& locale = QLocale());

// A number typed in the locale's own form, as the grid shows it (its decimal
// mark, its grouping; a plain, no-break or narrow no-break space for a
// locale that groups with a space), written as the engine reads numbers:
// "1.234,5" in German is "1234.5". Nothing for any other text, and nothing
// in a locale that writes numbers with a point and groups with commas, whose
// form the engine reads as it is.
std::optional<QString> typedNumber(const QString& typed, const QLocale& locale = QLocale());
// The other way, for the editors: a stored text that is a plain decimal
// number ("-1234.5", "2e3") in the locale's form without grouping, "1234,5"
// in German, which typedNumber reads back as the same number. Nothing for
// any other text and in the locales typedNumber leaves alone.
std::optional<QString> editableNumber(const QString& stored, const QLocale& locale = QLocale());

} // namespace NumberText
