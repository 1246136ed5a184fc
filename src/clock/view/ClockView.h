#pragma once

#include "clock/view/ClockViewModel.h"

#include <QWidget>

class AppModel;
class ClockChart;
class ClockRing;
class ClockTile;
class HeaderSubtitle;
class HeaderTitle;
class QPushButton;

// The work-clock tool: the time and date with the clock-in button in the
// header, then the countdown ring with Start/Pause and Reset beside today's
// worked time and focus rounds, and the five-day chart. It keeps no state:
// everything is read from the root model's work clock, whose tick redraws it.
class ClockView : public QWidget
{
    Q_OBJECT
public:
    // The work clock's own locale is the user's; tests pass theirs.
    explicit ClockView(AppModel& model, QWidget* parent = nullptr);
    ClockView(AppModel& model, const QLocale& locale, QWidget* parent = nullptr);

    const ClockViewModel& viewModel() const { return m_view; }
    HeaderTitle* timeLabel() const { return m_time; }
    HeaderSubtitle* dateLabel() const { return m_date; }
    QPushButton* clockButton() const { return m_clockButton; }
    QPushButton* startPauseButton() const { return m_startPause; }
    QPushButton* resetButton() const { return m_reset; }
    ClockRing* ring() const { return m_ring; }
    ClockTile* workedTile() const { return m_worked; }
    ClockTile* roundsTile() const { return m_rounds; }
    ClockChart* chart() const { return m_chart; }

private:
    QWidget* makeHeader();
    QWidget* makeTimerRow();
    void refresh();

    ClockViewModel m_view;
    HeaderTitle* m_time = nullptr;
    HeaderSubtitle* m_date = nullptr;
    QPushButton* m_clockButton = nullptr;
    QPushButton* m_startPause = nullptr;
    QPushButton* m_reset = nullptr;
    ClockRing* m_ring = nullptr;
    ClockTile* m_worked = nullptr;
    ClockTile* m_rounds = nullptr;
    ClockChart* m_chart = nullptr;
};
