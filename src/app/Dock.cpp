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
#include <QPainter>
#include <QPainterPath>

#include <cmath>

DockItem::DockItem(Tool tool, QWidget* parent)
    : QAbstractButton(parent)
    , m_tool(tool)
{
    Kit::setAccessibleTraits(this, {.selectable = true});
    setObjectName(QStringLiteral("dock.") + rawValue(tool));
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(32);
    setToolTip(toolLabel(tool));
    setAccessibleName(toolLabel(tool));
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
        m_items.append(item);
        m_strip->addItem(item, rawValue(tool));
    }
    m_strip->installEventFilter(this);
    connect(m_model.prefs, &Prefs::toolChanged, this, &Dock::showCurrent);
    layoutItems();
    showCurrent();
}

DockItem* Dock::item(Tool tool) const
{
    return m_items.value(int(tool));
}

double Dock::itemWidthFor(double stripWidth)
{
    return std::max(stripWidth * 0.125, 30.5);
}

double Dock::itemWidth() const
{
    return itemWidthFor(m_width);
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
}

void Dock::layoutItems()
{
    // Items share fractional widths; each takes the whole points between its
    // rounded edges, so together they span exactly the rounded total.
    const double w = itemWidth();
    for (int i = 0; i < m_items.size(); ++i) {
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
    return false;
}
