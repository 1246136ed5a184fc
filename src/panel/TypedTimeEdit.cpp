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

QString TypedTimeEdit::notADateText(const QString& typed, TypedDate::Part part)
{
    const QString what = part == TypedDate::Part::day     ? QStringLiteral("a day")
                         : part == TypedDate::Part::month ? QStringLiteral("a month")
                                                          : QStringLiteral("a year");
    return QStringLiteral("“%1” isn't %2").arg(typed, what);
}

QString TypedTimeEdit::noSuchDayText(int day, int month, int year, const QLocale& locale)
{
    return QStringLiteral("%1 %2 has no day %3")
        .arg(locale.standaloneMonthName(month), QString::number(year), QString::number(day));
}

QString TypedTimeEdit::passedText(const QString& shown)
{
    return QStringLiteral("%1 has passed").arg(shown);
}

bool TypedTimeEdit::monthByName() const
{
    // The month's letters in the pattern, outside quoted text: three or
    // more write its name.
    const QString format = displayFormat();
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == u'\'')
            quoted = !quoted;
        if (quoted || format[i] != u'M')
            continue;
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == u'M')
            ++run;
        return run >= 3;
    }
    return false;
}

bool TypedTimeEdit::onDate() const
{
    return m_typing ? m_datePart.has_value() : bool(currentSection() & DateSections_Mask);
}

bool TypedTimeEdit::settle()
{
    settlePart();
    endDateEntry();
    return !m_refused;
}

void TypedTimeEdit::settlePart()
{
    if (m_typing && !m_typed.isEmpty()) {
        if (m_datePart) {
            const DateReading reading = readDate();
            if (reading.refusal.isEmpty())
                setDate(reading.date);
            else
                refuse(reading.refusal);
        } else if (!TypedTime::read(m_typed, m_start, m_before.time(), twelveHour())) {
            refuse(notATimeText(m_typed));
        }
    }
    if (m_typing)
        endTyping();
}

void TypedTimeEdit::beginDateEntry()
{
    if (m_dateEntry)
        return;
    m_dateEntry = true;
    m_entryBefore = dateTime();
    m_earliest = minimumDateTime();
    // A date typed part by part passes through dates gone by on its way
    // ("20.1." on the way to "20.1.27" is the 20th of January of this
    // year): they are shown as typed, and the earliest moment is held to
    // once the date is typed.
    clearMinimumDateTime();
}

void TypedTimeEdit::endDateEntry()
{
    if (!m_dateEntry)
        return;
    m_dateEntry = false;
    const QDateTime moment = dateTime();
    if (moment >= m_earliest) {
        setMinimumDateTime(m_earliest);
        return;
    }
    // A day gone by is told by its date; on the earliest day the time has
    // passed, and it is told too.
    const QString shown = locale().toString(moment.date(), QLocale::ShortFormat);
    const QString said =
        passedText(moment.date() < m_earliest.date() ? shown : locale().toString(moment, displayFormat()));
    m_before = m_entryBefore;
    setDateTime(m_before);
    setMinimumDateTime(m_earliest);
    setRefused(true, shown, said);
}

void TypedTimeEdit::forgetTyping()
{
    endTyping();
    if (m_dateEntry) {
        m_dateEntry = false;
        setDateTime(m_entryBefore);
        setMinimumDateTime(m_earliest);
    }
    setRefused(false);
}

void TypedTimeEdit::endTyping()
{
    m_typing = false;
    m_typed.clear();
    m_datePart.reset();
}

void TypedTimeEdit::setRefused(bool refused, const QString& text, const QString& refusal)
{
    const QString shown = refused ? text : QString();
    const QString said = refused ? refusal : QString();
    if (refused == m_refused && shown == m_refusedText && said == m_refusal)
        return;
    m_refused = refused;
    m_refusedText = shown;
    m_refusal = said;
    Q_EMIT refusalChanged(refused);
}

void TypedTimeEdit::show(const QString& typed)
{
    if (m_datePart) {
        showDate(typed);
        return;
    }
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
        refuse(notATimeText(m_typed));
    }
}

