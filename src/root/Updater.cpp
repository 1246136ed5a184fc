/*
 * Passes update requests on to one UpdateChecker and relays its signals unchanged. A test run
 * makes no checker, so m_checker stays null and every method tests it before use. Both
 * constructors take a checker in through adopt(), which makes this object its parent.
 */
#include "root/Updater.h"

#include "root/Support.h"

Updater::Updater(Defaults& defaults, bool testing, QObject* parent)
    : QObject(parent)
    , m_testing(testing)
{
    if (testing)
        return;
    adopt(new UpdateChecker(defaults, Support::version(), this));
    // Started only after adopt() has connected the signals, so a first look that begins here is
    // already heard.
    m_checker->start();
}

Updater::Updater(UpdateChecker* checker, QObject* parent)
    : QObject(parent)
{
    if (checker)
        adopt(checker);
}

void Updater::adopt(UpdateChecker* checker)
{
    m_checker = checker;
    m_checker->setParent(this);
    connect(m_checker, &UpdateChecker::automaticallyChecksChanged, this,
            &Updater::automaticallyChecksForUpdatesChanged);
    connect(m_checker, &UpdateChecker::checkStarted, this, &Updater::updateCheckStarted);
    connect(m_checker, &UpdateChecker::checkFinished, this, &Updater::updateCheckFinished);
}

bool Updater::automaticallyChecksForUpdates() const
{
    return m_checker && m_checker->automaticallyChecks();
}

void Updater::setAutomaticallyChecksForUpdates(bool on)
{
    if (m_checker)
        m_checker->setAutomaticallyChecks(on);
}

void Updater::checkForUpdates()
{
    if (m_checker) {
        m_checker->checkNow();
    } else if (m_testing) {
        // The answer is emitted before this call returns, with no checkStarted ahead of it.
        UpdateCheckResult result;
        result.outcome = UpdateCheckResult::Outcome::offInTestRun;
        result.userInitiated = true;
        Q_EMIT updateCheckFinished(result);
    }
}

void Updater::cancelCheck()
{
    if (m_checker)
        m_checker->cancel();
}
