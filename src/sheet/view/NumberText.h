#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// How the grid writes a number, in the user's locale (QLocale, CLDR data).
//
// One rounding rule throughout: the double's exact value is rounded at the
// last shown digit, halves away from zero (2.5 gives 3, 0.125 gives 0.13, and
// 1.005, held as 1.00499…, gives 1.00). A value that rounds to zero shows no
// minus sign.
namespace NumberText {

// Decimal style with grouping: exactly `decimals` fraction digits when given,
// otherwise up to four with trailing zeros dropped.
QString decimal(double value, std::optional<int> decimals, const QLocale& locale = QLocale());
// The value times 100, then the locale's percent sign; 0 fraction digits unless given.
QString percent(double value, std::optional<int> decimals, const QLocale& locale = QLocale());
// US dollars in the locale's currency pattern; 2 fraction digits unless given.
// Negative amounts take a leading minus sign, not the accounting brackets.
QString currencyUSD(double value, std::optional<int> decimals, const QLocale& locale = QLocale());

} // namespace NumberText
