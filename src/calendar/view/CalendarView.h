#pragma once

#include "calendar/view/CalendarViewModel.h"

#include <QWidget>

class AccessPrompt;
class AgendaView;
class CalendarStore;
class CardStyle;
class HeaderButton;
class HeaderSubtitle;
class HeaderTitle;
class MonthGridView;
class NewEventForm;
class Prefs;
class QAbstractButton;

// The calendar tool: a header with the month and its navigation, the month
// grid with a dot on each day an event starts, and below it the selected
// day's agenda, the access prompt until the user lets Tindelle read the
// calendars, and a small form that adds a one-hour event to the selected day.
class CalendarView : public QWidget
{
    Q_OBJECT
public:
    explicit CalendarView(CalendarStore& store, QWidget* parent = nullptr);
    // `drafts` keeps a new event typed and not added for the next time the
    // tool shows, in this run or the next; `now` stands in for the wall
    // clock in tests.
    CalendarView(CalendarStore& store, Prefs* drafts, QWidget* parent = nullptr);
    CalendarView(CalendarStore& store, CalendarViewModel::Clock now, Prefs* drafts = nullptr,
                 QWidget* parent = nullptr);

    CalendarViewModel& model() { return m_model; }
    MonthGridView* grid() const { return m_grid; }
    AgendaView* agenda() const { return m_agenda; }
    AccessPrompt* prompt() const { return m_prompt; }
    NewEventForm* form() const { return m_form; }

    // Where the new event typed and not added is kept.
    static inline const QString kDraftKey = QStringLiteral("eventDraft");

protected:
    bool event(QEvent* event) override;

private:
    void refresh();
    void keepDraft();

    CalendarViewModel m_model;
    HeaderTitle* m_monthTitle;
    HeaderSubtitle* m_year;
    HeaderButton* m_newButton;
    MonthGridView* m_grid;
    CardStyle* m_formCard;
    NewEventForm* m_form;
    AgendaView* m_agenda;
    AccessPrompt* m_prompt;
    Prefs* m_drafts;
};
