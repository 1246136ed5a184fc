#pragma once

#include <QString>
#include <QUrl>

// Why a page didn't open, in the words the failure card shows. The engine's
// own error texts are its internal names ("net::ERR_NAME_NOT_RESOLVED"), so
// we say it ourselves, by the kind of failure and its network code.
struct LoadFailure {
    enum class Domain { internal, connection, certificate, http, dns, httpStatus, other };

    // A load replaced by another or stopped: never shown.
    bool cancelled = false;
    QString description;
    // The address that failed, for "Try Again".
    QUrl url;

    static LoadFailure cancel(const QUrl& url = {});
    static LoadFailure from(Domain domain, int code, const QUrl& url);
    // The model's own limit on how long a load may wait for the page.
    static LoadFailure timedOut(const QUrl& url);
    // The page's process ended: it crashed or was killed, or it stopped
    // answering and was ended.
    static LoadFailure processEnded(const QUrl& url, bool unresponsive);
    // A file to download, or one the view can't show: not opened, not kept.
    static LoadFailure download(const QUrl& url, const QString& fileName);
};
