#pragma once

#include "todo/TodoItem.h"

#include <QWidget>

class QDateTimeEdit;
class QPushButton;
class TodoStore;

// The small card over the bottom of the list for picking a reminder time:
// the item's text, a date-and-time field (typed, with stepper arrows, never
// before now) and "Cancel" / "Set". Return sets, as the default button would;
// Escape cancels.
class TimeCard : public QWidget
{
    Q_OBJECT
public:
    // `now` is when the card is made: the field starts an hour later, or at
    // the item's own reminder when it has one.
    TimeCard(TodoStore& store, const TodoItem& item, const QDateTime& now, QWidget* parent = nullptr);

    const TodoItem& item() const { return m_item; }
    QDateTimeEdit* picker() const { return m_picker; }
    QPushButton* setButton() const { return m_set; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The moment the field shows. Once the user has changed it, whole
    // minutes: the field shows no seconds, so none are kept.
    QDateTime when() const;

    // The field's pattern: the locale's short date and its hours and minutes.
    static QString displayFormat(const QLocale& locale);

Q_SIGNALS:
    // "Cancel", or "Set" once the reminder is stored.
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void set();

    TodoStore& m_store;
    TodoItem m_item;
    QDateTimeEdit* m_picker;
    QPushButton* m_set;
    QPushButton* m_cancel;
    QDateTime m_initial;
};
