// The calendar tool in the running application, against the calendar service
// that the test's private session bus starts.
#include "platform/CalendarServiceProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

bool xdotool(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

struct Geometry
{
    int x = 0, y = 0, width = 0, height = 0;
};

// The panel's place on screen, from the window manager's point of view.
std::optional<Geometry> panelGeometry(qint64 pid)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid", QString::number(pid)});
    if (!search.waitForFinished(10'000))
        return std::nullopt;
    const QString window = QString::fromLatin1(search.readAllStandardOutput()).split('\n').value(0).trimmed();
    if (window.isEmpty())
        return std::nullopt;
    QProcess shell;
    shell.start(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", window});
    if (!shell.waitForFinished(10'000))
        return std::nullopt;
    Geometry g;
    for (const QString& line : QString::fromLatin1(shell.readAllStandardOutput()).split('\n')) {
        const QString value = line.section('=', 1);
        if (line.startsWith(QLatin1String("X=")))
            g.x = value.toInt();
        else if (line.startsWith(QLatin1String("Y=")))
            g.y = value.toInt();
        else if (line.startsWith(QLatin1String("WIDTH=")))
            g.width = value.toInt();
        else if (line.startsWith(QLatin1String("HEIGHT=")))
            g.height = value.toInt();
    }
    if (g.width <= 0 || g.height <= 0)
        return std::nullopt;
    return g;
}

bool click(const Geometry& panel, int x, int y)
{
    // The pointer rests a moment first, as a hand's would: a click at the
    // moment of arrival can come before the control knows the pointer is there.
    if (!xdotool({"mousemove", QString::number(panel.x + x), QString::number(panel.y + y)}))
        return false;
    QTest::qWait(300);
    const bool ok = xdotool({"click", "1"});
    QTest::qWait(300);
    return ok;
}

// Starts the application on `data` with its panel open, and waits for the
// calendar service to run and the panel to slide open to its stored size,
// then a moment more: the calendars connect and the first months are read.
// The panel's place; nothing when the run got no further.
std::optional<Geometry> calendarShows(QProcess& app, const QString& data)
{
    app.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data, "--open"});
    if (!app.waitForStarted(10'000)) {
        qWarning("the application did not start");
        return std::nullopt;
    }
    if (!QTest::qWaitFor([] { return calendarServicePid() != 0; }, 90'000)) {
        qWarning("no calendar service");
        return std::nullopt;
    }
    std::optional<Geometry> panel;
    if (!QTest::qWaitFor(
            [&] { return (panel = panelGeometry(app.processId())) && panel->width == 400 && panel->height == 420; },
            30'000)) {
        qWarning("the panel did not open at its stored size");
        return std::nullopt;
    }
    QTest::qWait(3000);
    return panel;
}

} // namespace

class TestCalendarApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test runs with a configuration of its own: the user agreed to
    // calendar access in an earlier run, and the panel opens on the
    // calendar, wide enough for every tool of the dock.
    void init()
    {
        QVERIFY2(QProcess::execute(QStringLiteral("xdotool"), {"version"}) == 0, "xdotool is needed");
        m_config.emplace();
        m_ownConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
        const QDir folder(m_config->filePath(QStringLiteral("tindelle")));
        QVERIFY(QDir().mkpath(folder.path()));
        QFile consent(folder.filePath(QStringLiteral("calendar-access")));
        QVERIFY(consent.open(QIODevice::WriteOnly));
        consent.write("granted\n");
        consent.close();
        QFile prefs(folder.filePath(QStringLiteral("com.quorvel.Tindelle.tests.json")));
        QVERIFY(prefs.open(QIODevice::WriteOnly));
        prefs.write(R"({"tool": "calendar", "panelWidth": 400, "panelHeight": 420})");
        prefs.close();
    }
    void cleanup()
    {
        if (m_config)
            qputenv("XDG_CONFIG_HOME", m_ownConfig);
        m_config.reset();
    }

    // The calendar service stops answering (a hung process) while the tool
    // reads months from it: Settings › Quit still ends the run at once, and
    // the next start runs instead of finding the old one still there.
    void quitsPromptlyWhileTheCalendarServiceHangs()
    {
        QTemporaryDir data;
        QProcess app;
        uint service = 0;
        auto stop = qScopeGuard([&] {
            if (service)
                ::kill(pid_t(service), SIGCONT);
            app.kill();
            app.waitForFinished(10'000);
        });
        const std::optional<Geometry> panel = calendarShows(app, data.path());
        QVERIFY(panel);
        service = calendarServicePid();
        QVERIFY(service != 0);

        QCOMPARE(::kill(pid_t(service), SIGSTOP), 0);
        // Months the tool has not read yet: their reads wait on the service.
        for (int i = 0; i < 4; ++i)
            QVERIFY(click(*panel, panel->width - 50, 18)); // "Next month"
        QVERIFY(click(*panel, panel->width - 37, panel->height - 16)); // the dock's settings
        QCOMPARE(app.state(), QProcess::Running);
        QElapsedTimer quitting;
        qint64 endedAfter = -1;
        connect(&app, &QProcess::finished, this, [&] { endedAfter = quitting.elapsed(); });
        quitting.start();
        QVERIFY(click(*panel, panel->width - 30, 18)); // "Quit"
        QTRY_VERIFY2_WITH_TIMEOUT(endedAfter >= 0, "the run did not end", 5000);
        QVERIFY2(endedAfter < 2000, qPrintable(QString::number(endedAfter)));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);

        // The service still hangs: a new start takes over the data folder.
        QProcess next;
        next.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data.path(), "--open"});
        QVERIFY(next.waitForStarted(10'000));
        auto stopNext = qScopeGuard([&] {
            next.kill();
            next.waitForFinished(10'000);
        });
        QVERIFY2(!next.waitForFinished(3000), next.readAllStandardError().constData());
        QCOMPARE(next.state(), QProcess::Running);
    }

    // A time typed after a click on the new event's time is the time saved,
    // whether the click lands on the hours or the minutes, and whether
    // Return or the keypad's Enter ends it.
    void aTimeTypedAfterAClickIsTheTimeSaved()
    {
        QTemporaryDir data;
        QProcess app;
        auto stop = qScopeGuard([&] {
            app.kill();
            app.waitForFinished(10'000);
        });
        const std::optional<Geometry> panel = calendarShows(app, data.path());
        QVERIFY(panel);

        // The form sits under the month's grid: a row lower for a month of
        // six weeks (weeks start on Monday in the test's C locale).
        const QDate first = QDate::currentDate().addDays(1 - QDate::currentDate().day());
        const int weeks = (first.dayOfWeek() - 1 + first.daysInMonth()) > 35 ? 6 : 5;
        const int timeY = 185 + (weeks - 5) * 21;
        // The time reads "HH:mm" at the right of the form's first row.
        const int hoursX = panel->width - 47;
        const int minutesX = panel->width - 28;
        const QString calendarFile =
            qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/evolution/calendar/system/calendar.ics");
        const auto savedAt = [&](const QString& title) {
            QFile file(calendarFile);
            if (!file.open(QIODevice::ReadOnly))
                return QString();
            const QString text = QString::fromUtf8(file.readAll());
            // The event's own lines, from its BEGIN to its END.
            for (const QString& event : text.split(QStringLiteral("BEGIN:VEVENT"))) {
                if (!event.contains(QStringLiteral("SUMMARY:") + title + QLatin1Char('\r'))
                    && !event.contains(QStringLiteral("SUMMARY:") + title + QLatin1Char('\n')))
                    continue;
                const qsizetype at = event.indexOf(QStringLiteral("\nDTSTART"));
                if (at < 0)
                    return QString();
                const QString line = event.mid(at + 1, event.indexOf(QLatin1Char('\n'), at + 1) - at - 1).trimmed();
                return line.section(QLatin1Char('T'), -1).left(4);
            }
            return QString();
        };

        struct Entry {
            const char* title;
            int x;
            const char* typed;
            const char* key;
            const char* saved;
        };
        for (const Entry& e : {Entry {"Standup", hoursX, "1015", "Return", "1015"},
                               Entry {"Lunch", minutesX, "1130", "KP_Enter", "1130"}}) {
            QVERIFY(click(*panel, panel->width - 21, 18)); // "+"
            QVERIFY(xdotool({"type", "--delay", "40", "--", QString::fromLatin1(e.title)}));
            QVERIFY(click(*panel, e.x, timeY));
            QVERIFY(xdotool({"type", "--delay", "40", "--", QString::fromLatin1(e.typed)}));
            QVERIFY(xdotool({"key", QString::fromLatin1(e.key)}));
            QTRY_COMPARE_WITH_TIMEOUT(savedAt(QString::fromLatin1(e.title)), QString::fromLatin1(e.saved), 15'000);
        }
    }

private:
    std::optional<QTemporaryDir> m_config;
    QByteArray m_ownConfig;
};

QTEST_GUILESS_MAIN(TestCalendarApp)
#include "tst_calendarapp.moc"
