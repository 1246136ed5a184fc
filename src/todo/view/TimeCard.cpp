#include "todo/view/TimeCard.h"

#include "platform/TimeFormat.h"

#include "panel/PanelHeader.h"
#include "panel/PillButtonStyle.h"
#include "panel/PopupCard.h"
#include "panel/TypedText.h"
#include "panel/TypedTimeEdit.h"
#include "platform/Fonts.h"
#include "platform/WallClock.h"
#include "todo/TodoStore.h"
#include "todo/TodoText.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TimeCard::TimeCard(TodoStore& store, const TodoItem& item, const QDateTime& now, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_item(item)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    auto* title = new ElidedLabel(
        QStringLiteral("Remind me about “") + TodoText::beginning(item.text) + QStringLiteral("”"), content);
    title->setFont(Fonts::rounded(10.5, QFont::DemiBold));
    column->addWidget(title);

    const QDateTime start = (item.remind ? *item.remind : now.addSecs(3600)).toLocalTime();
    m_picker = new TypedTimeEdit(start, content);
    m_picker->setCalendarPopup(false);
    m_picker->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    m_picker->setDisplayFormat(displayFormat(QLocale()));
    m_picker->setTimeSpec(Qt::LocalTime);
    m_picker->setMinimumDateTime(now.toLocalTime());
    m_picker->setDateTime(start);
    // No label shows; assistive technology still hears what the field sets.
    m_picker->setAccessibleName(QStringLiteral("Reminder time"));
    column->addWidget(m_picker);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    m_reason = new QLabel(passedText(), content);
    m_reason->setFont(Fonts::rounded(10));
    m_reason->setForegroundRole(QPalette::PlaceholderText);
    // Beside the two buttons of a narrow panel there is no room for it on
    // one line: it wraps rather than being cut. It keeps its room while
    // hidden, so the card does not change height as the minute passes.
    m_reason->setWordWrap(true);
    QSizePolicy reasonPolicy = m_reason->sizePolicy();
    reasonPolicy.setRetainSizeWhenHidden(true);
    m_reason->setSizePolicy(reasonPolicy);
    m_reason->hide();
    buttons->addWidget(m_reason);
    buttons->addStretch(1);
    m_cancel = PillButtonStyle::button(QStringLiteral("Cancel"), false, content);
    m_set = PillButtonStyle::button(QStringLiteral("Set"), true, content);
    m_set->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_set);
    column->addLayout(buttons);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->addWidget(popupCard(content, this));

    m_initial = m_picker->dateTime();
    connect(m_cancel, &QPushButton::clicked, this, &TimeCard::closed);
    connect(m_set, &QPushButton::clicked, this, &TimeCard::set);
    connect(m_picker, &QDateTimeEdit::dateTimeChanged, this, &TimeCard::checkMoment);
    connect(m_picker, &TypedTimeEdit::refusalChanged, this, &TimeCard::checkMoment);
    // The clock can overtake the picked minute while the card is open.
    auto* tick = new QTimer(this);
    tick->setInterval(1000);
    connect(tick, &QTimer::timeout, this, &TimeCard::checkMoment);
    tick->start();
    checkMoment();
}

void TimeCard::checkMoment()
{
    const bool refused = m_picker->refused();
    const bool ahead = when() > WallClock::now();
    // A refused entry (a time or a date that reads as none, a day the month
    // lacks, a date gone by) is told over a passed time: the field went back
    // to its earlier moment, which may have passed while the user typed.
    m_reason->setText(refused ? m_picker->refusal() : passedText());
    const bool settable = ahead && !refused;
    m_set->setEnabled(settable);
    m_reason->setVisible(!settable);
    m_set->setToolTip(settable ? QString() : m_reason->text());
}

QString TimeCard::passedText()
{
    return QStringLiteral("That time has passed");
}

QString TimeCard::displayFormat(const QLocale& locale)
{
    return locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + shortTimeFormat(locale);
}

QDateTime TimeCard::when() const
{
    QDateTime moment = m_picker->dateTime();
    if (moment != m_initial)
        moment.setTime(QTime(moment.time().hour(), moment.time().minute()));
    return moment;
}

bool TimeCard::event(QEvent* event)
{
    // The tool, the panel or the run is being left with a time typed and not
    // set: it is set, as Return would set it. A card left as it opened sets
    // nothing; only Escape and "Cancel" drop a typed time.
    if (event->type() == TypedText::settleEvent()) {
        if (m_picker->settle() && m_picker->dateTime() != m_initial)
            set();
        return true;
    }
    return QWidget::event(event);
}

void TimeCard::set()
{
    // What is being typed is read first, whichever way the card is set.
    m_picker->settle();
    checkMoment();
    if (!m_set->isEnabled())
        return;
    m_store.setReminder(m_item.id, when());
    Q_EMIT closed();
}

void TimeCard::keyPressEvent(QKeyEvent* event)
{
    // Outside a dialog a default button does not take Return: the card does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        set();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Q_EMIT closed();
        return;
    }
    QWidget::keyPressEvent(event);
}
