/*
 * Draws the recent days' worked time as bars that share one scale. The chart builds its five
 * columns once; refresh() then reads the view model, works out the scale over all the days and
 * hands each visible column its day. A column stores what it was given and asks for a repaint only
 * when something it draws has changed. Its geometry is worked out afresh from its current size, by
 * barRect() for the bar and by paintEvent() for the label.
 */
#include "clock/view/ClockChart.h"

#include "clock/view/ClockFormat.h"
#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "platform/Fonts.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QFont labelFont() { return Fonts::system(9); }

} // namespace

ClockChart::ClockChart(const ClockViewModel& view, QWidget* parent)
    : QWidget(parent)
    , m_view(view)
{
    setObjectName(QStringLiteral("clock.chart"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 4);
    row->setSpacing(7);
    for (int i = 0; i < 5; ++i) {
        auto* column = new ClockChartDay(this);
        row->addWidget(column, 1);
        m_columns.append(column);
    }
    setFixedHeight(kHeight);
    refresh();
}

void ClockChart::refresh()
{
    const QList<ClockViewModel::ChartDay> days = m_view.chartDays();
    // The scale has to be known before the first column is filled, since one longer day shortens
    // the bars of all the others.
    m_scale = ClockViewModel::chartScale(days);
    for (int i = 0; i < m_columns.size(); ++i) {
        // A day the calendar cannot compute is left out; its column stays empty.
        m_columns[i]->setVisible(i < days.size());
        if (i < days.size())
            m_columns[i]->setDay(days[i], m_scale);
    }
}

ClockChartDay::ClockChartDay(QWidget* parent)
    : QWidget(parent)
{
    Kit::setAccessibleTraits(this, {.role = QAccessible::StaticText});
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ClockChartDay::setDay(const ClockViewModel::ChartDay& day, double scale)
{
    // The comparison must be made before the members are overwritten. The scale is part of it,
    // because a bar can change height while its own day stays the same.
    const bool same = day.seconds == m_day.seconds && day.today == m_day.today && day.label == m_day.label
                   && scale == m_scale;
    m_day = day;
    m_scale = scale;
    if (accessibleName() != day.accessibleLabel)
        setAccessibleName(day.accessibleLabel);
    if (!same)
        update();
}

QRectF ClockChartDay::barRect() const
{
    const double labelHeight = QFontMetricsF(labelFont()).height();
    // Whole points keep the bars' tops crisp.
    const double area = std::max(0.0, std::floor(height() - labelHeight - kLabelSpacing));
    // In a column 46 high with an 11.4 high label, area is floor(32.6) = 32, and half the scale
    // gives a bar of 16 with its top at 16. The outer limit matters in a very low column, where
    // the smallest bar height could exceed the area.
    const double bar = std::min(area, std::round(chartBarHeight(m_day.seconds, m_scale, area)));
    return QRectF(0, area - bar, width(), bar);
}

void ClockChartDay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = PanelPalette::accent(palette());
    p.setPen(Qt::NoPen);
    p.setBrush(m_day.today ? accent : PanelPalette::withOpacity(accent, 0.22));
    const QRectF bar = barRect();
    // The radius is at most half of either side, so a 2-point stub gets a radius of 1 instead of
    // 3.
    const double radius = std::min({kRadius, bar.width() / 2, bar.height() / 2});
    p.drawRoundedRect(bar, radius, radius);

    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(PanelPalette::secondary(palette()));
    // The label sits on the bottom edge and uses the same font as barRect(), which keeps the bar
    // clear of the text.
    const QRectF label(0, height() - metrics.height(), width(), metrics.height());
    p.drawText(label, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
               metrics.elidedText(m_day.label, Qt::ElideRight, label.width()));
}
