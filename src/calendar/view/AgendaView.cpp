/*
 * Draws the selected day's agenda: a scrolling column with a note on top, then either event rows
 * or one message. AgendaView switches between these states; showEvents() compares the new list
 * with the one it last built, and clearRows() drops the rows together with that remembered list,
 * so the two must stay in step. Each AgendaRow paints its own bar, time and title, with a time
 * column width worked out once for the whole list. SecondaryText measures its wrapped text so that
 * the layout can give it the height it needs.
 */
#include "calendar/view/AgendaView.h"

#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "platform/Fonts.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// From left to right a row is inset, a bar 3 wide, spacing, time column, spacing, title, inset.
// minimumSizeHint() and paintEvent() both count on these numbers.
constexpr int kTimeWidth = 46;
constexpr double kInsetX = 6, kInsetY = 3.5;
constexpr int kSpacing = 7;
// Used when the service gave a calendar no colour we could read.
const QColor kNoColour(0x8e, 0x8e, 0x93);

QFont timeFont()
{
    return Fonts::system(10);
}

} // namespace

int AgendaRow::timeWidth(const QStringList& startTexts)
{
    // 46 points, or more when a time of the locale needs it: "12:30 PM" in
    // a wide system face must not be cut.
    const QFontMetrics metrics(timeFont());
    // Starting from the fixed width keeps the column at 46 for short times and for an empty list.
    int width = kTimeWidth;
    for (const QString& text : startTexts)
        width = std::max(width, metrics.horizontalAdvance(text) + 1);
    return width;
}

AgendaRow::AgendaRow(const AgendaEvent& event, const QString& startText, int timeWidth, QWidget* parent)
    : QWidget(parent), m_event(event), m_startText(startText), m_timeWidth(timeWidth)
{
    setObjectName(QStringLiteral("calendar.event.") + event.id);
    Kit::setAccessibleTraits(this, {false, false, QAccessible::StaticText, {}});
    setAccessibleName(startText + QStringLiteral(", ") + event.title);
    setToolTip(event.title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize AgendaRow::sizeHint() const
{
    QFont title = font();
    title.setWeight(QFont::DemiBold);
    // 13 is the height of the bar that paintEvent() draws, so a small font can't make the row
    // lower than its bar. With a content height of 16 the row is int(16 + 7) = 23 high.
    const int content = std::max({13, QFontMetrics(title).height(), QFontMetrics(timeFont()).height()});
    return {200, int(content + 2 * kInsetY)};
}

QSize AgendaRow::minimumSizeHint() const
{
    // Insets, bar, spacing and time column: 12 + 3 + 7 + 46 = 68 at the usual width. The title
    // asks for no room of its own, since it is elided to what is left.
    return {int(2 * kInsetX + 3 + kSpacing + m_timeWidth), sizeHint().height()};
}

void AgendaRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const double midY = height() / 2.0;
    // x walks along the row: the bar at 6, the time at 6 + 3 + 7 = 16, and the title at 16 + 46 +
    // 7 = 69 when the time column is 46 wide.
    double x = kInsetX;

    QPainterPath bar;
    bar.addRoundedRect(QRectF(x, midY - 6.5, 3, 13), 1.5, 1.5);
    p.fillPath(bar, m_event.color.isValid() ? m_event.color : kNoColour);
    x += 3 + kSpacing;

    p.setFont(timeFont());
    p.setPen(PanelPalette::secondary(pal));
    const QRectF timeBox(x, 0, m_timeWidth, height());
    p.drawText(timeBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(timeFont()).elidedText(m_startText, Qt::ElideRight, m_timeWidth));
    x += m_timeWidth + kSpacing;

    QFont title = font();
    title.setWeight(QFont::DemiBold);
    p.setFont(title);
    p.setPen(PanelPalette::primary(pal));
    const double room = width() - kInsetX - x;
    // One line: a title with line breaks shows them as spaces.
    QString text = m_event.title;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    p.drawText(QRectF(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(title).elidedText(text, Qt::ElideRight, int(room)));
}

SecondaryText::SecondaryText(QWidget* parent) : QWidget(parent)
{
    Kit::setAccessibleTraits(this, {false, false, QAccessible::StaticText, {}});
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SecondaryText::setText(const QString& text)
{
    // The view sets its texts again on each refresh; an unchanged one costs no new layout or
    // repaint.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The wrapped height depends on the text, so the layout has to ask again.
    updateGeometry();
    update();
}

void SecondaryText::setTopInset(int inset)
{
    m_topInset = inset;
    updateGeometry();
}

int SecondaryText::heightForWidth(int width) const
{
    // Without text the widget still takes its top inset, so an unused one is better hidden than
    // just emptied.
    if (m_text.isEmpty())
        return m_topInset;
    // The 10000 is a height the text won't reach, so the width alone decides the wrapping. A width
    // of 0 or less is measured as 1.
    const QRect needed = fontMetrics().boundingRect(QRect(0, 0, std::max(width, 1), 10000),
                                                    Qt::AlignHCenter | Qt::TextWordWrap, m_text);
    return m_topInset + needed.height();
}

QSize SecondaryText::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_text), heightForWidth(fontMetrics().horizontalAdvance(m_text))};
}

QSize SecondaryText::minimumSizeHint() const
{
    // One line's height, not the wrapped one, so a layout short of room may squeeze the text.
    return {10, m_topInset + fontMetrics().height()};
}

