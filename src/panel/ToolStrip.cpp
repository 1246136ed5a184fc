/*
 * Lays items in one row that slides sideways behind a viewport, with an arrow over each end where
 * more is hidden. The wheel, the arrows, keyboard focus and the item to keep in view each become a
 * target offset, and all end in setOffset(), which clamps it between 0 and m_farthest, moves the
 * row and updates the arrows. relayout() works out m_farthest again when the strip or the row
 * changes size. While shown, the strip filters the whole application's events, since wheel turns
 * and focus changes go to the items rather than to the strip.
 */
#include "panel/ToolStrip.h"

#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "platform/Icons.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace {

// The measures that differ between the dock and a tool's strip. The trailing room counts as part
// of the row, so at the far end of a tool strip's scroll the last item stops 20 short of the edge.
struct Variant {
    int spacing;
    int trailingRoom;
    int height;
    int arrowHeight;
};
constexpr Variant kDockVariant {0, 0, 32, 24};
constexpr Variant kToolVariant {1, 20, 20, 20};

// One end arrow: a chevron on a small rounded glass plate.
class StripArrow : public QAbstractButton
{
public:
    StripArrow(const QString& symbol, const QString& label, int height, const ToolStrip* strip, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
        , m_strip(strip)
    {
        Kit::setAccessibleTraits(this, {});
        setFixedSize(16, height);
        Kit::setLabel(this, label);
        // The dock's own keys move along it; a tool strip's arrows are
        // reached with Tab like its items.
        if (strip->isDock())
            setFocusPolicy(Qt::NoFocus);
        else
            Kit::takeTabFocus(this);
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Shown while the pointer is over the strip, and while it has the keyboard.
        const bool focused = Kit::showsFocusMark(this);
        const double opacity = focused ? 1.0 : m_strip->arrowOpacity();
        // A fully faded arrow draws nothing but is still a shown widget, so Tab can land on it in
        // a tool strip and make it appear.
        if (opacity <= 0)
            return;
        QPainter p(this);
        p.setOpacity(opacity);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 5, 5);
        // Opaque: no blur lies behind it, and the items it covers must not
        // show through the chevron.
        p.fillPath(plate, PanelPalette::floatingMaterial(palette()));
        Icons::paint(p, QRectF(rect()), m_symbol, 8.5, PanelPalette::primary(palette()));
        if (focused)
            Kit::paintFocusMark(p, QRectF(rect()), 5, palette());
    }

private:
    QString m_symbol;
    const ToolStrip* m_strip;
};

} // namespace

ToolStrip::ToolStrip(bool dock, const QString& things, QWidget* parent)
    : QWidget(parent)
    , m_dock(dock)
    , m_things(things)
{
    const Variant v = dock ? kDockVariant : kToolVariant;
    setFixedHeight(v.height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setObjectName(dock ? QStringLiteral("dock.strip") : QStringLiteral("toolStrip"));

    m_viewport = new QWidget(this);
    m_row = new QWidget(m_viewport);
    m_row->setObjectName(QStringLiteral("toolStrip.row"));
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(0, 0, v.trailingRoom, 0);
    m_rowLayout->setSpacing(v.spacing);
    // The row is always exactly as large as its items ask.
    m_rowLayout->setSizeConstraint(QLayout::SetFixedSize);
    // The layout resizes the row by itself; its resize event is how the strip learns of it.
    m_row->installEventFilter(this);

    m_earlier = new StripArrow(QStringLiteral("chevron.left"), earlierLabel(), v.arrowHeight, this, this);
    m_more = new StripArrow(QStringLiteral("chevron.right"), moreLabel(), v.arrowHeight, this, this);
    m_earlier->setObjectName(QStringLiteral("toolStrip.earlier"));
    m_more->setObjectName(QStringLiteral("toolStrip.more"));
    connect(m_earlier, &QAbstractButton::clicked, this, [this] { scrollBy(-kArrowStep, true); });
    connect(m_more, &QAbstractButton::clicked, this, [this] { scrollBy(kArrowStep, true); });

    m_scroll = new QVariantAnimation(this);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);
    // Every frame passes through setOffset(), so it is clamped to the range that holds at that
    // moment.
    connect(m_scroll, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOffset(v.toDouble()); });

    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(200);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_arrowOpacity = v.toDouble();
        m_earlier->update();
        m_more->update();
    });

    setAttribute(Qt::WA_Hover);
    // Uses the viewport, the row, both arrows and the scroll animation, so it comes after all of
    // them are made.
    relayout();
}

