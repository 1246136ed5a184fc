#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class Defaults;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// What a look at the update feed found.
struct UpdateCheckResult {
    enum class Outcome {
        upToDate,
        updateAvailable,
        failed,
        // No feed address is set for this copy, so there is nothing to ask.
        notConfigured,
        // A test run (one with its own data folder) never looks.
        offInTestRun,
    };
    Outcome outcome = Outcome::failed;
    // Asked for by the user (who wants an answer either way), or a scheduled
    // look (which only speaks up about a new version).
    bool userInitiated = false;
    QString currentVersion;
    QString latestVersion;
    // Where to get the new version; only https addresses are kept.
    QUrl downloadUrl;
    QString notes;
    QString error;
};

// One entry of the feed, as read from its JSON:
// {"version": "1.3", "url": "https://…", "notes": "…"}.
struct UpdateFeedEntry {
    QString version;
    QUrl downloadUrl;
    QString notes;
};

// Keeps Tindelle up to date by reading a small JSON feed at an address taken
// from the preferences ("updateFeedURL"). It keeps its own setting for
// looking automatically ("automaticallyChecksForUpdates", off until the user
// turns it on) and when it last looked ("lastUpdateCheck"); a scheduled look
// happens at most once a day while that setting is on.
class UpdateChecker : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxFeedBytes = 256 * 1024;
    // A check fails when nothing arrives for this long…
    static constexpr int kTimeoutMs = 15'000;
    // …and when it has not ended this long after it began, however steadily
    // a slow server trickles.
    static constexpr int kDeadlineMs = 30'000;

    UpdateChecker(Defaults& settings, QString currentVersion, QObject* parent = nullptr);
    ~UpdateChecker() override;

    // The configured address; empty when none is set.
    QUrl feedUrl() const;
    bool isConfigured() const { return !feedUrl().isEmpty(); }

    bool automaticallyChecks() const;
    void setAutomaticallyChecks(bool on);

    // Starts the daily schedule (and a first look when one is due).
    void start();
    // Looks now and always reports, also when nothing is configured.
    void checkNow();
    bool isChecking() const { return !m_reply.isNull(); }
    // Ends the look under way without an answer (the user cancelled).
    void cancel();
    // Tests shorten the time limits; a check already under way keeps its own.
    void setTimeLimits(int silenceMs, int deadlineMs);

    // The feed must be https; plain http is allowed only to this machine.
    // Every redirect on the way must pass the same rule.
    static bool isAcceptableFeedAddress(const QUrl& url);
    static std::optional<UpdateFeedEntry> parseFeed(const QByteArray& json);
    // Negative, zero or positive like a comparison of dotted numbers; a
    // version that isn't one counts as older than any that is.
    static int compareVersions(const QString& a, const QString& b);

    // The words of a check that ran out of time, whether nothing came at
    // all or the server fell silent partway through.
    static QString timeoutText();

Q_SIGNALS:
    // A look went out to the feed, or the user asked while one was under
    // way; `userWaiting` when the user waits for its answer.
    void checkStarted(bool userWaiting);
    void checkFinished(const UpdateCheckResult& result);
    void automaticallyChecksChanged();

private:
    void scheduledTick();
    void begin(bool userInitiated);
    void receive(QNetworkReply* reply);
    void finish(QNetworkReply* reply);
    void report(UpdateCheckResult result);

    Defaults& m_settings;
    QString m_currentVersion;
    QNetworkAccessManager* m_network = nullptr;
    QTimer* m_schedule = nullptr;
    QPointer<QNetworkReply> m_reply;
    // What the reply under way has delivered, never more than the cap and one byte.
    QByteArray m_body;
    // Why the reply under way was cut off, when it was.
    QString m_stopReason;
    bool m_userWaiting = false;
    bool m_cancelled = false;
    int m_silenceMs = kTimeoutMs;
    int m_deadlineMs = kDeadlineMs;
};
