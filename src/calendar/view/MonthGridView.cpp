/*
 * Shows a month as weekday letters over a fixed set of day buttons that are refilled, not rebuilt,
 * when the month changes. It keeps no selection of its own: a click or an arrow key ends in the
 * picked signal, and the marks move only when setCells brings new cells. That call fills the
 * buttons, hides the spare ones and then settles which single cell takes Tab and the keyboard.
 */
#include "calendar/view/MonthGridView.h"

#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "platform/Fonts.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// Six weeks of seven days, the most a month can touch: 30 days that start in the last column need
// 6 + 30 = 36 places, one more than five rows hold.
constexpr int kMaxCells = 42;

// One weekday letter over its column.
class WeekdayLabel : public QWidget
{
public:
    explicit WeekdayLabel(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(14);
        setMinimumWidth(10);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFont(Fonts::system(9.5, QFont::DemiBold));
    }

    void setSymbol(const QString& symbol)
    {
        if (symbol == m_symbol)
            return;
        m_symbol = symbol;
        setAccessibleName(symbol);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(PanelPalette::secondary(palette()));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_symbol);
    }

private:
    QString m_symbol;
};

} // namespace

DayCellButton::DayCellButton(QWidget* parent) : QAbstractButton(parent)
{
    Kit::setAccessibleTraits(this, {.selectable = true});
    // Checked stands for "the selected day"; a click picks the day and the
    // grid's refresh sets the state.
    setCheckable(true);
    // Only the grid's Tab stop takes Tab (MonthGridView::placeTabStop).
    setFocusPolicy(Qt::NoFocus);
    Kit::trackKeyboardFocus(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(kMinHeight);
    setCursor(Qt::PointingHandCursor);
}

// Refills the button for a day. The label is compared on its own, ahead of the early return, since
// its words may change while the cell's data stays equal.
void DayCellButton::setCell(const MonthGrid::DayCell& cell, const QString& accessibleLabel)
{
    if (accessibleName() != accessibleLabel)
        setAccessibleName(accessibleLabel);
    if (m_cell == cell)
        return;
    m_cell = cell;
    setChecked(cell.isSelected);
    setObjectName(QStringLiteral("calendar.day.") + cell.date.toString(Qt::ISODate));
    update();
}

void DayCellButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor accent = PanelPalette::accent(pal);
    const QColor onAccent = PanelPalette::onAccent(pal);
    const QRectF box = QRectF(rect());
    // Today's look wins over the selected look.
    if (m_cell.isToday || m_cell.isSelected) {
        QPainterPath shape;
        shape.addRoundedRect(box, 7, 7);
        p.fillPath(shape, m_cell.isToday ? accent : PanelPalette::withOpacity(accent, 0.18));
    }
    QColor text;
    if (m_cell.isToday)
        text = onAccent;
    else if (m_cell.inMonth)
        text = PanelPalette::primary(pal);
    else
        text = PanelPalette::withOpacity(PanelPalette::secondary(pal), 0.5);
    p.setFont(Fonts::rounded(10.5, m_cell.isToday ? QFont::Bold : QFont::Normal));
    p.setPen(text);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, QString::number(m_cell.number));
    if (m_cell.hasEvent) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_cell.isToday ? onAccent : accent);
        // A dot 3 wide, centred and 1.5 above the lower edge: in a cell 28 by 21 it spans 12.5 to
        // 15.5 across and 16.5 to 19.5 down.
        p.drawEllipse(QRectF(box.center().x() - 1.5, box.bottom() - 1.5 - 3, 3, 3));
    }
    if (Kit::showsFocusMark(this)) {
        // On today's accent fill the mark is drawn in onAccent.
        QPalette mark = pal;
        if (m_cell.isToday)
            mark.setColor(QPalette::Highlight, onAccent);
        Kit::paintFocusMark(p, box, 7, mark);
    }
}

void DayCellButton::keyPressEvent(QKeyEvent* event)
{
    // Arrow keys can arrive with the keypad modifier set, on macOS even from the main keyboard, so
    // that one is masked out. With Shift, Ctrl or another modifier the key goes to the base class.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        // The layout mirrors its columns when reading right to left, so the cell to the left is
        // then the next day: +1 instead of -1.
        Q_EMIT stepRequested(layoutDirection() == Qt::RightToLeft ? 1 : -1);
        break;
    case Qt::Key_Right:
        Q_EMIT stepRequested(layoutDirection() == Qt::RightToLeft ? -1 : 1);
        break;
    case Qt::Key_Up:
        Q_EMIT stepRequested(-7);
        break;
    case Qt::Key_Down:
        Q_EMIT stepRequested(7);
        break;
    default:
        QAbstractButton::keyPressEvent(event);
        return;
    }
    event->accept();
}