ToolStrip::~ToolStrip()
{
    // Destroying a shown strip does not reach its own hideEvent(), so the filter is taken off here
    // as well.
    removeMonitor();
}

QString ToolStrip::earlierLabel() const
{
    return m_dock ? QStringLiteral("Earlier widgets") : QStringLiteral("Earlier ") + m_things;
}

QString ToolStrip::moreLabel() const
{
    return m_dock ? QStringLiteral("More widgets") : QStringLiteral("More ") + m_things;
}

void ToolStrip::addItem(QWidget* item, const QString& id)
{
    // Tab goes from the earlier arrow through the items to the more arrow.
    QWidget* before = m_items.isEmpty() || !m_items.last().first ? static_cast<QWidget*>(m_earlier)
                                                                 : m_items.last().first.data();
    m_rowLayout->addWidget(item, 0, Qt::AlignVCenter);
    m_items.append({item, id});
    // Adding C after A and B gives earlier, A, B, C, more: the second call moves the more arrow
    // behind the newest item.
    if (!m_dock) {
        QWidget::setTabOrder(before, item);
        QWidget::setTabOrder(item, m_more);
    }
    // Sizes the row now instead of on a later turn of the event loop, because relayout() reads its
    // width.
    m_rowLayout->activate();
    relayout();
}

void ToolStrip::clearItems()
{
    // The strip deletes the widgets themselves, so pointers taken from item() or items() no longer
    // hold afterwards. An entry whose widget is already gone is null, and deleting that does
    // nothing. m_keepInView stays as it was.
    for (auto& [w, id] : m_items)
        delete w.data();
    m_items.clear();
    m_rowLayout->activate();
    relayout();
}

QWidget* ToolStrip::item(const QString& id) const
{
    // Items added without an id are not found by an empty one. If two share an id, the first added
    // is returned.
    if (id.isEmpty())
        return nullptr;
    for (const auto& [w, itemId] : m_items)
        if (itemId == id && w)
            return w;
    return nullptr;
}

QList<QWidget*> ToolStrip::items() const
{
    QList<QWidget*> out;
    for (const auto& [w, id] : m_items)
        if (w)
            out.append(w);
    return out;
}

double ToolStrip::contentWidth() const
{
    return m_row->width();
}

void ToolStrip::setKeepInView(const QString& id)
{
    if (id == m_keepInView)
        return;
    m_keepInView = id;
    // A hidden strip only remembers the id; showEvent() scrolls to it later, without animation.
    if (isVisible())
        scheduleKeepInView(true);
}

void ToolStrip::scheduleKeepInView(bool animated)
{
    if (m_keepInView.isEmpty())
        return;
    // Taken now, scrolled to after the layout this turn has caused.
    const QString id = m_keepInView;
    // The strip is the timer's context, so the call is dropped if the strip is destroyed first.
    QTimer::singleShot(0, this, [this, id, animated] { bringIntoView(id, animated); });
}

void ToolStrip::bringIntoView(bool animated)
{
    bringIntoView(m_keepInView, animated);
}

void ToolStrip::bringIntoView(const QString& id, bool animated)
{
    m_rowLayout->activate();
    if (QWidget* target = item(id))
        bringIntoView(target, animated);
}

