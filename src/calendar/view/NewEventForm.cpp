/*
 * Lays out the form for a new event and passes what the user does on as signals, while what it
 * shows arrives through setState. One thing changes between two setState calls: the time field may
 * refuse what was typed. For that the form keeps the last canAdd and failed values, so it can
 * update its messages and button by itself. Each request to add passes through requestAdd, which
 * settles the time first.
 */
#include "calendar/view/NewEventForm.h"

#include "panel/PanelHeader.h"
#include "panel/PanelPalette.h"
#include "panel/PillButtonStyle.h"
#include "panel/SteadyTextField.h"
#include "platform/Fonts.h"
#include "platform/TimeFormat.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The failure in the platform's red, a little lighter on dark.
class RedText : public ElidedLabel
{
public:
    using ElidedLabel::ElidedLabel;

protected:
    QColor textColor() const override
    {
        return PanelPalette::isDark(palette()) ? QColor(0xff, 0x45, 0x3a) : QColor(0xff, 0x3b, 0x30);
    }
};

// The small time control: the time on a faint rounded field of its own, the
// way a mini control sits on a card.
class TimeField : public QWidget
{
public:
    explicit TimeField(QDateTimeEdit* edit, QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 1, 2, 1);
        layout->addWidget(edit);
        // The field draws its own background.
        QPalette clear = edit->palette();
        clear.setColor(QPalette::Base, Qt::transparent);
        edit->setPalette(clear);
        edit->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(PanelPalette::withOpacity(PanelPalette::primary(palette()), 0.07));
        p.drawRoundedRect(QRectF(rect()), 5, 5);
    }
};

} // namespace

const QString NewEventForm::kFailedText = QStringLiteral("Couldn't save the event.");
const QString NewEventForm::kWaitingText = QStringLiteral("Still saving…");

namespace {
const QString kAddText = QStringLiteral("Add Event");
const QString kSavingText = QStringLiteral("Saving…");
} // namespace

