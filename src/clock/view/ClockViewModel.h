#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

class WorkClock;

// Everything the clock tool shows, read from the work clock when asked, and
// its three actions. It keeps no state: the widgets redraw from it whenever
// the clock tells them something changed.
class ClockViewModel
{
public:
    explicit ClockViewModel(WorkClock& clock, QLocale locale = QLocale());

    WorkClock& clock() const { return m_clock; }
    const QLocale& locale() const { return m_locale; }

    // Header: the time of the last tick and its short date.
    QString timeText() const;
    QString dateText() const;
    QString clockButtonText() const;
    bool clockButtonProminent() const;

    // The ring.
    double ringShare() const;
    QString ringTimeText() const;
    QString ringCaption() const;
    QString ringAccessibleLabel() const;
    QString startPauseText() const;

    // The tiles.
    QString workedTodayText() const;
    QString roundsText() const;

    // The chart, oldest day first.
    struct ChartDay {
        QDateTime date;
        double seconds = 0;
        bool today = false;
        QString label;
        QString accessibleLabel;
    };
    QList<ChartDay> chartDays() const;
    static double chartScale(const QList<ChartDay>& days);

    // The buttons: clocking in or out at the wall clock's time (not the last
    // tick), flipping the timer, and a fresh focus period.
    void toggleClock();
    void startPause();
    void reset();

private:
    WorkClock& m_clock;
    QLocale m_locale;
};
