#pragma once

#include "todo/TodoItem.h"

#include <QWidget>

class QLabel;
class QPushButton;
class TodoStore;
class TypedTimeEdit;

// The small card over the bottom of the list for picking a reminder time:
// the item's text, a date-and-time field (typed, with stepper arrows, never
// before now) and "Cancel" / "Set". A time typed on the field's time is read
// whole, wherever the click landed, as in the calendar's time picker; so is
// a day, a month or a year typed on that part of the date. Return
// sets, as the default button would; Escape cancels; a time typed and then
// left (another tool, the panel closed, the end of the run) is set as Return
// would set it. The field shows whole minutes, so the current minute (or any
// time the clock overtakes while the card is open) has passed already: then
// "Set" is disabled and the card says why, rather than storing nothing. What
// is typed and reads as no time, a day the month does not have and a date
// gone by are refused the same way, and said.
class TimeCard : public QWidget
{
    Q_OBJECT
public:
    // `now` is when the card is made: the field starts an hour later, or at
    // the item's own reminder when it has one.
    TimeCard(TodoStore& store, const TodoItem& item, const QDateTime& now, QWidget* parent = nullptr);

    const TodoItem& item() const { return m_item; }
    TypedTimeEdit* picker() const { return m_picker; }
    QPushButton* setButton() const { return m_set; }
    QPushButton* cancelButton() const { return m_cancel; }
    // Why "Set" is disabled; hidden while it is enabled.
    QLabel* reason() const { return m_reason; }
    // The moment the field shows. Once the user has changed it, whole
    // minutes: the field shows no seconds, so none are kept.
    QDateTime when() const;

    // The field's pattern: the locale's short date and its hours and minutes.
    static QString displayFormat(const QLocale& locale);
    // What the card says while the picked minute has begun or is over.
    static QString passedText();

Q_SIGNALS:
    // "Cancel", or "Set" once the reminder is stored.
    void closed();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void set();
    // Enables "Set" while the picked moment is still ahead and what was
    // typed reads as a time.
    void checkMoment();

    TodoStore& m_store;
    TodoItem m_item;
    TypedTimeEdit* m_picker;
    QPushButton* m_set;
    QPushButton* m_cancel;
    QLabel* m_reason;
    QDateTime m_initial;
};