MonthGridView::MonthGridView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("calendar.grid"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(6, 5, 6, 5);
    m_grid->setSpacing(0);
    for (int column = 0; column < 7; ++column) {
        auto* label = new WeekdayLabel(this);
        m_weekdays.append(label);
        m_grid->addWidget(label, 0, column);
        m_grid->setColumnStretch(column, 1);
        m_grid->setColumnMinimumWidth(column, 10);
    }
    for (int i = 0; i < kMaxCells; ++i) {
        auto* cell = new DayCellButton(this);
        // The cell is read at the time of the click, because the same button stands for another
        // date once setCells has refilled it.
        connect(cell, &QAbstractButton::clicked, this, [this, cell] {
            Q_EMIT picked(cell->cell().date, cell->cell().inMonth);
        });
        connect(cell, &DayCellButton::stepRequested, this, [this, cell](int days) { step(cell, days); });
        m_cells.append(cell);
        m_grid->addWidget(cell, 1 + i / 7, i % 7);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MonthGridView::setWeekdays(const QStringList& symbols)
{
    // The shorter list sets the end. The cast holds because the constructor puts nothing but
    // WeekdayLabel objects in m_weekdays.
    for (int i = 0; i < m_weekdays.size() && i < symbols.size(); ++i)
        static_cast<WeekdayLabel*>(m_weekdays.at(i))->setSymbol(symbols.at(i));
}

void MonthGridView::setCells(const QList<MonthGrid::DayCell>& cells, const QStringList& labels)
{
    for (int i = 0; i < m_cells.size(); ++i) {
        DayCellButton* button = m_cells.at(i);
        // Buttons past the end are hidden with their old cell still in them, which is why date
        // searches go through visibleCells. isVisibleTo disregards whether the grid itself is on
        // screen.
        const bool shown = i < cells.size();
        if (shown)
            button->setCell(cells.at(i), labels.value(i));
        // A sixth row only when the month needs it.
        if (button->isVisibleTo(this) != shown)
            button->setVisible(shown);
    }
    // Comes last, since it reads the new cells and which of them are shown.
    placeTabStop();
}

// Null until placeTabStop has chosen a cell. Hidden cells are searched too, so a stop in a sixth
// row that has just gone is still found and can be replaced.
DayCellButton* MonthGridView::tabStop() const
{
    for (DayCellButton* cell : m_cells)
        if (cell->focusPolicy() & Qt::TabFocus)
            return cell;
    return nullptr;
}

void MonthGridView::placeTabStop()
{
    const QList<DayCellButton*> shown = visibleCells();
    // Gives the first match in grid order, or null, so the last fallback below lands on the
    // earliest shown day of the month.
    const auto find = [&shown](auto test) -> DayCellButton* {
        const auto it = std::find_if(shown.cbegin(), shown.cend(), [&](DayCellButton* c) { return test(c->cell()); });
        return it == shown.cend() ? nullptr : *it;
    };
    DayCellButton* stop = find([](const MonthGrid::DayCell& c) { return c.isSelected; });
    if (!stop)
        stop = find([](const MonthGrid::DayCell& c) { return c.isToday && c.inMonth; });
    if (!stop)
        stop = find([](const MonthGrid::DayCell& c) { return c.inMonth; });
    const bool hadKeyboard = std::any_of(m_cells.cbegin(), m_cells.cend(), [](DayCellButton* c) { return c->hasFocus(); });
    // One cell at a time takes Tab, so Tab passes the grid as a single stop.
    // The cell takes its place in the Tab order first, then the others drop
    // out, so the grid keeps its place between its neighbours.
    if (stop && !(stop->focusPolicy() & Qt::TabFocus)) {
        if (DayCellButton* old = tabStop())
            QWidget::setTabOrder(old, stop);
        stop->setFocusPolicy(Qt::TabFocus);
    }
    for (DayCellButton* cell : std::as_const(m_cells))
        if (cell != stop && cell->focusPolicy() != Qt::NoFocus)
            cell->setFocusPolicy(Qt::NoFocus);
    // The keyboard follows the selected day (a new month may show it in
    // another cell).
    if (hadKeyboard && stop && !stop->hasFocus())
        stop->setFocus(Qt::TabFocusReason);
}

// Works by date rather than by cell index, so it can leave the grid. Down from the 28th of a
// 30-day month gives the 5th of the next; whether that day has a cell here or not, inMonth goes
// out false, and CalendarViewModel::pick turns the month for such a day.
void MonthGridView::step(DayCellButton* from, int days)
{
    const QDate day = from->cell().date.addDays(days);
    const QList<DayCellButton*> shown = visibleCells();
    const auto it = std::find_if(shown.cbegin(), shown.cend(), [&](DayCellButton* c) { return c->cell().date == day; });
    // A day outside the month turns the page to its month, as a click on it does.
    Q_EMIT picked(day, it != shown.cend() && (*it)->cell().inMonth);
}

// Asks isHidden rather than isVisible, so cells still count while the grid's window is not on
// screen, and keeps them in grid order.
QList<DayCellButton*> MonthGridView::visibleCells() const
{
    QList<DayCellButton*> shown;
    for (DayCellButton* cell : m_cells)
        if (!cell->isHidden())
            shown.append(cell);
    return shown;
}
