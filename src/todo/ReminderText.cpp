#include "todo/ReminderText.h"

#include <QLocale>
#include <QTimeZone>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <tuple>

namespace {

icu::Locale icuLocale()
{
    const QString name = QLocale().name();
    // Qt's C locale writes "16 Dec 2026" and a 24-hour clock, as ICU's
    // British English does; the date field of the time card then agrees.
    if (name == QLatin1String("C"))
        return icu::Locale("en_GB");
    return icu::Locale(name.toLatin1().constData());
}

// Formatters are slow to make and a list paints many chips: keep one per
// locale, time zone and style.
const icu::DateFormat* formatter(bool withDate)
{
    using Key = std::tuple<QString, QByteArray, bool>;
    static std::map<Key, std::unique_ptr<icu::DateFormat>> cache;
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    const Key key{QLocale().name(), zone, withDate};
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second.get();
    std::unique_ptr<icu::DateFormat> format(
        withDate ? icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort,
                                                           icuLocale())
                 : icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icuLocale()));
    if (format && !zone.isEmpty())
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.constData())));
    return cache.emplace(key, std::move(format)).first->second.get();
}

QString format(const QDateTime& moment, bool withDate)
{
    const icu::DateFormat* f = formatter(withDate);
    if (!f) {
        // ICU without its data: Qt's own forms still say when.
        const QDateTime local = moment.toLocalTime();
        return withDate ? QLocale().toString(local, QLocale::ShortFormat) : QLocale().toString(local.time(), QLocale::ShortFormat);
    }
    icu::UnicodeString text;
    f->format(UDate(moment.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

namespace ReminderText {

QString chip(const QDateTime& moment, const QDateTime& now)
{
    return format(moment, moment.toLocalTime().date() != now.toLocalTime().date());
}

QString full(const QDateTime& moment)
{
    return format(moment, true);
}

} // namespace ReminderText
