/*
 * Builds the widget tree once and from then on updates it through refresh(), which five signals of
 * the work clock call. refresh() pushes the view model's texts into labels, pills and tiles, while
 * the ring and the chart are told to refresh themselves. Clicks go the other way, through the view
 * model's actions to the clock. refresh() uses the child pointers unchecked, so the whole tree
 * must be built before its first call.
 */
#include "clock/view/ClockView.h"

#include "clock/WorkClock.h"
#include "clock/view/ClockChart.h"
#include "clock/view/ClockRing.h"
#include "clock/view/ClockTile.h"
#include "panel/CardStyle.h"
#include "panel/KitSupport.h"
#include "panel/PanelHeader.h"
#include "panel/PillButtonStyle.h"
#include "root/AppModel.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr double kCardRadius = 8;
constexpr int kTilesWidth = 78;

// A pill's text and look follow the clock; unchanged values touch nothing.
void showPill(QPushButton* button, const QString& text, bool prominent)
{
    // The button holds the escaped text, so that form is the one to compare with; the plain text
    // would look changed on each refresh wherever escaping alters it. The accessible name gets the
    // plain text.
    const QString shown = Kit::escapeMnemonic(text);
    if (button->text() != shown) {
        button->setText(shown);
        button->setAccessibleName(text);
    }
    // Styles are compared by pointer, so a pill that already wears the shared style for this
    // prominence is not styled again on each tick. A different style may measure differently,
    // hence the new geometry request.
    if (button->style() != PillButtonStyle::shared(prominent)) {
        PillButtonStyle::apply(button, prominent);
        button->updateGeometry();
    }
}

} // namespace

ClockView::ClockView(AppModel& model, QWidget* parent)
    : ClockView(model, QLocale(), parent)
{
}

ClockView::ClockView(AppModel& model, const QLocale& locale, QWidget* parent)
    : QWidget(parent)
    , m_view(*model.clock, locale)
{
    setObjectName(QStringLiteral("clock"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());

    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 0, 10, 8);
    body->setSpacing(6);
    // The stretch hands spare height to the timer row; the chart's card is added without any.
    body->addWidget(makeTimerRow(), 1);
    m_chart = new ClockChart(m_view);
    body->addWidget(CardStyle::wrap(m_chart, kCardRadius));
    layout->addLayout(body, 1);

    // The view model has already been built from this pointer, so it must be set before the view
    // is made, and the clock must outlive the view.
    WorkClock* clock = model.clock;
    // The braced list needs all its signals to have one pointer type. A signal with other
    // parameters would need a connect of its own.
    for (auto signal : {&WorkClock::nowChanged, &WorkClock::savedChanged, &WorkClock::onBreakChanged,
                        &WorkClock::remainingChanged, &WorkClock::runningChanged})
        connect(clock, signal, this, &ClockView::refresh);
    // The labels and tiles are created without their texts, and the signals report only later
    // changes, so the first fill has to happen here, after everything is connected.
    refresh();
}

QWidget* ClockView::makeHeader()
{
    auto* header = new PanelHeader(this);
    auto* leading = new QWidget(header);
    auto* row = new QHBoxLayout(leading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_time = new HeaderTitle({}, leading);
    m_time->setObjectName(QStringLiteral("clock.time"));
    m_date = new HeaderSubtitle({}, leading);
    m_date->setObjectName(QStringLiteral("clock.date"));
    // Both sit on the row's bottom; lifting the smaller text by the
    // difference of their descents puts the two on one baseline.
    const double lift = QFontMetricsF(m_time->font()).descent() - QFontMetricsF(m_date->font()).descent();
    // The lift is rounded to whole pixels: descents of 6.2 and 3.6 differ by 2.6 and give a margin
    // of 3. If the date's font had the deeper descent, the margin would stay at 0.
    m_date->setContentsMargins(0, 0, 0, std::max(0, int(std::lround(lift))));
    m_date->setFixedHeight(m_date->sizeHint().height() + m_date->contentsMargins().bottom());
    row->addWidget(m_time, 0, Qt::AlignBottom);
    row->addWidget(m_date, 1, Qt::AlignBottom);
    header->addLeading(leading);

    m_clockButton = PillButtonStyle::button(m_view.clockButtonText(), m_view.clockButtonProminent(), header);
    m_clockButton->setObjectName(QStringLiteral("clock.clockInOut"));
    // The view model is no QObject, so a lambda makes the call, with the view as context so that
    // the connection ends with it.
    connect(m_clockButton, &QPushButton::clicked, this, [this] { m_view.toggleClock(); });
    header->addTrailing(m_clockButton);
    return header;
}

QWidget* ClockView::makeTimerRow()
{
    auto* timerRow = new QWidget(this);
    auto* row = new QHBoxLayout(timerRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    auto* ringContent = new QWidget;
    auto* ringStack = new QVBoxLayout(ringContent);
    ringStack->setContentsMargins(8, 8, 8, 8);
    ringStack->setSpacing(5);
    m_ring = new ClockRing(m_view, ringContent);
    ringStack->addWidget(m_ring, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(5);
    // This pill stays prominent and changes only its text, and Reset changes neither, which is why
    // refresh() leaves Reset out.
    m_startPause = PillButtonStyle::button(m_view.startPauseText(), true, ringContent);
    m_startPause->setObjectName(QStringLiteral("clock.startPause"));
    connect(m_startPause, &QPushButton::clicked, this, [this] { m_view.startPause(); });
    m_reset = PillButtonStyle::button(QStringLiteral("Reset"), false, ringContent);
    m_reset->setObjectName(QStringLiteral("clock.reset"));
    connect(m_reset, &QPushButton::clicked, this, [this] { m_view.reset(); });
    // Equal stretches on both sides keep the pair centred when the text switches between Start and
    // Pause.
    buttons->addStretch(1);
    buttons->addWidget(m_startPause);
    buttons->addWidget(m_reset);
    buttons->addStretch(1);
    ringStack->addLayout(buttons);
    row->addWidget(CardStyle::wrap(ringContent, kCardRadius), 1);

    auto* tiles = new QWidget(timerRow);
    // With the column's width fixed, the ring's card takes all the remaining width of the row.
    tiles->setFixedWidth(kTilesWidth);
    auto* column = new QVBoxLayout(tiles);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_worked = new ClockTile(QStringLiteral("Worked today"));
    m_worked->setObjectName(QStringLiteral("clock.workedToday"));
    m_rounds = new ClockTile(QStringLiteral("Focus rounds"));
    m_rounds->setObjectName(QStringLiteral("clock.focusRounds"));
    // Equal stretch factors share the column's height evenly between the two cards.
    column->addWidget(CardStyle::wrap(m_worked, kCardRadius), 1);
    column->addWidget(CardStyle::wrap(m_rounds, kCardRadius), 1);
    row->addWidget(tiles);
    return timerRow;
}

void ClockView::refresh()
{
    // The labels are compared first because refresh() runs for each signal while their texts
    // mostly stay the same. The tiles and the ring make that check themselves.
    const QString time = m_view.timeText();
    if (m_time->text() != time)
        m_time->setText(time);
    const QString date = m_view.dateText();
    if (m_date->text() != date)
        m_date->setText(date);
    showPill(m_clockButton, m_view.clockButtonText(), m_view.clockButtonProminent());
    showPill(m_startPause, m_view.startPauseText(), true);
    m_ring->refresh();
    m_worked->setValue(m_view.workedTodayText());
    m_rounds->setValue(m_view.roundsText());
    m_chart->refresh();
}
