/*
 * Builds and lays out the floating card of controls and actions for the selected item. Changes in
 * the store or view model lead to rebuild, which fetches fresh control lists and replaces the
 * widgets only when their look differs. A click finds its entry by index in the current lists and
 * runs it on the model. layOut then measures the widgets, chooses one row or two and tells the
 * model the card's size. The handle only reports its drag to the model; the canvas area moves the
 * bar from the offset kept there.
 */
#include "canvas/view/CanvasElementBar.h"

#include "canvas/CanvasStore.h"
#include "canvas/CanvasStyle.h"
#include "canvas/view/CanvasPickers.h"
#include "canvas/view/CanvasViewModel.h"
#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "panel/ToolButton.h"
#include "panel/ToolMenuStyle.h"
#include "platform/Icons.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

using Control = CanvasInspector::Control;

constexpr int kLeading = 3;
constexpr int kTrailing = 5;
constexpr int kTopBottom = 3;
constexpr int kGroupSpacing = 2;
constexpr int kItemSpacing = 1;
constexpr QSize kHandleSize {12, 18};
// A drag of the handle starts after this many points.
constexpr double kHandleSlop = 10;

// The circular colour sample of a colour button: the palette colour (or a
// slashed empty circle for none) in a 20 by 18 frame that all takes clicks.
class ChipButton : public QAbstractButton
{
public:
    ChipButton(std::optional<qint64> index, const QString& label, QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , m_index(index)
    {
        setToolTip(label);
        setAccessibleName(label);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::ArrowCursor);
    }
    QSize sizeHint() const override { return ToolIcon::kSize; }

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centres the 12 point circle: in a 20 by 18 frame it starts at (4, 3).
        const QRectF circle(QPointF(width() - 12, height() - 12) / 2, QSizeF(12, 12));
        if (m_index)
            p.setBrush(paletteColor(*m_index));
        else
            p.setBrush(Qt::NoBrush);
        p.setPen(Qt::NoPen);
        p.drawEllipse(circle);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(PanelPalette::withOpacity(PanelPalette::primary(palette()), 0.3), 1));
        // Inset by half the pen's width, so the outline stays within the filled circle instead of
        // straddling its edge.
        p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        // No index means no colour. The slash is an upright strip around the origin, turned by 45
        // degrees; save and restore keep that turn away from the focus ring below.
        if (!m_index) {
            p.save();
            p.translate(circle.center());
            p.rotate(45);
            p.fillRect(QRectF(-0.6, -6.5, 1.2, 13), QColor::fromRgbF(1, 0, 0, 0.8f));
            p.restore();
        }
        if (hasFocus()) {
            p.setPen(QPen(PanelPalette::accent(palette()), 1.5));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        }
    }

private:
    std::optional<qint64> m_index;
};

// The grip that moves the bar: three upright lines; a drag from it (once it
// has gone 10 points) moves the bar inside the room the canvas area gives.
class BarHandle : public QWidget
{
public:
    BarHandle(CanvasViewModel& model, QWidget* parent)
        : QWidget(parent)
        , m_model(model)
    {
        setObjectName(QStringLiteral("canvas.elementBar.handle"));
        setToolTip(QStringLiteral("Drag to move this bar"));
        setAccessibleName(QStringLiteral("Move the bar"));
        setCursor(Qt::OpenHandCursor);
        setFixedSize(kHandleSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Turning about the centre makes the icon's level lines upright, and its 18 by 12 frame
        // then fills the 12 by 18 handle.
        p.translate(QRectF(rect()).center());
        p.rotate(90);
        Icons::paint(p, QRectF(-9, -6, 18, 12), QStringLiteral("line.3.horizontal"), 9,
                     PanelPalette::secondary(palette()));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // Kept in global coordinates, because the handle moves with the bar during the drag and
        // local positions would shift under the pointer.
        m_from = event->globalPosition();
        m_dragging = false;
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_from)
            return;
        const QPointF by = event->globalPosition() - *m_from;
        // A move of (6, 8) is exactly 10 and starts the drag; (6, 7) is about 9.2 and does not.
        // Once started, the drag goes on even if the pointer comes back within that distance.
        if (!m_dragging && std::hypot(by.x(), by.y()) < kHandleSlop)
            return;
        m_dragging = true;
        m_model.setBarDrag(QSizeF(by.x(), by.y()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !m_from)
            return;
        const QPointF by = event->globalPosition() - *m_from;
        // The press is cleared before the model is told, so a hide caused by that call finds no
        // drag left to end. A press that never became a drag leaves the bar alone.
        m_from.reset();
        if (std::exchange(m_dragging, false))
            m_model.endBarDrag(QSizeF(by.x(), by.y()));
    }
    void hideEvent(QHideEvent* event) override
    {
        // A drag whose release will not come settles where it was.
        if (m_from && m_dragging)
            m_model.endBarDrag(m_model.barDrag());
        m_from.reset();
        m_dragging = false;
        QWidget::hideEvent(event);
    }

private:
    CanvasViewModel& m_model;
    std::optional<QPointF> m_from;
    bool m_dragging = false;
};

// The width placeRow will use, with gaps only between widgets: three of 20 take 62. An empty list
// gives 0, as the gap count is held at 0 or above.
int rowWidth(const QList<QWidget*>& widgets)
{
    int w = 0;
    for (QWidget* widget : widgets)
        w += widget->sizeHint().width();
    return w + std::max<int>(0, int(widgets.size()) - 1) * kItemSpacing;
}

// Centres each widget in the row's height. It must step by the same size hints and spacing as
// rowWidth, or the card would not fit its contents.
void placeRow(const QList<QWidget*>& widgets, int x, int top, int height)
{
    for (QWidget* widget : widgets) {
        const QSize size = widget->sizeHint();
        widget->setGeometry(x, top + (height - size.height()) / 2, size.width(), size.height());
        x += size.width() + kItemSpacing;
    }
}

// Compares pair by pair, so a changed order counts as a different look just as a changed length
// does.
bool sameLook(const QList<Control>& a, const QList<Control>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!a[i].looksLike(b[i]))
            return false;
    }
    return true;
}

} // namespace

