#pragma once

#include "platform/TypedDate.h"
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
// Where the picker shows a date as well, its day, month and year are typed
// the same way, each on its own: what was typed on the part since it was
// clicked or tabbed to is one value for it (TypedDate::value), the month by
// number or, where the picker writes it by name, by its name. A separator
// typed after a part goes on to the next, as Tab does ("20.1.27"). The stock
// editor would take the digits one at a time and drop each one that is not
// yet a date it takes ("2" on the way to the 20th is the 2nd, past already),
// so nothing typed would land. What names no part, and a day the month does
// not have, are refused as a time that reads as none is, with what to say of
// it. A date before the earliest moment the picker takes shows as typed while
// the date is typed part by part (the 20th of January of this year, on the
// way to "20.1.27"), and is refused so when the date is left (Return, a
// click, the time, the picker left). A time typed on the time keeps the
// date, and a date typed keeps the time.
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

    // Something typed was not a time (or a date), and nothing was typed or
    // stepped to since: what it was, as typed, and what the picker's owner
    // says of it.
    bool refused() const { return m_refused; }
    QString refusedText() const { return m_refusedText; }
    QString refusal() const { return m_refusal; }
    // What is said of typing that reads as no time.
    static QString notATimeText(const QString& typed);
    // What is said of typing on a part of the date that names none of it.
    static QString notADateText(const QString& typed, TypedDate::Part part);
    // What is said of a date whose month has no such day.
    static QString noSuchDayText(int day, int month, int year, const QLocale& locale);
    // What is said of a date (and the time, where the date is the earliest
    // one taken) before the earliest moment the picker takes.
    static QString passedText(const QString& shown);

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
    // Whether the month shows as a name ("Dec") rather than a number.
    bool monthByName() const;
    // Whether typing goes to the date here: it has begun on a part of the
    // date, or the insertion point is on one.
    bool onDate() const;
    void dateKey(QKeyEvent* event);
    void typeCharacter(QChar c);
    void show(const QString& typed);
    void showDate(const QString& typed);
    // The date typed on the date's part, or why it is refused.
    struct DateReading {
        QDate date;
        QString refusal;
    };
    DateReading readDate() const;
    void refuse(const QString& refusal);
    // Reads what was typed on the part, refusing what reads as none.
    void settlePart();
    // A date typed part by part, from its first part to leaving the date:
    // its parts may pass through dates before the earliest one taken, which
    // is held to when the date is left.
    void beginDateEntry();
    void endDateEntry();
    void setRefused(bool refused, const QString& text = {}, const QString& refusal = {});
    void endTyping();

    // What was typed since typing began, and where and on which moment it
    // began: on the time, or on a part of the date.
    QString m_typed;
    bool m_typing = false;
    TypedTime::Start m_start = TypedTime::Start::hours;
    std::optional<TypedDate::Part> m_datePart;
    QDateTime m_before;
    // The date being typed part by part: the moment before it and the
    // earliest moment the picker takes.
    bool m_dateEntry = false;
    QDateTime m_entryBefore;
    QDateTime m_earliest;
    bool m_refused = false;
    QString m_refusedText;
    QString m_refusal;
};
