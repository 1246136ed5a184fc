/*
 * Puts the calendar tool together from header, month grid, new-event form, agenda and access
 * prompt, and ties them to a view model and the store. Control runs in a circle: widget signals
 * call the model, and the signals of model and store call refresh(), which reads the state anew
 * and hands it to the widgets. The agenda and the prompt share one place, and refresh() shows one
 * of them at a time. With a Prefs object given, an event still being typed is kept as a draft when
 * the tool is left and restored by the next constructor.
 */
#include "calendar/view/CalendarView.h"

#include "calendar/CalendarStore.h"
#include "calendar/CalendarTexts.h"
#include "calendar/view/AccessPrompt.h"
#include "calendar/view/AgendaView.h"
#include "calendar/view/MonthGridView.h"
#include "calendar/view/NewEventForm.h"
#include "core/Prefs.h"
#include "panel/CardStyle.h"
#include "panel/KitSupport.h"
#include "panel/PanelHeader.h"
#include "panel/PanelPalette.h"
#include "panel/SteadyTextField.h"
#include "panel/TypedText.h"
#include "platform/Fonts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The year beside the month is never cut: where the header is too narrow
// for both, the month's name gives way ("Dec…") and the year stays whole.
class YearLabel : public HeaderSubtitle
{
public:
    using HeaderSubtitle::HeaderSubtitle;

    QSize minimumSizeHint() const override { return sizeHint(); }
};

// "Today" in the header: a word without button chrome.
class TodayButton : public QAbstractButton
{
public:
    explicit TodayButton(QWidget* parent) : QAbstractButton(parent)
    {
        Kit::setAccessibleTraits(this, {});
        setObjectName(QStringLiteral("calendar.today"));
        setText(QStringLiteral("Today"));
        setAccessibleName(text());
        setFont(Fonts::rounded(10.5, QFont::DemiBold));
        Kit::takeTabFocus(this);
        setCursor(Qt::PointingHandCursor);
        // Measured from the text and font set above, so this has to come after both.
        setFixedSize(fontMetrics().horizontalAdvance(text()) + 4, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (isDown())
            p.setOpacity(0.7);
        p.setFont(font());
        p.setPen(PanelPalette::secondary(palette()));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
        if (Kit::showsFocusMark(this))
            Kit::paintFocusMark(p, QRectF(rect()), 6, palette());
    }
};

} // namespace

// Delegates with an empty clock and no Prefs, so a half-typed event isn't kept by a view made this
// way.
CalendarView::CalendarView(CalendarStore& store, QWidget* parent)
    : CalendarView(store, {}, nullptr, parent)
{
}

CalendarView::CalendarView(CalendarStore& store, Prefs* drafts, QWidget* parent)
    : CalendarView(store, {}, drafts, parent)
{
}

