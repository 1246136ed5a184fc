#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// What a drop of addresses on a tool opens: only the first dropped item
// counts, and only a file on this computer is read, never an address that
// would have to be fetched from elsewhere.
namespace DocumentDrop {

struct Choice {
    // refused: nothing was dropped; notLocal: the first item is no local file
    // (the tool says it couldn't be opened).
    enum Kind { refused, localFile, notLocal };
    Kind kind = refused;
    QString path;
};

Choice choose(const QList<QUrl>& urls);

} // namespace DocumentDrop
