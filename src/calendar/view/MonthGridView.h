#pragma once

#include "calendar/MonthGrid.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QGridLayout;

// One day of the grid: the number on a rounded fill (the accent on today, a
// light accent on the selected day), and a dot when an event starts that day.
// It reports itself selected while it is the selected day. The grid is one
// Tab stop: the arrow keys move from day to day.
class DayCellButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kMinHeight = 21;

    explicit DayCellButton(QWidget* parent = nullptr);

    void setCell(const MonthGrid::DayCell& cell, const QString& accessibleLabel);
    const MonthGrid::DayCell& cell() const { return m_cell; }

    QSize sizeHint() const override { return {28, kMinHeight}; }
    QSize minimumSizeHint() const override { return {10, kMinHeight}; }

Q_SIGNALS:
    // An arrow key asks for the day this many days away.
    void stepRequested(int days);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void nextCheckState() override {}

private:
    MonthGrid::DayCell m_cell;
};

// The month grid's content: a row of weekday letters over 35 or 42 day cells,
// seven even columns without gaps. A click on a cell reports its day. Tab
// reaches the grid once, on the selected day (else today, else the month's
// first day); Left and Right pick the day before or after, Up and Down the
// same weekday a week away, and the keyboard follows the selection.
class MonthGridView : public QWidget
{
    Q_OBJECT
public:
    explicit MonthGridView(QWidget* parent = nullptr);

    void setWeekdays(const QStringList& symbols);
    // The cells with their accessibility labels; 35 or 42 of them.
    void setCells(const QList<MonthGrid::DayCell>& cells, const QStringList& labels);

    QList<DayCellButton*> visibleCells() const;
    // The cell that takes Tab now.
    DayCellButton* tabStop() const;

Q_SIGNALS:
    void picked(QDate day, bool inMonth);

private:
    void step(DayCellButton* from, int days);
    void placeTabStop();

    QGridLayout* m_grid;
    QList<QWidget*> m_weekdays;
    QList<DayCellButton*> m_cells;
};
