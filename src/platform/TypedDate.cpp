#include "platform/TypedDate.h"

namespace TypedDate {

namespace {

bool allDigits(QStringView text)
{
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return !text.isEmpty();
}

// The month's names as the locale writes them, short and long, on their own
// and in a date; without the dot some locales end a short name with.
QStringList monthNames(int month, const QLocale& locale)
{
    QStringList names;
    for (const QLocale::FormatType format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        for (QString name : {locale.monthName(month, format), locale.standaloneMonthName(month, format)}) {
            while (name.endsWith(u'.'))
                name.chop(1);
            if (!name.isEmpty())
                names << name;
        }
    }
    return names;
}

// The first month whose name begins with `typed`, and whether some name
// goes on past it.
std::optional<int> monthNamed(const QString& typed, const QLocale& locale, bool* longer = nullptr)
{
    std::optional<int> first;
    for (int month = 1; month <= 12; ++month) {
        for (const QString& name : monthNames(month, locale)) {
            if (!name.startsWith(typed, Qt::CaseInsensitive))
                continue;
            if (!first)
                first = month;
            if (longer && name.size() > typed.size())
                *longer = true;
        }
    }
    return first;
}

std::optional<int> within(int value, int lowest, int highest)
{
    if (value < lowest || value > highest)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<int> value(const QString& typed, Part part, int beforeYear, const QLocale& locale)
{
    if (part == Part::month && !typed.isEmpty() && !allDigits(typed))
        return monthNamed(typed, locale);
    if (!allDigits(typed))
        return std::nullopt;
    const int number = typed.toInt();
    switch (part) {
    case Part::day: return typed.size() <= 2 ? within(number, 1, 31) : std::nullopt;
    case Part::month: return typed.size() <= 2 ? within(number, 1, 12) : std::nullopt;
    case Part::year:
        if (typed.size() <= 2)
            return within(beforeYear - beforeYear % 100 + number, 1, 9999);
        return typed.size() == 4 ? within(number, 1, 9999) : std::nullopt;
    }
    return std::nullopt;
}

QDate with(QDate before, Part part, int value)
{
    switch (part) {
    case Part::day: return QDate(before.year(), before.month(), value);
    case Part::month: return QDate(before.year(), value, before.day());
    case Part::year: return QDate(value, before.month(), before.day());
    }
    return {};
}

bool mayComplete(const QString& typed, Part part, const QLocale& locale)
{
    if (typed.isEmpty())
        return true;
    if (part == Part::month && !allDigits(typed)) {
        bool longer = false;
        monthNamed(typed, locale, &longer);
        return longer;
    }
    if (!allDigits(typed))
        return false;
    switch (part) {
    // Another digit makes two, the day or month at most 31 or 12.
    case Part::day: return typed.size() == 1 && typed.front() <= u'3';
    case Part::month: return typed.size() == 1 && typed.front() <= u'1';
    case Part::year: return typed.size() < 4;
    }
    return false;
}

} // namespace TypedDate
