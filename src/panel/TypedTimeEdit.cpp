#include "panel/TypedTimeEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

TypedTimeEdit::TypedTimeEdit(QTime time, QWidget* parent)
    : QDateTimeEdit(time, parent)
{
    watchTyping();
}

TypedTimeEdit::TypedTimeEdit(const QDateTime& moment, QWidget* parent)
    : QDateTimeEdit(moment, parent)
{
    watchTyping();
}

void TypedTimeEdit::watchTyping()
{
    // A click inside the picker starts a new entry where it lands.
    lineEdit()->installEventFilter(this);
    // A moment stepped to with the arrows or the wheel is a moment chosen.
    // The stock editor also says it changed on Return when it did not.
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& moment) {
        if (!m_typing && moment != m_before)
            setRefused(false);
    });
}

QString TypedTimeEdit::notATimeText(const QString& typed)
{
    return QStringLiteral("“%1” isn't a time").arg(typed);
}

bool TypedTimeEdit::onTime() const
{
    return m_typing || !(currentSection() & DateSections_Mask);
}

bool TypedTimeEdit::settle()
{
    if (m_typing) {
        if (!m_typed.isEmpty() && !TypedTime::read(m_typed, m_start, m_before.time(), twelveHour()))
            refuse();
        endTyping();
    }
    return !m_refused;
}

void TypedTimeEdit::forgetTyping()
{
    endTyping();
    setRefused(false);
}

void TypedTimeEdit::endTyping()
{
    m_typing = false;
    m_typed.clear();
}

void TypedTimeEdit::setRefused(bool refused, const QString& text)
{
    const QString shown = refused ? text : QString();
    if (refused == m_refused && shown == m_refusedText)
        return;
    m_refused = refused;
    m_refusedText = shown;
    Q_EMIT refusalChanged(refused);
}

void TypedTimeEdit::show(const QString& typed)
{
    m_typed = typed;
    if (m_typed.isEmpty()) {
        setDateTime(m_before);
        setRefused(false);
        return;
    }
    if (const std::optional<QTime> time = TypedTime::read(m_typed, m_start, m_before.time(), twelveHour())) {
        setTime(*time);
        setRefused(false);
    } else if (!TypedTime::mayComplete(m_typed)) {
        // No more typing can make a time of it: say so now, not at Return.
        refuse();
    }
}

void TypedTimeEdit::refuse()
{
    // Back to the moment before the typing: a time read on the way there was
    // never the one meant.
    setDateTime(m_before);
    setRefused(true, m_typed);
}

void TypedTimeEdit::typeCharacter(QChar c)
{
    if (!m_typing) {
        m_typing = true;
        m_typed.clear();
        m_before = dateTime();
        m_start = currentSection() == MinuteSection ? TypedTime::Start::minutes : TypedTime::Start::hours;
    }
    show(m_typed + c);
}

void TypedTimeEdit::keyPressEvent(QKeyEvent* event)
{
    // The date's parts take what is typed into them as the stock editor does.
    if (!onTime()) {
        QDateTimeEdit::keyPressEvent(event);
        return;
    }
    const QString text = event->text().toLower();
    const bool plain = !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    const QChar c = text.size() == 1 ? text.front() : QChar();
    if (plain && c.isDigit() && c.unicode() < 128) {
        typeCharacter(c);
        event->accept();
        return;
    }
    if (plain && (c == u':' || c == u'.') && m_typing && !m_typed.isEmpty() && !m_typed.contains(u':')
        && !m_typed.contains(u'.')) {
        typeCharacter(u':');
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Backspace && m_typing && !m_typed.isEmpty()) {
        show(m_typed.chopped(1));
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The picker's owner takes the time on Return: the one read now.
        settle();
        QDateTimeEdit::keyPressEvent(event);
        return;
    }
    if (plain && twelveHour() && (c == u'a' || c == u'p')) {
        const bool readable = settle();
        if (readable) {
            const QTime now = time();
            setTime(QTime(now.hour() % 12 + (c == u'p' ? 12 : 0), now.minute()));
        }
        setCurrentSection(AmPmSection);
        event->accept();
        return;
    }
    if (plain && twelveHour() && c == u' ') {
        settle();
        setCurrentSection(AmPmSection);
        event->accept();
        return;
    }
    if (plain && twelveHour() && currentSection() == AmPmSection && (c == u'm' || c == u'.')) {
        event->accept();
        return;
    }
    // A separator typed before any digit, or a letter: nothing the picker
    // could show. The stock editor would take neither either.
    if (plain && !c.isNull() && c.isPrint()) {
        event->accept();
        return;
    }
    // Arrows, Tab (to the next part: typing begins afresh there), Escape
    // and the rest: typing is over.
    settle();
    QDateTimeEdit::keyPressEvent(event);
}

void TypedTimeEdit::focusInEvent(QFocusEvent* event)
{
    endTyping();
    QDateTimeEdit::focusInEvent(event);
}

void TypedTimeEdit::focusOutEvent(QFocusEvent* event)
{
    settle();
    QDateTimeEdit::focusOutEvent(event);
}

bool TypedTimeEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress)
        settle();
    return QDateTimeEdit::eventFilter(watched, event);
}
