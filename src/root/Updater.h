#pragma once

#include "platform/UpdateChecker.h"

#include <QObject>

class Defaults;

// Keeps Tindelle up to date through the update checker, which is started with
// the application. Test runs never start it: there the automatic-check
// setting reads off and does not change, and a check asked for is answered
// at once with "off in test runs", so the user is not left without a word.
class Updater : public QObject
{
    Q_OBJECT
public:
    // Outside test runs the checker reads its feed address and its setting
    // from the run's preferences store.
    Updater(Defaults& defaults, bool testing, QObject* parent = nullptr);
    // Uses the given checker (taking it over), or none.
    Updater(UpdateChecker* checker, QObject* parent);

    UpdateChecker* checker() const { return m_checker; }

    bool automaticallyChecksForUpdates() const;
    // Without a checker nothing changes and nobody is told.
    void setAutomaticallyChecksForUpdates(bool on);
    // Looks for a new version and reports the answer through
    // updateCheckFinished, which the update dialog shows.
    void checkForUpdates();
    // Drops the check under way: its answer is never shown.
    void cancelCheck();

Q_SIGNALS:
    void automaticallyChecksForUpdatesChanged();
    // A check went out, or the user asked while one was under way;
    // `userWaiting` when the user waits to see its answer.
    void updateCheckStarted(bool userWaiting);
    void updateCheckFinished(const UpdateCheckResult& result);

private:
    void adopt(UpdateChecker* checker);

    UpdateChecker* m_checker = nullptr;
    bool m_testing = false;
};