// The constructor the other two end in. drafts may be null; each use of m_drafts is behind a check
// for it.
CalendarView::CalendarView(CalendarStore& store, CalendarViewModel::Clock now, Prefs* drafts, QWidget* parent)
    : QWidget(parent)
    , m_model(store, std::move(now))
    , m_drafts(drafts)
{
    setObjectName(QStringLiteral("calendar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new PanelHeader(this);
    auto* leading = new QWidget(header);
    auto* titles = new QHBoxLayout(leading);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(6);
    m_monthTitle = new HeaderTitle(QString(), leading);
    m_monthTitle->setObjectName(QStringLiteral("calendar.month"));
    m_year = new YearLabel(QString(), leading);
    m_year->setObjectName(QStringLiteral("calendar.year"));
    // The two texts share their baseline: the smaller one sits low.
    titles->addWidget(m_monthTitle, 0, Qt::AlignBottom);
    titles->addWidget(m_year, 0, Qt::AlignBottom);
    header->addLeading(leading);

    auto* previous = new HeaderButton(QStringLiteral("chevron.left"), QStringLiteral("Previous month"), header);
    previous->setObjectName(QStringLiteral("calendar.previous"));
    // The header's buttons change the model and touch no widget themselves; the view follows
    // through changed and refresh().
    connect(previous, &QAbstractButton::clicked, this, [this] { m_model.shiftMonth(-1); });
    header->addTrailing(previous);
    auto* today = new TodayButton(header);
    connect(today, &QAbstractButton::clicked, this, [this] { m_model.goToToday(); });
    header->addTrailing(today);
    auto* next = new HeaderButton(QStringLiteral("chevron.right"), QStringLiteral("Next month"), header);
    next->setObjectName(QStringLiteral("calendar.next"));
    connect(next, &QAbstractButton::clicked, this, [this] { m_model.shiftMonth(1); });
    header->addTrailing(next);
    m_newButton = new NewButton(QStringLiteral("New event"), header);
    m_newButton->setObjectName(QStringLiteral("calendar.new"));
    connect(m_newButton, &QAbstractButton::clicked, this, [this] { m_model.beginAdding(); });
    header->addTrailing(m_newButton);
    layout->addWidget(header);

    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(10, 0, 10, 8);
    column->setSpacing(6);

    m_grid = new MonthGridView;
    // Set once here: refresh() hands the grid its cells and labels but not the weekday row.
    m_grid->setWeekdays(MonthGrid::weekdaySymbols(m_model.locale()));
    connect(m_grid, &MonthGridView::picked, this, [this](QDate day, bool inMonth) { m_model.pick(day, inMonth); });
    column->addWidget(CardStyle::wrap(m_grid, 8, content));

    m_form = new NewEventForm;
    m_formCard = CardStyle::wrap(m_form, 8, content);
    // Starts hidden; refresh() opens it when the model is adding, which can be right at the end of
    // this constructor if a draft was restored.
    m_formCard->hide();
    connect(m_form, &NewEventForm::titleEdited, &m_model, &CalendarViewModel::setNewTitle);
    connect(m_form, &NewEventForm::timeEdited, &m_model, &CalendarViewModel::setNewTime);
    connect(m_form, &NewEventForm::addRequested, &m_model, &CalendarViewModel::add);
    connect(m_form, &NewEventForm::cancelRequested, &m_model, &CalendarViewModel::cancelAdding);
    column->addWidget(m_formCard);

    m_agenda = new AgendaView(content);
    // The agenda and the prompt have the same stretch, so whichever is visible gets all the height
    // that the grid and the form leave.
    column->addWidget(m_agenda, 1);
    m_prompt = new AccessPrompt(content);
    connect(m_prompt, &AccessPrompt::allowClicked, &m_model, &CalendarViewModel::requestAccess);
    column->addWidget(m_prompt, 1);
    layout->addWidget(content, 1);
    // The form and the prompt come and go; Tab still follows the view from
    // the header's buttons through the grid to the form or the prompt.
    Kit::chainTabOrder({header, m_grid, m_formCard, m_prompt});

    connect(&m_model, &CalendarViewModel::changed, this, &CalendarView::refresh);
    connect(&m_model, &CalendarViewModel::titleFocusRequested, this, [this] {
        m_form->titleField()->setFocus(Qt::OtherFocusReason);
    });
    // The store can change without the model being asked, for instance when access is granted or
    // the connection drops. refresh() reads everything again, so the order in which these signals
    // arrive doesn't matter.
    connect(&store, &CalendarStore::versionChanged, this, &CalendarView::refresh);
    connect(&store, &CalendarStore::authorizedChanged, this, &CalendarView::refresh);
    connect(&store, &CalendarStore::connectionChanged, this, &CalendarView::refresh);
    // The event typed and not added when the tool was last left opens again
    // in its form; once added or cancelled it is not kept any more.
    if (m_drafts) {
        // Restoring comes before the handler below is connected. The other way round, a change
        // signalled while the model isn't adding yet would erase the draft being read. It also
        // comes before refresh(), so the first display has the form open.
        m_model.restoreDraft(m_drafts->draft(kDraftKey).toObject());
        connect(&m_model, &CalendarViewModel::changed, this, [this] {
            // While adding goes on nothing is written here; keepDraft() does that when the tool is
            // left. Once adding has ended, the stored draft is replaced by an empty value.
            if (!m_model.adding())
                m_drafts->setDraft(kDraftKey, {});
        });
    }
    refresh();
}

bool CalendarView::event(QEvent* event)
{
    // The tool, the panel or the run is being left: the event being typed
    // is kept for the next time, never added unasked.
    if (event->type() == TypedText::settleEvent()) {
        // The settle event ends here: returning true reports it as handled, and QWidget doesn't
        // see it.
        keepDraft();
        return true;
    }
    return QWidget::event(event);
}

void CalendarView::keepDraft()
{
    if (m_drafts)
        m_drafts->setDraft(kDraftKey, m_model.draft());
}

// Brings all the widgets in line with the model and the store. It runs on each of their signals,
// so it has to give the same picture when called twice, and it changes visibility only where it
// differs, which spares the layout and the keyboard focus.
void CalendarView::refresh()
{
    const QLocale locale = m_model.locale();
    const QDate month = m_model.month();
    const QString monthName = CalendarTexts::monthTitle(month, locale);
    if (m_monthTitle->text() != monthName)
        m_monthTitle->setText(monthName);
    m_year->setText(CalendarTexts::yearText(month, locale));
    const bool authorized = m_model.store().authorized();
    // Hidden equal to authorized is the mismatch: hidden with access, or shown without it. The
    // checks further down work the same way.
    if (m_newButton->isHidden() == authorized)
        m_newButton->setVisible(authorized);

    const QList<MonthGrid::DayCell> cells = m_model.cells();
    // One label for each cell in the same order; the grid is given both lists together.
    QStringList labels;
    labels.reserve(cells.size());
    for (const MonthGrid::DayCell& cell : cells)
        labels.append(CalendarTexts::dayLabel(cell.date, cell.hasEvent, locale));
    m_grid->setCells(cells, labels);

    // The form gets its state before its card is shown below, so it opens already filled in. While
    // nothing is being added it is left as it was.
    if (m_model.adding()) {
        m_form->setState({CalendarTexts::newEventPlaceholder(m_model.selected(), locale), m_model.newTitle(),
                          m_model.newTime(), m_model.addFailed(), m_model.canAdd(), m_model.saving(),
                          m_model.waitingLong()});
    }
    if (m_formCard->isHidden() == m_model.adding()) {
        // Asked before the card is hidden, since hiding it moves the focus away and the question
        // could no longer be answered. The focus widget is null when no widget of the application
        // has the focus.
        QWidget* focus = QApplication::focusWidget();
        const bool hadFocus = focus && m_formCard->isAncestorOf(focus);
        m_formCard->setVisible(m_model.adding());
        // A form closed from the keyboard hands it back to where it opened.
        if (hadFocus && !m_model.adding() && m_newButton->isVisible())
            m_newButton->setFocus(Qt::OtherFocusReason);
    }

    // Four cases: prompt, loading, not answering, and otherwise the day's events. The contents are
    // set first and the visibility last, so a widget that appears already has its new text.
    const CalendarViewModel::Agenda agenda = m_model.agenda();
    const bool prompt = agenda == CalendarViewModel::Agenda::prompt;
    if (prompt) {
        m_prompt->setUnavailable(m_model.store().serviceUnavailable());
    } else if (agenda == CalendarViewModel::Agenda::loading) {
        m_agenda->showLoading();
    } else if (agenda == CalendarViewModel::Agenda::notAnswering) {
        m_agenda->showNotAnswering();
    } else {
        // The times are built in the order of the events, because showEvents() pairs the two lists
        // by index. For an empty list it falls back on the text for a day without events.
        const QList<AgendaEvent> events = m_model.events();
        QStringList times;
        times.reserve(events.size());
        for (const AgendaEvent& event : events)
            times.append(CalendarTexts::startText(event.start, event.allDay, locale));
        m_agenda->showEvents(events, times, CalendarTexts::emptyDayText(m_model.selected(), m_model.today(), locale),
                             m_model.eventsStale());
    }
    if (m_prompt->isHidden() == prompt)
        m_prompt->setVisible(prompt);
    // The opposite test to the prompt's: the agenda should be hidden exactly when the prompt is
    // wanted, so a difference between the two is the mismatch.
    if (m_agenda->isHidden() != prompt)
        m_agenda->setVisible(!prompt);
}
