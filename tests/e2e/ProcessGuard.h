#pragma once

#include <QProcess>
#include <QScopeGuard>

// A process a test started ends when the test leaves, however it leaves:
// asked to quit first, killed when it hasn't within ten seconds.
[[nodiscard]] inline auto endedOnLeaving(QProcess& process)
{
    return qScopeGuard([&process] {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10'000))
            process.kill();
    });
}