void ToolStrip::bringIntoView(QWidget* target, bool animated)
{
    m_rowLayout->activate();
    // An item's descendant counts by the item's own place in the row.
    while (target && target->parentWidget() != m_row)
        target = target->parentWidget();
    // The climb ran out of parents: the widget is not inside the row.
    if (!target)
        return;
    const double left = target->x();
    const double right = left + target->width();
    const double visible = m_viewport->width();
    // Moves no further than needed. With 200 visible from offset 50, an item from 240 to 280 gives
    // 80, one starting at 20 gives 20, and one already in full view leaves the offset alone.
    double to = m_offset;
    if (left < m_offset)
        to = left;
    else if (right > m_offset + visible)
        to = right - visible;
    to = std::clamp(to, 0.0, m_farthest);
    // A running scroll is not left alone even when the item is in view now, since it could carry
    // the item out again.
    if (to == m_offset && m_scroll->state() != QAbstractAnimation::Running)
        return;
    if (animated)
        animateTo(to, 250);
    else {
        m_scroll->stop();
        setOffset(to);
    }
}

void ToolStrip::scrollBy(double distance, bool animated)
{
    // From where the content is now (or is heading to).
    double base = m_offset;
    // Quick presses add up: with a step of 100 from 0, a second press halfway through heads for
    // 200, not 150.
    if (m_scroll->state() == QAbstractAnimation::Running)
        base = m_scroll->endValue().toDouble();
    double target = base + distance;
    if (target <= 0)
        target = 0;
    target = std::min(m_farthest, target);
    if (animated)
        animateTo(target, 200);
    else {
        m_scroll->stop();
        setOffset(target);
    }
}

void ToolStrip::animateTo(double target, int durationMs)
{
    // start() does nothing on an animation that is already running, so a new target needs the stop
    // first.
    m_scroll->stop();
    m_scroll->setDuration(durationMs);
    m_scroll->setStartValue(m_offset);
    m_scroll->setEndValue(target);
    m_scroll->start();
}

void ToolStrip::setOffset(double offset)
{
    offset = std::clamp(offset, 0.0, m_farthest);
    // Compared after clamping, so pushing on against either end emits no signal.
    const bool changed = offset != m_offset;
    m_offset = offset;
    // The row sits on whole pixels while m_offset keeps its fraction, so small wheel movements add
    // up instead of being rounded away. It is moved even when the offset is unchanged, because
    // relayout() relies on this to centre it vertically.
    m_row->move(-int(std::lround(offset)), (m_viewport->height() - m_row->height()) / 2);
    updateArrows();
    if (changed)
        Q_EMIT offsetChanged(offset);
}

void ToolStrip::relayout()
{
    m_viewport->setGeometry(rect());
    // A row of 500 in a viewport of 300 can scroll by 200. A row that fits gives 0, which pins it
    // to the left edge.
    m_farthest = std::max(0.0, double(m_row->width() - m_viewport->width()));
    if (m_scroll->state() == QAbstractAnimation::Running && m_scroll->endValue().toDouble() > m_farthest)
        m_scroll->stop();
    // Pulls the offset back into the new range: at 180 with only 120 left to scroll, the row moves
    // to 120.
    setOffset(m_offset);
    const int h = height();
    m_earlier->move(0, (h - m_earlier->height()) / 2);
    m_more->move(width() - m_more->width(), (h - m_more->height()) / 2);
    // The arrows overlap the ends of the viewport and must stay in front of it to be seen and
    // clicked.
    m_earlier->raise();
    m_more->raise();
}

void ToolStrip::updateArrows()
{
    // One unit of slack at each end keeps a leftover fraction from showing an arrow with nothing
    // worth scrolling to.
    m_earlier->setVisible(m_offset > 1);
    m_more->setVisible(m_offset < m_farthest - 1);
}

void ToolStrip::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_fade->stop();
    // Starts from the present opacity, so a pointer that leaves during the fade in causes no jump.
    m_fade->setStartValue(m_arrowOpacity);
    m_fade->setEndValue(hovering ? 1.0 : 0.0);
    m_fade->start();
}

