/*
 * Draws the row of tool buttons and keeps it in step with the current tool held in Prefs. A click
 * only writes the preference; its toolChanged signal then leads to showCurrent(), which sets the
 * checks, the scrolling and the Tab stop. Arrow keys take another path: they move the keyboard
 * focus through moveFocus() and leave the current tool alone. Item widths follow the strip, whose
 * resizes arrive through the event filter.
 */
#include "app/Dock.h"

#include "core/Prefs.h"
#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "panel/RoundedBox.h"
#include "panel/ToolStrip.h"
#include "platform/Icons.h"
#include "root/AppModel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

DockItem::DockItem(Tool tool, QWidget* parent)
    : QAbstractButton(parent)
    , m_tool(tool)
{
    Kit::setAccessibleTraits(this, {.selectable = true});
    setObjectName(QStringLiteral("dock.") + rawValue(tool));
    setCheckable(true);
    // Only the dock's Tab stop takes Tab focus (Dock::setTabStop).
    setFocusPolicy(Qt::NoFocus);
    Kit::trackKeyboardFocus(this);
    setFixedHeight(32);
    Kit::setLabel(this, toolLabel(tool));
}

void DockItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const bool selected = isChecked();
    const QRectF frame(QPointF(width() / 2.0 - 13.5, height() / 2.0 - 11), QSizeF(27, 22));
    if (selected)
        RoundedBox::fill(p, frame, RoundedBox::Radii::all(8),
                         PanelPalette::withOpacity(PanelPalette::accent(pal), 0.18));
    const QColor color = selected ? PanelPalette::accent(pal)
                                  : PanelPalette::withOpacity(PanelPalette::primary(pal), 0.55);
    Icons::paint(p, frame, toolSymbol(m_tool), 12.5, color);
    if (Kit::showsFocusMark(this))
        Kit::paintFocusMark(p, frame.adjusted(-1.5, -1.5, 1.5, 1.5), 9, pal);
}

void DockItem::keyPressEvent(QKeyEvent* event)
{
    // Arrows on the keypad carry KeypadModifier, so it must pass here. Combinations with Ctrl, Alt
    // or Meta go to the base class and don't move along the row.
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        Q_EMIT moveRequested(-1);
        break;
    case Qt::Key_Right:
        Q_EMIT moveRequested(1);
        break;
    case Qt::Key_Home:
        Q_EMIT moveRequested(-int(kAllTools.size()));
        // A step of the whole row's length is more than enough, as moveFocus() clamps it: with
        // eight items, Home from index 5 gives -3, so 0, and End gives 13, so 7.
        break;
    case Qt::Key_End:
        Q_EMIT moveRequested(int(kAllTools.size()));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // click() emits clicked, so Return selects the tool by the same route as the mouse.
        click();
        break;
    default:
        QAbstractButton::keyPressEvent(event);
        return;
    }
    event->accept();
}

void DockItem::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    Q_EMIT focusLeft();
}

Dock::Dock(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("dock"));
    setFixedHeight(32);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 13, 0);
    layout->setSpacing(0);
    m_strip = new ToolStrip(true, QStringLiteral("tools"), this);
    layout->addWidget(m_strip);
    for (Tool tool : kAllTools) {
        auto* item = new DockItem(tool);
        connect(item, &QAbstractButton::clicked, this, [this, tool] { select(tool); });
        connect(item, &DockItem::moveRequested, this, [this, item](int step) { moveFocus(item, step); });
        // Once the keyboard has left the dock, Tab enters it on the current
        // tool again (checked after the focus has settled on its new widget).
        connect(item, &DockItem::focusLeft, this, [this] {
            QTimer::singleShot(0, this, [this] {
                if (!hasKeyboard())
                    setTabStop(this->item(m_model.prefs->tool()));
            });
        });
        m_items.append(item);
        m_strip->addItem(item, rawValue(tool));
    }
    m_strip->installEventFilter(this);
    connect(m_model.prefs, &Prefs::toolChanged, this, &Dock::showCurrent);
    // No resize has been seen yet, so m_width is 0 and the items start at the minimum width.
    layoutItems();
    showCurrent();
}

DockItem* Dock::item(Tool tool) const
{
    // The tool's number is used as the list index, so kAllTools must keep the order of the Tool
    // values. An index outside the list gives null.
    return m_items.value(int(tool));
}

double Dock::itemWidthFor(double stripWidth)
{
    // The minimum takes over below a strip width of 244: at 200 an eighth would be 25, so the
    // items stay at 30.5 and together outgrow the strip.
    return std::max(stripWidth * 0.125, 30.5);
}

double Dock::itemWidth() const
{
    return itemWidthFor(m_width);
}

void Dock::setGripOnLeft(bool onLeft)
{
    // The margins add up to 21 on either side, so swapping them shifts the strip without changing
    // its width.
    layout()->setContentsMargins(onLeft ? 13 : 8, 0, onLeft ? 8 : 13, 0);
}

void Dock::select(Tool tool)
{
    m_model.prefs->setTool(tool);
}

void Dock::showCurrent()
{
    const Tool current = m_model.prefs->tool();
    for (DockItem* item : m_items)
        item->setChecked(item->tool() == current);
    m_strip->setKeepInView(rawValue(current));
    // While an item has the keyboard, the Tab stop stays with it. The focusLeft handler puts it
    // back on the current tool later.
    if (!hasKeyboard())
        setTabStop(item(current));
}

DockItem* Dock::tabStop() const
{
    for (DockItem* item : m_items)
        if (item->focusPolicy() & Qt::TabFocus)
            return item;
    return nullptr;
}

void Dock::setTabStop(DockItem* stop)
{
    // One item at a time takes Tab, so Tab and Shift+Tab pass the dock as a
    // single stop while the arrow keys move within it.
    for (DockItem* item : m_items)
        item->setFocusPolicy(item == stop ? Qt::TabFocus : Qt::NoFocus);
}

bool Dock::hasKeyboard() const
{
    return std::any_of(m_items.cbegin(), m_items.cend(), [](const DockItem* item) { return item->hasFocus(); });
}

void Dock::moveFocus(DockItem* from, int step)
{
    const int index = int(m_items.indexOf(from));
    if (index < 0)
        return;
    DockItem* to = m_items[std::clamp(index + step, 0, int(m_items.size()) - 1)];
    // The item losing focus queues a Tab stop check, but by the time it runs the new item has the
    // keyboard, so this stop is kept.
    setTabStop(to);
    to->setFocus(Qt::TabFocusReason);
}

void Dock::layoutItems()
{
    // Items share fractional widths; each takes the whole points between its
    // rounded edges, so together they span exactly the rounded total.
    const double w = itemWidth();
    for (int i = 0; i < m_items.size(); ++i) {
        // With a strip of 300, w is 37.5 and the edges round to 0, 38, 75, 113 and so on: widths
        // alternate between 38 and 37 and eight items fill exactly 300.
        const long left = std::lround(i * w);
        const long right = std::lround((i + 1) * w);
        m_items[i]->setFixedWidth(int(right - left));
    }
}

bool Dock::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_strip && event->type() == QEvent::Resize) {
        m_width = m_strip->width();
        layoutItems();
    }
    // Returning false lets the strip handle its own resize as well.
    return false;
}