NewEventForm::NewEventForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("calendar.form"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(6, 6, 6, 6);
    stack->setSpacing(4);

    auto* first = new QHBoxLayout;
    first->setSpacing(5);
    m_title = new SteadyTextField(QString(), 11, QStringLiteral("Title"), true, this);
    m_title->setObjectName(QStringLiteral("calendar.newTitle"));
    // textEdited comes from typing alone, not from text set by code, so filling in the title from
    // setState is not reported as an edit.
    connect(m_title, &QLineEdit::textEdited, this, &NewEventForm::titleEdited);
    connect(m_title, &SteadyTextField::submitted, this, &NewEventForm::requestAdd);
    first->addWidget(m_title, 1);

    m_time = new TypedTimeEdit(QTime(0, 0), this);
    m_time->setObjectName(QStringLiteral("calendar.newTime"));
    m_time->setAccessibleName(QStringLiteral("Time"));
    m_time->setDisplayFormat(shortTimeFormat(QLocale()));
    m_time->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_time->setFrame(false);
    m_time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_time->setFont(Fonts::system(10));
    m_time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Connected after the field got its starting 0:00, so that value isn't reported. Unlike
    // textEdited, timeChanged also fires for times set by code, which is why setState blocks the
    // field's signals around setTime.
    connect(m_time, &QDateTimeEdit::timeChanged, this, &NewEventForm::timeEdited);
    connect(m_time, &TypedTimeEdit::refusalChanged, this, &NewEventForm::showRefusal);
    first->addWidget(new TimeField(m_time, this));
    stack->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(5);
    m_failed = new RedText(kFailedText, this);
    m_failed->setObjectName(QStringLiteral("calendar.addFailed"));
    m_failed->hide();
    second->addWidget(m_failed, 1);
    m_notATime = new RedText(QString(), this);
    m_notATime->setObjectName(QStringLiteral("calendar.notATime"));
    m_notATime->hide();
    second->addWidget(m_notATime, 1);
    m_waiting = new HeaderSubtitle(kWaitingText, this);
    m_waiting->setObjectName(QStringLiteral("calendar.addWaiting"));
    m_waiting->hide();
    second->addWidget(m_waiting, 1);
    // The three messages have a stretch of 1 and take the spare width when shown. With all of them
    // hidden this spacer takes it and keeps the buttons at the far end.
    second->addStretch(0);
    m_cancel = PillButtonStyle::button(QStringLiteral("Cancel"), false, this);
    m_cancel->setObjectName(QStringLiteral("calendar.cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &NewEventForm::cancelRequested);
    second->addWidget(m_cancel);
    // Starts with the saving word just to be measured; the text is swapped once its width is
    // known.
    m_add = PillButtonStyle::button(kSavingText, true, this);
    // As wide as its wider word, so the row keeps still while it saves.
    const int savingWidth = m_add->sizeHint().width();
    m_add->setText(kAddText);
    m_add->setAccessibleName(kAddText);
    m_add->setMinimumWidth(std::max(savingWidth, m_add->sizeHint().width()));
    m_add->setObjectName(QStringLiteral("calendar.addEvent"));
    connect(m_add, &QPushButton::clicked, this, &NewEventForm::requestAdd);
    second->addWidget(m_add);
    stack->addLayout(second);
}

void NewEventForm::setState(const State& state)
{
    if (m_title->placeholderText() != state.placeholder)
        m_title->setPlaceholderText(state.placeholder);
    m_title->setBoundText(state.title);
    if (m_time->time() != state.time) {
        const QSignalBlocker quiet(m_time);
        m_time->setTime(state.time);
    }
    // Remembered so that showRefusal can bring the failure back when a refusal ends, without
    // another setState.
    m_failedWanted = state.failed;
    const bool failed = state.failed && !m_time->refused();
    // isHidden equal to the wanted visibility means the two disagree: hidden (true) while failed
    // is true calls for showing, not hidden (false) while failed is false calls for hiding.
    if (m_failed->isHidden() == failed)
        m_failed->setVisible(failed);
    // A save shows at first in the button's word alone; this text joins it only once waitingLong
    // is set as well.
    const bool waiting = state.saving && state.waitingLong;
    if (m_waiting->isHidden() == waiting)
        m_waiting->setVisible(waiting);
    const QString addText = state.saving ? kSavingText : kAddText;
    if (m_add->text() != addText) {
        m_add->setText(addText);
        m_add->setAccessibleName(addText);
    }
    m_canAdd = state.canAdd;
    m_add->setEnabled(m_canAdd && !m_time->refused());
}

// Reached from the title's submitted signal, the button and keyPressEvent. settle stands first so
// that the typed time is read even when m_canAdd is false. m_canAdd is tested here because a key
// press does not pass through the disabled button.
void NewEventForm::requestAdd()
{
    // What is being typed into the time is read first: a time that reads as
    // none is refused, and nothing is saved at another time.
    if (m_time->settle() && m_canAdd)
        Q_EMIT addRequested();
}

void NewEventForm::showRefusal()
{
    const bool refused = m_time->refused();
    if (refused)
        m_notATime->setText(TypedTimeEdit::notATimeText(m_time->refusedText()));
    // The refusal takes the failure's place while it stands.
    m_notATime->setVisible(refused);
    m_failed->setVisible(!refused && m_failedWanted);
    m_add->setEnabled(m_canAdd && !refused);
}

// isHidden tells what the form has decided to show, even while its window is not on screen;
// waitingShown and failedShown ask the same way.
bool NewEventForm::refusalShown() const
{
    return !m_notATime->isHidden();
}

// Qt also sends this when a parent is hidden, so leaving the whole tool counts as closing the form
// too.
void NewEventForm::hideEvent(QHideEvent* event)
{
    // Closed: it opens afresh next time.
    m_time->forgetTyping();
    QWidget::hideEvent(event);
}

// Gets the keys that the focused child left unaccepted, which Qt passes up to the parent. Return
// and Escape are accepted here so they travel no further.
void NewEventForm::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The time field has taken what was typed by now.
        event->accept();
        requestAdd();
        return;
    case Qt::Key_Escape:
        event->accept();
        Q_EMIT cancelRequested();
        return;
    default: QWidget::keyPressEvent(event);
    }
}

bool NewEventForm::waitingShown() const
{
    return !m_waiting->isHidden();
}

bool NewEventForm::failedShown() const
{
    return !m_failed->isHidden();
}