bool ToolStrip::eventFilter(QObject* watched, QEvent* event)
{
    // Serves both as the row's own filter and as the application's; the row's events end at this
    // branch.
    if (watched == m_row) {
        if (event->type() == QEvent::Resize)
            relayout();
        return false;
    }
    if (event->type() == QEvent::Wheel && m_monitoring) {
        if (auto* w = qobject_cast<QWidget*>(watched))
            return handleWheel(static_cast<QWheelEvent*>(event), w);
    }
    // An item that takes the keyboard is scrolled into view, so Tab and the
    // dock's arrow keys never land on something hidden past an edge.
    if (event->type() == QEvent::FocusIn && m_monitoring) {
        auto* w = qobject_cast<QWidget*>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // OtherFocusReason is what a plain setFocus() carries, so focus moved by code counts too.
        // A mouse click does not: scrolling then would slide the item from under the pointer.
        const bool byKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                                || reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason;
        if (byKeyboard && w && m_row->isAncestorOf(w))
            bringIntoView(w, true);
    }
    return false;
}

// Turns a vertical wheel movement over the strip into sideways scrolling. Returning true consumes
// the event before the receiver sees it; returning false lets it take its usual course.
bool ToolStrip::handleWheel(QWheelEvent* event, const QWidget* receiver)
{
    if (!receiver || receiver->window() != window() || m_farthest <= 0)
        return false;
    const bool precise = !event->pixelDelta().isNull();
    // Devices that report pixels are followed exactly. Otherwise a notch is 120 units, so one
    // notch down gives -1 and scrolls the row 10 forward.
    const QPointF delta = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
    // Mostly sideways movements, ties included, are left to wheelEvent().
    if (std::abs(delta.y()) <= std::abs(delta.x()))
        return false;
    // Measured on screen: the strip's own rectangle, grown 3 points above and below.
    const QRect frame = QRect(mapToGlobal(QPoint(0, 0)), size()).adjusted(0, -3, 0, 3);
    const QPointF at = event->globalPosition();
    // The receiver can be any widget in the window, so the pointer's position decides whether the
    // strip is meant.
    if (!QRectF(frame).contains(at))
        return false;
    scrollBy(-delta.y() * (precise ? 1 : 10), false);
    return true;
}

void ToolStrip::wheelEvent(QWheelEvent* event)
{
    // Sideways gestures scroll the strip like any horizontal scroll view.
    const bool precise = !event->pixelDelta().isNull();
    const QPointF delta = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
    if (std::abs(delta.x()) >= std::abs(delta.y()) && delta.x() != 0 && m_farthest > 0) {
        scrollBy(-delta.x() * (precise ? 1 : 10), false);
        event->accept();
        return;
    }
    // Leaves vertical movement, or any movement when everything fits, to the parent.
    event->ignore();
}

void ToolStrip::resizeEvent(QResizeEvent*)
{
    relayout();
}

void ToolStrip::showEvent(QShowEvent*)
{
    installMonitor();
    // Brings the range up to date before the scroll to the kept item, which runs on a later turn
    // and without animation.
    relayout();
    scheduleKeepInView(false);
}

void ToolStrip::hideEvent(QHideEvent*)
{
    // The filter sees every event in the application, so it stays installed only while the strip
    // is shown.
    removeMonitor();
}

void ToolStrip::enterEvent(QEnterEvent*)
{
    setHovering(true);
}

void ToolStrip::leaveEvent(QEvent*)
{
    setHovering(false);
}

void ToolStrip::installMonitor()
{
    // The flag keeps installing and removing in pairs, however often either is called. qApp is
    // null when no application object exists.
    if (m_monitoring || !qApp)
        return;
    qApp->installEventFilter(this);
    m_monitoring = true;
}

void ToolStrip::removeMonitor()
{
    if (!m_monitoring)
        return;
    if (qApp)
        qApp->removeEventFilter(this);
    m_monitoring = false;
}
