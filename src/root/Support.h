#pragma once

#include "core/Tone.h"

#include <QSizeF>
#include <QString>
#include <QUrl>

class AppModel;
class Defaults;
class Pasteboard;

// The short plain-text summary a user can hand to support: the version, the
// computer, the system, the panel and how many documents there are. Nothing
// of the documents themselves goes into it. It leaves the machine only when
// the user opens the support page, which carries it in the address fragment.
namespace Support {

// The facts of one summary, read at the moment it is made.
struct Summary {
    QString version;
    QString build;
    QString model;
    QString processor;
    QString system;
    QSizeF panelSize;
    Tone tone = Tone::blush;
    bool calendarAccess = false;
    qsizetype notes = 0;
    qsizetype sheets = 0;
    qsizetype canvases = 0;
};

// The version and build this copy was made as; "?" when unknown.
QString version();
QString build();

// The system values, with the fallbacks the summary uses when one can't be
// read ("Computer" for the model, "?" for the processor).
QString modelName();
QString processorName();
QString systemVersion();

// The current facts from the root model's stores.
Summary summary(const AppModel& model);

// The six lines, joined by line feeds.
QString info(const Summary& summary);

// The support site's host: the "supportHost" preference when it is a plain
// host name, else the maker's own site.
QString supportHost(const Defaults& settings);
inline constexpr const char* kDefaultSupportHost = "quorvel.com";

// https://<host>/support#app=<summary, percent-encoded>; the page without the
// fragment when that can't be formed.
QUrl contactURL(const Summary& summary, const QString& host);
// The percent-encoding of the fragment: letters, digits and -._~!$'()*,/:;?@
// stay, everything else is written as %XX of its UTF-8 bytes.
QByteArray encodeFragment(const QString& text);

// The board the summary goes to: the named test board in test runs, the
// desktop clipboard otherwise.
Pasteboard& pasteboard(bool testing);
void copyInfo(const Summary& summary, bool testing);

} // namespace Support
