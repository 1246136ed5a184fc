#pragma once

#include "panel/TypedTimeEdit.h"

#include <QTime>
#include <QWidget>

class ElidedLabel;
class QPushButton;
class QHideEvent;
class SteadyTextField;

// The new-event form's content: the title field and the time on the first
// row; the failure, "Cancel" and "Add Event" on the second.
class NewEventForm : public QWidget
{
    Q_OBJECT
public:
    static const QString kFailedText;
    static const QString kWaitingText;

    explicit NewEventForm(QWidget* parent = nullptr);

    struct State
    {
        QString placeholder;
        QString title;
        QTime time;
        bool failed = false;
        bool canAdd = false;
        // A save is under way, and has been for a while.
        bool saving = false;
        bool waitingLong = false;
    };
    void setState(const State& state);

    SteadyTextField* titleField() const { return m_title; }
    TypedTimeEdit* timeEdit() const { return m_time; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool failedShown() const;
    bool waitingShown() const;
    // The time typed could not be read: the form says so and adds nothing.
    bool refusalShown() const;

protected:
    // Return adds the event wherever in the form it is pressed (the title
    // field and the buttons take their own); Escape closes the form.
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

Q_SIGNALS:
    void titleEdited(const QString& title);
    void timeEdited(QTime time);
    void addRequested();
    void cancelRequested();

private:
    void requestAdd();
    void showRefusal();

    SteadyTextField* m_title;
    TypedTimeEdit* m_time;
    ElidedLabel* m_failed;
    ElidedLabel* m_notATime;
    bool m_canAdd = false;
    bool m_failedWanted = false;
    ElidedLabel* m_waiting;
    QPushButton* m_cancel;
    QPushButton* m_add;
};
