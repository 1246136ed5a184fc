#pragma once

#include "calendar/TypedTime.h"

#include <QTimeEdit>

// The new-event form's time picker. A time typed into it is the time it
// shows, however it got the keyboard: a click on the hours, the minutes or
// the colon puts the insertion point inside a part, where the stock editor
// would take the digits into that part one by one and keep what fits. Here
// the digits typed since the picker was clicked or entered are read as one
// time (TypedTime::read) and shown as they are typed; what reads as no time
// is refused: the picker goes back to the time it had before the typing,
// says so, and the form saves nothing until a time is typed that reads (or
// one is stepped to).
//
// Where the locale writes the half of the day ("AM", "PM"), its first letter
// typed anywhere ("1130P", "11:30 p", "9:05 a.m.") sets that half, as people
// write times; a space steps to the half of the day, and what follows the
// letter ("m", dots) is taken as part of it.
class TypedTimeEdit : public QTimeEdit
{
    Q_OBJECT
public:
    explicit TypedTimeEdit(QWidget* parent = nullptr);

    // Something typed was not a time, and no time was typed or stepped to
    // since: what it was, as typed.
    bool refused() const { return m_refused; }
    QString refusedText() const { return m_refusedText; }

    // Ends typing now: an entry that reads as no time is refused. Answers
    // whether the shown time may be taken.
    bool settle();
    // Forgets what was typed and any refusal (the form opens afresh).
    void forgetTyping();

Q_SIGNALS:
    void refusalChanged(bool refused);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool twelveHour() const { return displayedSections() & AmPmSection; }
    void typeCharacter(QChar c);
    void show(const QString& typed);
    void refuse();
    void setRefused(bool refused, const QString& text = {});
    void endTyping();

    // What was typed since typing began, and where and on which time it began.
    QString m_typed;
    bool m_typing = false;
    TypedTime::Start m_start = TypedTime::Start::hours;
    QTime m_before;
    bool m_refused = false;
    QString m_refusedText;
};
