#include "root/Support.h"

#include "calendar/CalendarStore.h"
#include "canvas/CanvasStore.h"
#include "core/Prefs.h"
#include "core/Storage.h"
#include "notes/NotesStore.h"
#include "platform/Defaults.h"
#include "platform/Pasteboard.h"
#include "platform/SystemInfo.h"
#include "root/AppModel.h"
#include "sheet/engine/SheetStore.h"

#include <QRegularExpression>

// The build sets these; a build that doesn't shows "?".
#ifndef TINDELLE_VERSION
#define TINDELLE_VERSION ""
#endif
#ifndef TINDELLE_BUILD
#define TINDELLE_BUILD ""
#endif

namespace Support {

namespace {

QString orUnknown(const char* text)
{
    const QString value = QString::fromUtf8(text);
    return value.isEmpty() ? QStringLiteral("?") : value;
}

} // namespace

QString version()
{
    return orUnknown(TINDELLE_VERSION);
}

QString build()
{
    return orUnknown(TINDELLE_BUILD);
}

QString modelName()
{
    return SystemInfo::modelName().value_or(QStringLiteral("Computer"));
}

QString processorName()
{
    return SystemInfo::processorName().value_or(QStringLiteral("?"));
}

QString systemVersion()
{
    return SystemInfo::systemVersion();
}

Summary summary(const AppModel& model)
{
    Summary s;
    s.version = version();
    s.build = build();
    s.model = modelName();
    s.processor = processorName();
    s.system = systemVersion();
    s.panelSize = model.prefs->panelSize();
    s.tone = model.prefs->tone();
    s.calendarAccess = model.calendar->authorized();
    s.notes = model.notes->notes().size();
    s.sheets = model.sheets->sheets().size();
    s.canvases = model.canvas->docs().size();
    return s;
}

QString info(const Summary& s)
{
    // Whole points, cut towards zero.
    const auto whole = [](double v) { return QString::number(qint64(v)); };
    const QStringList lines = {
        QStringLiteral("Tindelle ") + s.version + QStringLiteral(" (") + s.build + QLatin1Char(')'),
        QStringLiteral("Computer: ") + s.model + QStringLiteral(", ") + s.processor,
        QStringLiteral("System: ") + s.system,
        QStringLiteral("Panel: ") + whole(s.panelSize.width()) + QStringLiteral(" \u00D7 ")
            + whole(s.panelSize.height()) + QStringLiteral(", tone ") + rawValue(s.tone),
        QStringLiteral("Calendar access: ") + (s.calendarAccess ? QStringLiteral("allowed") : QStringLiteral("not allowed")),
        QStringLiteral("Notes: ") + QString::number(s.notes) + QStringLiteral("; sheets: ") + QString::number(s.sheets)
            + QStringLiteral("; canvases: ") + QString::number(s.canvases),
    };
    return lines.join(QLatin1Char('\n'));
}

QString supportHost(const Defaults& settings)
{
    // The host goes straight into a web address: only a plain DNS name (or
    // name:port) is taken, never a path, user or scheme smuggled in.
    static const QRegularExpression plainHost(QStringLiteral(
        "^(?=.{1,253}(:|$))[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*(?::([0-9]{1,5}))?$"));
    const QString host = settings.stringValue(QStringLiteral("supportHost")).trimmed();
    const QRegularExpressionMatch match = plainHost.match(host);
    if (!match.hasMatch())
        return QString::fromLatin1(kDefaultSupportHost);
    // A port outside 1 … 65535 makes an address that opens nothing.
    if (match.hasCaptured(2)) {
        const int port = match.captured(2).toInt();
        if (port < 1 || port > 65535)
            return QString::fromLatin1(kDefaultSupportHost);
    }
    return host.toLower();
}

QByteArray encodeFragment(const QString& text)
{
    // QUrl::toPercentEncoding keeps letters, digits and -._~ and encodes
    // the rest in upper-case hex; the other sub-delimiters and ":/?@" of a
    // fragment stay too, but not & = + #, which a page would read as syntax.
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("!$'()*,/:;?@"));
}

QUrl contactURL(const Summary& s, const QString& host)
{
    const QString page = QStringLiteral("https://") + host + QStringLiteral("/support");
    const QUrl url(page + QStringLiteral("#app=") + QString::fromLatin1(encodeFragment(info(s))), QUrl::StrictMode);
    if (url.isValid())
        return url;
    return QUrl(page);
}

Pasteboard& pasteboard(bool testing)
{
    return testing ? Pasteboard::named(QString::fromLatin1(Storage::kTestSuite)) : Pasteboard::general();
}

void copyInfo(const Summary& s, bool testing)
{
    Pasteboard& board = pasteboard(testing);
    board.clearContents();
    board.setString(info(s));
}

} // namespace Support
