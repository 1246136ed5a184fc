/*
 * Fetches a small JSON feed, compares the version it names with the running one and reports the
 * outcome through a signal. Manual requests and an hourly timer lead into the same begin, which
 * starts one request; receive gathers its bytes under a cap, finish turns them into a result and
 * report sends it. Only the reply held in m_reply counts, so signals from another one are dropped.
 * The cancel call and the limits record why they stop a request before aborting it, because finish
 * reads that.
 */
#include "platform/UpdateChecker.h"

#include "platform/Defaults.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QVersionNumber>

#include <cmath>
#include <utility>

namespace {

const QString kFeedKey = QStringLiteral("updateFeedURL");
const QString kAutomaticKey = QStringLiteral("automaticallyChecksForUpdates");
const QString kLastCheckKey = QStringLiteral("lastUpdateCheck");

constexpr qint64 kCheckIntervalSecs = 24 * 60 * 60;
// Times 1000 this is 1e15 milliseconds, well inside qint64, so the cast in scheduledTick can't
// overflow.
constexpr double kMaxLastCheckSecs = 1e12;
constexpr int kScheduleTickMs = 60 * 60 * 1000;
// A feed's texts are shown in a small dialog; longer ones are cut.
constexpr qsizetype kMaxVersionChars = 64;
constexpr qsizetype kMaxNotesChars = 4000;

QDateTime referenceDate()
{
    // Fixed in UTC, so the stored number of seconds means the same moment after a change of time
    // zone.
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

bool isLoopback(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses only literal IP addresses; a host name gives a null address, and no
    // lookup is made.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isSafeDownload(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

} // namespace

UpdateChecker::UpdateChecker(Defaults& settings, QString currentVersion, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_currentVersion(std::move(currentVersion))
{
}

UpdateChecker::~UpdateChecker()
{
    if (m_reply)
        m_reply->abort();
}

QUrl UpdateChecker::feedUrl() const
{
    const QString text = m_settings.stringValue(kFeedKey).trimmed();
    if (text.isEmpty())
        return {};
    return QUrl(text, QUrl::StrictMode);
}

bool UpdateChecker::automaticallyChecks() const
{
    return m_settings.boolValue(kAutomaticKey).value_or(false);
}

void UpdateChecker::setAutomaticallyChecks(bool on)
{
    // Compared before the write, since the getter reads the same setting. Turning checks on while
    // the timer runs looks at once instead of waiting up to an hour for the next tick.
    const bool changed = on != automaticallyChecks();
    m_settings.setValue(kAutomaticKey, on);
    if (changed) {
        Q_EMIT automaticallyChecksChanged();
        if (on && m_schedule)
            scheduledTick();
    }
}

void UpdateChecker::start()
{
    if (m_schedule)
        return;
    m_schedule = new QTimer(this);
    m_schedule->setInterval(kScheduleTickMs);
    connect(m_schedule, &QTimer::timeout, this, &UpdateChecker::scheduledTick);
    m_schedule->start();
    // Let the application finish starting before the first look.
    QTimer::singleShot(0, this, &UpdateChecker::scheduledTick);
}

void UpdateChecker::scheduledTick()
{
    if (!automaticallyChecks() || !isConfigured() || isChecking())
        return;
    // This time is written only after a feed was read, so a failed look is due again at the next
    // hourly tick, while a good one holds for 24 hours.
    const QJsonValue last = m_settings.value(kLastCheckKey);
    // Seconds since 2001; a value that is not finite or lies beyond any
    // plausible date (a hand edit) means a look is due.
    if (last.isDouble() && std::isfinite(last.toDouble()) && std::abs(last.toDouble()) <= kMaxLastCheckSecs) {
        const QDateTime when = referenceDate().addMSecs(qint64(last.toDouble() * 1000));
        const qint64 age = when.secsTo(QDateTime::currentDateTimeUtc());
        // A clock set back past the last look counts as due.
        if (age >= 0 && age < kCheckIntervalSecs)
            return;
    }
    begin(false);
}

void UpdateChecker::checkNow()
{
    if (isChecking()) {
        // The look already under way answers this request too.
        m_userWaiting = true;
        Q_EMIT checkStarted(true);
        return;
    }
    begin(true);
}

void UpdateChecker::begin(bool userInitiated)
{
    // Set before the early returns, because report copies it into the result.
    m_userWaiting = userInitiated;
    const QUrl url = feedUrl();
    if (url.isEmpty()) {
        UpdateCheckResult result;
        result.outcome = UpdateCheckResult::Outcome::notConfigured;
        report(result);
        return;
    }
    if (!url.isValid() || !isAcceptableFeedAddress(url)) {
        UpdateCheckResult result;
        result.error = tr("The update address is not a secure (https) web address.");
        report(result);
        return;
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    // This limit restarts whenever data moves; the single-shot timer below bounds the whole
    // request, so a feed that trickles bytes is ended too.
    request.setTransferTimeout(m_silenceMs);
    // Each redirect is judged by the feed's own address rule before it is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString(QStringLiteral("Tindelle/") + m_currentVersion));
    m_body.clear();
    m_stopReason.clear();
    m_cancelled = false;
    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;
    // Qt holds no more of the answer than the cap and one byte: a feed that
    // never ends can't fill memory before it is cut off.
    reply->setReadBufferSize(kMaxFeedBytes + 1);
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
        if (isAcceptableFeedAddress(target)) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        // The reason is set before abort, which can emit finished and so run finish before it
        // returns.
        m_stopReason = tr("The update address led to an address that is not secure.");
        reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { receive(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
    // The reply is the timer's context, so the callback is dropped once the reply is deleted.
    QTimer::singleShot(m_deadlineMs, reply, [this, reply] {
        if (reply->isFinished())
            return;
        m_stopReason = timeoutText();
        reply->abort();
    });
    Q_EMIT checkStarted(m_userWaiting);
}

QString UpdateChecker::timeoutText()
{
    return tr("The update server did not answer in time.");
}

void UpdateChecker::cancel()
{
    if (!m_reply)
        return;
    // With the flag set, finish ends quietly: no checkFinished follows a cancelled check.
    m_cancelled = true;
    m_reply->abort();
}

void UpdateChecker::setTimeLimits(int silenceMs, int deadlineMs)
{
    m_silenceMs = silenceMs;
    m_deadlineMs = deadlineMs;
}

void UpdateChecker::receive(QNetworkReply* reply)
{
    if (reply != m_reply)
        return;
    // There is room for one byte past the cap: an answer of exactly kMaxFeedBytes passes, and one
    // more byte proves it too long without reading the rest.
    m_body += reply->read(kMaxFeedBytes + 1 - m_body.size());
    if (m_body.size() > kMaxFeedBytes) {
        m_stopReason = tr("The update information could not be read.");
        reply->abort();
    }
}

void UpdateChecker::finish(QNetworkReply* reply)
{
    reply->deleteLater();
    if (m_reply != reply)
        return;
    // Whatever arrived since the last readyRead.
    receive(reply);
    // Cleared only after receive, which ignores a reply other than m_reply.
    m_reply = nullptr;
    if (std::exchange(m_cancelled, false)) {
        m_userWaiting = false;
        return;
    }
    UpdateCheckResult result;
    // The reason is tested as well as the error, since the last receive may find the body too long
    // on a reply that ended without an error.
    if (!m_stopReason.isEmpty() || reply->error() != QNetworkReply::NoError) {
        // Every abort of ours gives its reason; one without is the transfer
        // timeout, which Qt reports as a cancel: the server fell silent
        // (perhaps after its headers) for the whole silence limit.
        const bool silent =
            reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError;
        result.error = !m_stopReason.isEmpty() ? m_stopReason : silent ? timeoutText() : reply->errorString();
        report(result);
        return;
    }
    const auto entry = parseFeed(m_body);
    m_body.clear();
    if (!entry) {
        result.error = tr("The update information could not be read.");
        report(result);
        return;
    }
    m_settings.setValue(kLastCheckKey, double(referenceDate().msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0);
    result.latestVersion = entry->version;
    result.downloadUrl = entry->downloadUrl;
    result.notes = entry->notes;
    result.outcome = compareVersions(entry->version, m_currentVersion) > 0
        ? UpdateCheckResult::Outcome::updateAvailable
        : UpdateCheckResult::Outcome::upToDate;
    report(result);
}

void UpdateChecker::report(UpdateCheckResult result)
{
    result.userInitiated = m_userWaiting;
    result.currentVersion = m_currentVersion;
    // Cleared before the signal, so a check begun from a connected slot keeps its own value.
    m_userWaiting = false;
    Q_EMIT checkFinished(result);
}

bool UpdateChecker::isAcceptableFeedAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // Plain http is accepted only when the host is this machine, where the request doesn't cross
    // the network.
    return url.scheme() == QLatin1String("http") && isLoopback(url);
}

std::optional<UpdateFeedEntry> UpdateChecker::parseFeed(const QByteArray& json)
{
    if (json.size() > kMaxFeedBytes)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue version = object.value(QLatin1String("version"));
    if (!version.isString())
        return std::nullopt;
    UpdateFeedEntry entry;
    entry.version = version.toString().trimmed().left(kMaxVersionChars);
    // Text after the number is ignored, so "2.1-beta" counts as 2.1, while "v2.1" has no leading
    // number and the whole feed is refused.
    if (QVersionNumber::fromString(entry.version).isNull())
        return std::nullopt;
    // A missing or unacceptable link leaves downloadUrl unset but keeps the entry, so the version
    // is still reported.
    const QUrl download(object.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    if (isSafeDownload(download))
        entry.downloadUrl = download;
    entry.notes = object.value(QLatin1String("notes")).toString().left(kMaxNotesChars);
    return entry;
}

int UpdateChecker::compareVersions(const QString& a, const QString& b)
{
    const QVersionNumber va = QVersionNumber::fromString(a.trimmed());
    const QVersionNumber vb = QVersionNumber::fromString(b.trimmed());
    // A readable version ranks above an unreadable one: the result is 1 - 0 = 1 when only b is
    // null, -1 when only a is, and 0 when both are.
    if (va.isNull() || vb.isNull())
        return int(!va.isNull()) - int(!vb.isNull());
    // Normalizing drops trailing zeros, so 1.2.0 and 1.2 compare as equal.
    return QVersionNumber::compare(va.normalized(), vb.normalized());
}