TypedTimeEdit::DateReading TypedTimeEdit::readDate() const
{
    const TypedDate::Part part = *m_datePart;
    const QDate before = m_before.date();
    const std::optional<int> value = TypedDate::value(m_typed, part, before.year(), locale());
    if (!value)
        return {{}, notADateText(m_typed, part)};
    const QDate date = TypedDate::with(before, part, *value);
    if (!date.isValid()) {
        return {{},
                noSuchDayText(part == TypedDate::Part::day ? *value : before.day(),
                              part == TypedDate::Part::month ? *value : before.month(),
                              part == TypedDate::Part::year ? *value : before.year(), locale())};
    }
    // A year the picker cannot show at all (its first is 1752) names none.
    if (date < minimumDate() || date > maximumDate())
        return {{}, notADateText(m_typed, part)};
    return {date, {}};
}

void TypedTimeEdit::showDate(const QString& typed)
{
    m_typed = typed;
    if (m_typed.isEmpty()) {
        setDateTime(m_before);
        setRefused(false);
        return;
    }
    const DateReading reading = readDate();
    if (reading.refusal.isEmpty()) {
        const Section section = currentSection();
        setDate(reading.date);
        setRefused(false);
        // The insertion point after the part typed, as the stock editor
        // leaves it, not a selection of what the part was.
        setSelectedSection(section);
        lineEdit()->setCursorPosition(lineEdit()->selectionEnd());
    } else if (!TypedDate::mayComplete(m_typed, *m_datePart, locale())) {
        // Said now, not at Return; what is typed next is a new entry.
        refuse(reading.refusal);
        endTyping();
    }
    // Otherwise more typing may make a date of it ("0" on the way to the
    // 5th, "ju" to July): the picker keeps what it shows until then.
}

void TypedTimeEdit::refuse(const QString& refusal)
{
    // Back to the moment before the typing: a time read on the way there was
    // never the one meant, nor a date typed part by part.
    const Section section = currentSection();
    if (m_dateEntry) {
        m_dateEntry = false;
        m_before = m_entryBefore;
        setDateTime(m_before);
        setMinimumDateTime(m_earliest);
    } else {
        setDateTime(m_before);
    }
    // The part refused stays the one typing goes to, ready to be typed again.
    if (m_datePart)
        setSelectedSection(section);
    setRefused(true, m_typed, refusal);
}

void TypedTimeEdit::typeCharacter(QChar c)
{
    if (!m_typing) {
        m_typing = true;
        m_typed.clear();
        m_before = dateTime();
        const Section section = currentSection();
        m_start = section == MinuteSection ? TypedTime::Start::minutes : TypedTime::Start::hours;
        m_datePart.reset();
        if (section == DaySection)
            m_datePart = TypedDate::Part::day;
        else if (section == MonthSection)
            m_datePart = TypedDate::Part::month;
        else if (section == YearSection)
            m_datePart = TypedDate::Part::year;
        if (m_datePart)
            beginDateEntry();
    }
    show(m_typed + c);
}

void TypedTimeEdit::dateKey(QKeyEvent* event)
{
    const QString text = event->text();
    const bool plain = !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    const QChar c = text.size() == 1 ? text.front() : QChar();
    const bool digit = c >= u'0' && c <= u'9';
    const bool nameLetter =
        c.isLetter()
        && (m_typing ? m_datePart == TypedDate::Part::month : currentSection() == MonthSection && monthByName());
    if (plain && (digit || nameLetter)) {
        typeCharacter(c);
        event->accept();
        return;
    }
    if (plain && !c.isNull() && c.isPrint()) {
        // A separator after a part ("20.12.27", "12/20"): the part is read
        // and the next one begins, as Tab would.
        const bool typed = m_typing && !m_typed.isEmpty();
        if (typed && !c.isLetterOrNumber()) {
            settlePart();
            if (!m_refused && currentSectionIndex() + 1 < sectionCount())
                setCurrentSectionIndex(currentSectionIndex() + 1);
            if (!(currentSection() & DateSections_Mask))
                endDateEntry();
        }
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        // On to another part of the date: the date is still being typed.
        settlePart();
        QDateTimeEdit::keyPressEvent(event);
        if (!hasFocus() || !(currentSection() & DateSections_Mask))
            endDateEntry();
        return;
    }
    // Arrows, Escape and the rest: typing is over.
    settle();
    QDateTimeEdit::keyPressEvent(event);
}

void TypedTimeEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace && m_typing && !m_typed.isEmpty()) {
        show(m_typed.chopped(1));
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The picker's owner takes the moment on Return: the one read now.
        settle();
        QDateTimeEdit::keyPressEvent(event);
        return;
    }
    if (onDate()) {
        dateKey(event);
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
