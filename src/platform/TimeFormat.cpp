/*
 * Takes the locale's short time pattern and cuts out seconds and milliseconds, one run per pass,
 * until none is left outside quoted text, so the hours, minutes and AM/PM marker keep the locale's
 * own order.
 */
#include "platform/TimeFormat.h"

QString shortTimeFormat(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    const auto isTimeField = [](QChar c) {
        return c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u'z' || c == u'a' || c == u'A'
            || c == u't';
    };
    // Each seconds field leaves with the separator that joins it to the field before.
    for (;;) {
        bool quoted = false;
        qsizetype at = -1;
        for (qsizetype i = 0; i < format.size(); ++i) {
            if (format[i] == u'\'')
                quoted = !quoted;
            else if (!quoted && (format[i] == u's' || format[i] == u'z')) {
                at = i;
                break;
            }
        }
        if (at < 0)
            break;
        qsizetype end = at;
        while (end < format.size() && (format[end] == u's' || format[end] == u'z' || format[end] == u'.'))
            ++end;
        // In "HH:mm:ss" the run is 6 to 8; start backs up over the colon to 5, which leaves
        // "HH:mm".
        qsizetype start = at;
        while (start > 0 && !isTimeField(format[start - 1]))
            --start;
        format.remove(start, end - start);
    }
    return format.trimmed();
}