CanvasElementBar::CanvasElementBar(CanvasViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_handle(new BarHandle(model, this))
{
    setObjectName(QStringLiteral("canvas.elementBar"));
    // Leaves the margin around the painted card see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    CanvasStore& store = model.store();
    connect(&store, &CanvasStore::docsChanged, this, &CanvasElementBar::rebuild);
    connect(&store, &CanvasStore::currentIDChanged, this, &CanvasElementBar::rebuild);
    for (auto signal : {&CanvasViewModel::selectionChanged, &CanvasViewModel::editingChanged,
                        &CanvasViewModel::pickersChanged, &CanvasViewModel::drawingChanged})
        connect(&model, signal, this, &CanvasElementBar::rebuild);
    rebuild();
}

void CanvasElementBar::setOfferedWidth(int width)
{
    // The canvas area offers a width each time it places the shown bar, so an unchanged one must
    // not lay everything out again.
    if (width == m_offered)
        return;
    m_offered = width;
    layOut();
}

QWidget* CanvasElementBar::control(const QString& label) const
{
    // An exact match anywhere beats an earlier prefix match, so the first prefix is only
    // remembered while the search goes on. Controls are searched before actions; null means
    // neither matched.
    QWidget* prefixed = nullptr;
    for (QWidget* widget : m_controlWidgets + m_actionWidgets) {
        if (widget->accessibleName() == label)
            return widget;
        if (!prefixed && widget->accessibleName().startsWith(label))
            prefixed = widget;
    }
    return prefixed;
}

void CanvasElementBar::rebuild()
{
    // Without a selected item the last lists and widgets stay as they are; hiding the bar is the
    // canvas area's part.
    const std::optional<CanvasItem> item = m_model.selectedItem();
    if (!item)
        return;
    const QList<Control> controls = CanvasInspector::controls(
        *item, m_model.editingText() == item->id, m_model.pickingSticker() == CanvasViewModel::StickerUse::change);
    const QList<Control> actions = CanvasInspector::actions(item);
    // Must be compared before the members are overwritten below, or every rebuild would look
    // unchanged.
    const bool same = sameLook(controls, m_controls) && sameLook(actions, m_actions);
    // The actions run from these lists, so they act on the item as it is now.
    m_controls = controls;
    m_actions = actions;
    if (!same)
        makeWidgets();
}

QWidget* CanvasElementBar::makeWidget(int index, bool action)
{
    const Control& c = action ? m_actions[index] : m_controls[index];
    // Captures the position, not the control, so widgets that were kept run the newest lists. The
    // range check covers a list that has become shorter than the one the widget was made from.
    auto run = [this, index, action](int entry) {
        const QList<Control>& list = action ? m_actions : m_controls;
        if (index < list.size() && list[index].run)
            list[index].run(m_model, entry);
    };
    QWidget* widget = nullptr;
    switch (c.type) {
    case Control::Type::colour: {
        auto* chip = new ChipButton(c.chip, c.label, this);
        // Colour chips and buttons have a single action and pass entry 0; only menus pass the
        // index of the chosen entry.
        connect(chip, &QAbstractButton::clicked, this, [run] { run(0); });
        widget = chip;
        break;
    }
    case Control::Type::menu: {
        auto* menu = new ToolMenu(c.symbol, c.faceText, c.label, this);
        for (int i = 0; i < c.entries.size(); ++i) {
            // QMenu reads an ampersand as a shortcut mark, so names are escaped first.
            QAction* entry = menu->menu()->addAction(Kit::escapeMnemonic(c.entries[i].name));
            entry->setCheckable(true);
            entry->setChecked(c.entries[i].checked);
            connect(entry, &QAction::triggered, this, [run, i] { run(i); });
        }
        menu->setEnabled(c.enabled);
        widget = menu;
        break;
    }
    case Control::Type::button: {
        auto* button = new ToolButton(c.symbol, c.faceText, c.label, c.on, this);
        button->setEnabled(c.enabled);
        connect(button, &QAbstractButton::clicked, this, [run] { run(0); });
        widget = button;
        break;
    }
    }
    // Only the part before the first comma is used, so the name holds while the value changes:
    // "Alignment, Left" gives "canvas.elementBar.Alignment".
    widget->setObjectName(QStringLiteral("canvas.elementBar.") + c.label.section(QLatin1Char(','), 0, 0));
    // A child added to a parent that is already visible stays hidden until it is shown.
    widget->show();
    return widget;
}

void CanvasElementBar::makeWidgets()
{
    // Widgets that hold the focus or run the click that brought us here go
    // later, not at once.
    for (QWidget* widget : m_controlWidgets + m_actionWidgets) {
        // Hidden at once, because deleteLater leaves the widget in place until the event loop
        // runs.
        widget->hide();
        widget->deleteLater();
    }
    // Emptied before the new widgets are made, so neither layOut nor control meets one that is
    // waiting to be deleted.
    m_controlWidgets.clear();
    m_actionWidgets.clear();
    // The index must be the control's place in its list, since the click handler looks it up
    // there.
    for (int i = 0; i < m_controls.size(); ++i)
        m_controlWidgets.append(makeWidget(i, false));
    for (int i = 0; i < m_actions.size(); ++i)
        m_actionWidgets.append(makeWidget(i, true));
    layOut();
}

void CanvasElementBar::layOut()
{
    const int controls = rowWidth(m_controlWidgets);
    const int actions = rowWidth(m_actionWidgets);
    const int rowHeight = ToolIcon::kSize.height();
    // The group gap belongs to the controls, so a bar with actions alone has no double gap after
    // the handle.
    const int between = m_controlWidgets.isEmpty() ? 0 : controls + kGroupSpacing;
    const QSize oneRow(kLeading + kHandleSize.width() + kGroupSpacing + between + actions + kTrailing,
                       kTopBottom + rowHeight + kTopBottom);
    // Controls of 200 and actions of 104 need 22 + 202 + 104 = 328 in one row. With 320 offered
    // they go in two, and the card is 22 + 200 = 222 wide. Without controls there is nothing to
    // split, so the bar keeps one row even when it is too wide.
    m_twoRows = oneRow.width() > m_offered && !m_controlWidgets.isEmpty();
    const int s = kShadow;
    // Both rows start here, just right of the handle: 5 + 3 + 12 + 2 = 22 from the widget's edge.
    const int column = s + kLeading + kHandleSize.width() + kGroupSpacing;
    if (!m_twoRows) {
        m_card = oneRow;
        m_handle->move(s + kLeading, s + kTopBottom + (rowHeight - kHandleSize.height()) / 2);
        placeRow(m_controlWidgets, column, s + kTopBottom, rowHeight);
        placeRow(m_actionWidgets, column + between, s + kTopBottom, rowHeight);
    } else {
        m_card = QSize(kLeading + kHandleSize.width() + kGroupSpacing + std::max(controls, actions) + kTrailing,
                       kTopBottom + rowHeight + kGroupSpacing + rowHeight + kTopBottom);
        // With two rows the handle sits level with the first instead of in the middle of the card.
        m_handle->move(s + kLeading, s + kTopBottom);
        placeRow(m_controlWidgets, column, s + kTopBottom, rowHeight);
        placeRow(m_actionWidgets, column, s + kTopBottom + rowHeight + kGroupSpacing, rowHeight);
    }
    updateGeometry();
    update();
    // Told last, so whatever responds to the new size finds the card and its widgets already in
    // place.
    m_model.setBarSize(QSizeF(m_card));
}

QSize CanvasElementBar::sizeHint() const
{
    return m_card + QSize(2 * kShadow, 2 * kShadow);
}

void CanvasElementBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The half point inset puts the card's edge on pixel centres. The shadow falls in the margin
    // that sizeHint adds on each side.
    CanvasPickers::paintCard(p, QRectF(QPointF(kShadow, kShadow), QSizeF(m_card)).adjusted(0.5, 0.5, -0.5, -0.5),
                             palette());
}
