#pragma once

#include "platform/TypedTime.h"

#include <QDateTimeEdit>

// A time picker that takes a time as people type one: the calendar's
// new-event time, the to-do's reminder date and time. A time typed into it
// is the time it shows, however it got the keyboard: a click on the hours,
// the minutes or the colon puts the insertion point inside a part, where the
// stock editor would take the digits into that part one by one and keep what
// fits. Here the digits typed since the picker was clicked, entered or
// tabbed through are read as one time (TypedTime::read) and shown as they are
// typed; what reads as no time is refused: the picker goes back to what it
// showed before the typing, says so, and its owner takes nothing until a time
// is typed that reads (or one is stepped to).
//
// Where the picker shows a date as well, the date's parts take what is typed
// into them as the stock editor does; a time typed on the time keeps the date.
//
// Where the locale writes the half of the day ("AM", "PM"), its first letter
// typed anywhere on the time ("1130P", "11:30 p", "9:05 a.m.") sets that half,
// as people write times; a space steps to the half of the day, and what
// follows the letter ("m", dots) is taken as part of it.
class TypedTimeEdit : public QDateTimeEdit
{
    Q_OBJECT
public:
    // A time of day alone.
    explicit TypedTimeEdit(QTime time, QWidget* parent = nullptr);
    // A date and a time of day.
    explicit TypedTimeEdit(const QDateTime& moment, QWidget* parent = nullptr);

    // Something typed was not a time, and no time was typed or stepped to
    // since: what it was, as typed.
    bool refused() const { return m_refused; }
    QString refusedText() const { return m_refusedText; }
    // What the picker's owner says of a refused entry.
    static QString notATimeText(const QString& typed);

    // Ends typing now: an entry that reads as no time is refused. Answers
    // whether the shown time may be taken.
    bool settle();
    // Forgets what was typed and any refusal (the picker opens afresh).
    void forgetTyping();

Q_SIGNALS:
    void refusalChanged(bool refused);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchTyping();
    bool twelveHour() const { return displayedSections() & AmPmSection; }
    // Whether typing goes to the time here: it has begun already, or the
    // insertion point is on a part of the time rather than of the date.
    bool onTime() const;
    void typeCharacter(QChar c);
    void show(const QString& typed);
    void refuse();
    void setRefused(bool refused, const QString& text = {});
    void endTyping();

    // What was typed since typing began, and where and on which moment it began.
    QString m_typed;
    bool m_typing = false;
    TypedTime::Start m_start = TypedTime::Start::hours;
    QDateTime m_before;
    bool m_refused = false;
    QString m_refusedText;
};
