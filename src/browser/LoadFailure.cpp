/*
 * Builds the LoadFailure for each way a load can end without its page. Engine errors come in
 * through from(), which turns an abort into a cancelled result and has describe() word the rest,
 * by code first and by domain only when the code has no wording of its own. The other factories
 * cover endings that bring no engine code and set their text directly or borrow that of a known
 * code.
 */
#include "browser/LoadFailure.h"

namespace {

// Network error codes the engine reports (Chromium's net error list).
enum NetError {
    kAborted = -3,
    kFileNotFound = -6,
    kTimedOut = -7,
    kAccessDenied = -10,
    kConnectionClosed = -100,
    kConnectionReset = -101,
    kConnectionRefused = -102,
    kConnectionAborted = -103,
    kConnectionFailed = -104,
    kNameNotResolved = -105,
    kInternetDisconnected = -106,
    kAddressUnreachable = -109,
    kConnectionTimedOut = -118,
    kNameResolutionFailed = -137,
    kInvalidUrl = -300,
    kDisallowedUrlScheme = -301,
    kUnknownUrlScheme = -302,
    kTooManyRedirects = -310,
    kUnsafePort = -312,
    kEmptyResponse = -324,
};

QString describe(LoadFailure::Domain domain, int code)
{
    // A listed code decides the text whatever the domain says, so -105 reads as a server not found
    // even when it comes with Domain::other.
    switch (code) {
    case kNameNotResolved:
    case kNameResolutionFailed:
        return QStringLiteral("The server can't be found. Check the address, or your connection.");
    case kInternetDisconnected:
        return QStringLiteral("You're not connected to the internet.");
    case kConnectionRefused:
        return QStringLiteral("The server refused the connection.");
    case kTimedOut:
    case kConnectionTimedOut:
        return QStringLiteral("The server took too long to answer.");
    case kConnectionClosed:
    case kConnectionReset:
    case kConnectionAborted:
    case kEmptyResponse:
        return QStringLiteral("The server closed the connection without sending the page.");
    case kConnectionFailed:
    case kAddressUnreachable:
        return QStringLiteral("The server can't be reached.");
    case kFileNotFound:
        return QStringLiteral("The file can't be found.");
    case kAccessDenied:
        return QStringLiteral("The file can't be read.");
    case kInvalidUrl:
        return QStringLiteral("The address isn't valid.");
    case kDisallowedUrlScheme:
    case kUnknownUrlScheme:
    case kUnsafePort:
        return QStringLiteral("This kind of address can't be opened here.");
    case kTooManyRedirects:
        return QStringLiteral("The page keeps sending the browser elsewhere.");
    default:
        break;
    }
    // Chromium numbers its certificate errors from -200 down, so -201 lands here even under
    // another domain. The range stops before -300, which is kInvalidUrl.
    if (domain == LoadFailure::Domain::certificate || (code <= -200 && code > -300))
        return QStringLiteral("The site's certificate isn't valid, so the connection isn't private.");
    // Lookup errors without a case above, such as -800, still get the wording for a server not
    // found.
    if (domain == LoadFailure::Domain::dns)
        return QStringLiteral("The server can't be found. Check the address, or your connection.");
    // The number is the only clue left to what happened, so it goes into the text.
    return QStringLiteral("Something went wrong while loading the page (error %1).").arg(code);
}

} // namespace

// The description stays empty: whoever takes the result must look at `cancelled` before showing
// any text.
LoadFailure LoadFailure::cancel(const QUrl& url)
{
    return {true, {}, url};
}

LoadFailure LoadFailure::from(Domain domain, int code, const QUrl& url)
{
    // This has to come before describe(), which has no case for -3 and would word a stopped load
    // as an error.
    if (code == kAborted)
        return cancel(url);
    return {false, describe(domain, code), url};
}

LoadFailure LoadFailure::timedOut(const QUrl& url)
{
    // Borrowing the engine's timeout code gives both kinds of timeout the same words. The domain
    // has no effect here, as the code has its own case.
    return {false, describe(Domain::connection, kTimedOut), url};
}

LoadFailure LoadFailure::processEnded(const QUrl& url, bool unresponsive)
{
    return {false,
            unresponsive ? QStringLiteral("This page stopped answering.")
                         : QStringLiteral("This page stopped working and was closed."),
            url};
}

LoadFailure LoadFailure::download(const QUrl& url, const QString& fileName)
{
    // Without a suggested name, the last part of the address's path stands in: "/files/report.zip"
    // gives "report.zip". A path ending in a slash gives nothing, and the sentence then does
    // without a name.
    const QString name = fileName.isEmpty() ? url.fileName() : fileName;
    return {false,
            name.isEmpty() ? QStringLiteral("The link leads to a file, which can't be shown here and wasn't downloaded.")
                           : QStringLiteral("The link leads to the file \u201C%1\u201D, which can't be shown here and "
                                            "wasn't downloaded.")
                                 .arg(name),
            url};
}