void SecondaryText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(PanelPalette::secondary(palette()));
    // Wraps with the same flag and font as heightForWidth(), so lines break where they were
    // measured. Changing one without the other would cut text off or leave a gap.
    p.drawText(rect().adjusted(0, m_topInset, 0, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_text);
}

const QString AgendaView::kNotAnsweringText = QStringLiteral("The calendar service isn't answering.");
const QString AgendaView::kStaleText = QStringLiteral("Not up to date: the calendar service isn't answering.");

AgendaView::AgendaView(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("calendar.agenda"));
    setAccessibleName(QStringLiteral("Events"));
    setFocusPolicy(Qt::NoFocus);
    Kit::trackKeyboardFocus(this);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column follows the viewport's width, so long titles are elided to it.
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);

    m_column = new QWidget(this);
    m_column->setAutoFillBackground(false);
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    // The note must stay the layout's first item: showEvents() inserts its rows from index 1 on,
    // between it and the message.
    m_note = new SecondaryText(m_column);
    m_note->setObjectName(QStringLiteral("calendar.agenda.note"));
    m_note->setTopInset(4);
    m_note->hide();
    m_layout->addWidget(m_note);
    m_message = new SecondaryText(m_column);
    m_message->setObjectName(QStringLiteral("calendar.agenda.message"));
    m_message->setTopInset(10);
    m_layout->addWidget(m_message);
    m_layout->addStretch(1);
    setWidget(m_column);
    // setWidget fills the content's background; the agenda lies on the page.
    m_column->setAutoFillBackground(false);
    // The range changes when the content or the viewport changes height, which is when the need
    // for a Tab stop can change.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &AgendaView::updateTabStop);
}

bool AgendaView::viewportEvent(QEvent* event)
{
    // The base class goes first, so the mark lands on top of what it paints on the viewport.
    const bool handled = QScrollArea::viewportEvent(event);
    // Reached with Tab, the agenda shows that the keys now scroll it.
    if (event->type() == QEvent::Paint && Kit::showsFocusMark(this)) {
        QPainter p(viewport());
        Kit::paintFocusMark(p, QRectF(viewport()->rect()), 8, palette());
    }
    return handled;
}

void AgendaView::focusInEvent(QFocusEvent* event)
{
    QScrollArea::focusInEvent(event);
    // The mark is painted on the viewport, a widget of its own, so a change of focus has to ask
    // for its repaint.
    viewport()->update();
}

void AgendaView::focusOutEvent(QFocusEvent* event)
{
    QScrollArea::focusOutEvent(event);
    viewport()->update();
}

void AgendaView::updateTabStop()
{
    // The range is kept up although the bar is never shown; a maximum above 0 means the column is
    // taller than the viewport.
    const bool scrolls = verticalScrollBar()->maximum() > 0;
    setFocusPolicy(scrolls ? Qt::StrongFocus : Qt::NoFocus);
}

void AgendaView::showEvents(const QList<AgendaEvent>& events, const QStringList& startTexts, const QString& emptyText,
                            bool stale)
{
    m_note->setText(stale ? kStaleText : QString());
    // Hidden equal to stale means the note is in the wrong state.
    if (m_note->isHidden() == stale)
        m_note->setVisible(stale);
    if (events.isEmpty()) {
        // This also forgets the remembered list. Otherwise going from a list to an empty day and
        // back to the same list would match below and leave the agenda without rows.
        clearRows();
        m_message->setText(emptyText);
        m_message->show();
        return;
    }
    m_message->hide();
    m_message->setText({});
    // The times are compared too, since the same events can come with other texts, for instance
    // after a change of time format. The note and the message are already settled above, so
    // returning here leaves nothing out.
    if (events == m_shown && startTexts == m_shownTimes)
        return;
    clearRows();
    m_shown = events;
    m_shownTimes = startTexts;
    // One time column for all rows, so the titles line up.
    const int timeWidth = AgendaRow::timeWidth(startTexts);
    for (int i = 0; i < events.size(); ++i) {
        // value(i) gives an empty time if there are fewer texts than events, where at(i) would be
        // out of range.
        auto* row = new AgendaRow(events.at(i), startTexts.value(i), timeWidth, m_column);
        // Row 0 goes to index 1, right after the note; the hidden message and the stretch move
        // down behind the rows.
        m_layout->insertWidget(i + 1, row);
        m_rows.append(row);
    }
}

void AgendaView::showLoading()
{
    // Nothing is claimed about the day until it has been read.
    showMessage(QStringLiteral("Loading\u2026"));
}

void AgendaView::showNotAnswering()
{
    showMessage(kNotAnsweringText);
}

void AgendaView::showMessage(const QString& text)
{
    // Clearing the rows and their remembered list makes the next showEvents() build afresh, even
    // for the events shown before.
    clearRows();
    m_note->hide();
    m_note->setText({});
    m_message->setText(text);
    m_message->show();
}

QString AgendaView::message() const
{
    // isHidden() tells whether the message itself was hidden, so the answer holds even while the
    // whole agenda is off screen.
    return m_message->isHidden() ? QString() : m_message->text();
}

QString AgendaView::note() const
{
    return m_note->isHidden() ? QString() : m_note->text();
}

void AgendaView::clearRows()
{
    // Deleting a row also takes it out of the layout and the column. Pointers obtained earlier
    // from rows() dangle from here on.
    for (AgendaRow* row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    m_shown.clear();
    m_shownTimes.clear();
}
