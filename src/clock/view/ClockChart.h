#pragma once

#include "clock/view/ClockViewModel.h"

#include <QList>
#include <QWidget>

class ClockChartDay;

// The worked time of the last five days, oldest first: one column per day
// with its bar over its weekday ("Today" for today). An hour fills a bar
// until a longer day sets the scale; today's bar is full accent, the others
// faint. Each column reads out as "<weekday>: <time> worked".
class ClockChart : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    explicit ClockChart(const ClockViewModel& view, QWidget* parent = nullptr);

    // Takes the clock's current values; repaints only what changed.
    void refresh();

    const QList<ClockChartDay*>& columns() const { return m_columns; }
    double scale() const { return m_scale; }

private:
    const ClockViewModel& m_view;
    QList<ClockChartDay*> m_columns;
    double m_scale = 0;
};

// One day of the chart: the bar area and the day's label under it.
class ClockChartDay : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kRadius = 3;
    static constexpr double kLabelSpacing = 2;

    explicit ClockChartDay(QWidget* parent = nullptr);

    void setDay(const ClockViewModel::ChartDay& day, double scale);
    const ClockViewModel::ChartDay& day() const { return m_day; }
    // The bar as drawn, in this column's coordinates.
    QRectF barRect() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ClockViewModel::ChartDay m_day;
    double m_scale = 1;
};
