#include "app/PanelView.h"

#include "app/Dock.h"
#include "app/Grip.h"
#include "app/SaveAlerts.h"
#include "core/PanelController.h"
#include "core/Prefs.h"
#include "panel/Frost.h"
#include "panel/PanelPalette.h"
#include "panel/RoundedBox.h"
#include "panel/ToolPlaceholder.h"
#include "panel/TypedText.h"
#include "platform/Appearance.h"
#include "platform/Fonts.h"
#include "root/AppModel.h"

#include <QEvent>
#include <QPainter>
#include <QTransform>
#include <QVBoxLayout>

namespace {

// The dock area: a divider over the dock, on a full-strength frost that
// washes with the tone's accent.
class DockArea : public QWidget
{
public:
    DockArea(AppModel& model, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("panel.dockArea"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 1, 0, 0); // the divider's line
        layout->setSpacing(0);
        dock = new Dock(model, this);
        layout->addWidget(dock);
    }
    Dock* dock;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        Frost::paint(p, QRectF(rect()), 1, palette());
        const QColor separator = PanelPalette::isDark(palette()) ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 26);
        p.fillRect(QRectF(0, 0, width(), 1), PanelPalette::withOpacity(separator, 0.6));
    }
};

// The hairline along the outline, drawn over everything but the grip.
class PanelBorder : public QWidget
{
public:
    explicit PanelBorder(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    bool roundTop = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const bool dark = PanelPalette::isDark(palette());
        // The line lies just inside the outline.
        const double r = PanelView::kCornerRadius;
        const RoundedBox::Radii radii = roundTop ? RoundedBox::Radii {r, r, 0, 0} : RoundedBox::Radii {0, 0, r, r};
        RoundedBox::line(p, QRectF(rect()), radii, QColor::fromRgbF(1, 1, 1, dark ? 0.16f : 0.6f));
    }
};

} // namespace

PanelView::PanelView(AppModel& model, ToolViewFactory factory, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_factory(std::move(factory))
{
    setObjectName(QStringLiteral("panel.root"));
    Fonts::registerRounded();

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("panel.content"));
    // A click on empty space takes the focus, so fields lose it as users expect.
    m_content->setFocusPolicy(Qt::ClickFocus);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_toolArea = new QWidget(m_content);
    m_toolArea->setObjectName(QStringLiteral("panel.toolArea"));
    auto* toolLayout = new QVBoxLayout(m_toolArea);
    toolLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_toolArea, 1);
    auto* dockArea = new DockArea(model, m_content);
    m_dock = static_cast<DockArea*>(dockArea)->dock;
    column->addWidget(dockArea, 0);

    m_border = new PanelBorder(this);
    m_grip = new Grip(model, this);
    m_saveAlerts = new SaveAlerts(*model.saves, *this);
    // Above the content, not inside it: a click on the banner's cross must
    // not hand the keyboard to the content's click focus.
    m_saveAlerts->bannerWidget()->installEventFilter(this);

    connect(m_model.prefs, &Prefs::toolChanged, this, &PanelView::showTool);
    connect(m_model.prefs, &Prefs::toneChanged, this, &PanelView::applyColors);
    connect(m_model.prefs, &Prefs::darkModeChanged, this, &PanelView::darkModeChanged);
    connect(&Appearance::instance(), &Appearance::changed, this, &PanelView::applyColors);

    applyColors();
    showTool();
}

QPainterPath PanelView::shape(const QSizeF& size, bool opensUpward)
{
    if (opensUpward) {
        // The same outline upside down.
        return QTransform(1, 0, 0, -1, 0, size.height()).map(shape(size, false));
    }
    // Square top corners; the bottom ones rounded. A circular arc stands in
    // for the smooth continuous corner.
    const double r = std::min({kCornerRadius, size.width() / 2, size.height() / 2});
    const double w = size.width(), h = size.height();
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(w, 0);
    path.lineTo(w, h - r);
    path.arcTo(QRectF(w - 2 * r, h - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(r, h);
    path.arcTo(QRectF(0, h - 2 * r, 2 * r, 2 * r), 270, -90);
    path.closeSubpath();
    return path;
}

void PanelView::showTool()
{
    // The previous view may be the sender of the change: let it finish first.
    if (m_toolView) {
        // What was typed there and not yet entered is kept, not dropped with the view.
        TypedText::settle(m_toolView);
        m_toolView->hide();
        m_toolView->deleteLater();
    }
    const Tool tool = m_model.prefs->tool();
    QWidget* view = m_factory ? m_factory(tool, m_model, m_toolArea) : nullptr;
    if (!view)
        view = new ToolPlaceholder(tool, m_toolArea);
    m_toolView = view;
    m_toolArea->layout()->addWidget(view);
    view->show();
}

void PanelView::darkModeChanged()
{
    if (PanelController* panel = m_model.panel)
        panel->applyAppearance();
    applyColors();
}

void PanelView::applyColors()
{
    m_scheme = schemeToDraw();
    const Tone tone = m_model.prefs->tone();
    // The panel itself: the appearance with the standard pink; its content: the tone.
    setPalette(PanelPalette::forScheme(m_scheme, PanelPalette::standardPink(m_scheme), Qt::white));
    m_content->setPalette(PanelPalette::forScheme(m_scheme, accent(tone, m_scheme), onAccent(tone, m_scheme)));
    m_content->setFont(Fonts::rounded(11));
    update();
}

ColorScheme PanelView::schemeToDraw() const
{
    // Inside the panel window the view is drawn in the window's appearance
    // (which the snapshot run sets outright); on its own it follows the
    // preference, else the desktop.
    const QVariant windowScheme = window() != this ? window()->property("colorScheme") : QVariant();
    if (windowScheme.isValid())
        return windowScheme.toString() == QLatin1String("dark") ? ColorScheme::dark : ColorScheme::light;
    const bool dark = m_model.prefs->darkMode().value_or(Appearance::instance().systemDark());
    return dark ? ColorScheme::dark : ColorScheme::light;
}

void PanelView::changeEvent(QEvent* event)
{
    // The window tells its content when its appearance changed.
    if (event->type() == QEvent::ThemeChange)
        applyColors();
    QWidget::changeEvent(event);
}

void PanelView::paintEvent(QPaintEvent*)
{
    // An opaque base stands for what lies behind the window, under the
    // panel-wide frost at half strength; both are uniform, so they are laid
    // together once and filled in one opaque pass.
    QImage dot(1, 1, QImage::Format_ARGB32_Premultiplied);
    dot.fill(PanelPalette::isDark(palette()) ? QColor(0x1C, 0x1C, 0x1F) : QColor(0xD9, 0xD9, 0xDE));
    {
        QPainter layer(&dot);
        Frost::paint(layer, QRectF(0, 0, 1, 1), 0.5, palette());
    }
    QPainter p(this);
    p.fillRect(rect(), dot.pixelColor(0, 0));
}

void PanelView::setGripOnLeft(bool onLeft)
{
    if (onLeft == m_gripOnLeft)
        return;
    m_gripOnLeft = onLeft;
    m_grip->setOnLeft(onLeft);
    m_dock->setGripOnLeft(onLeft);
    placeGrip();
}

void PanelView::setOpensUpward(bool upward)
{
    if (upward == m_upward)
        return;
    m_upward = upward;
    static_cast<PanelBorder*>(m_border)->roundTop = upward;
    m_border->update();
    cutToShape();
}

void PanelView::cutToShape()
{
    // Content and background are cut to the outline. As a window of its own
    // the view leaves that to its window (the panel window cuts itself).
    if (!isWindow())
        setMask(QRegion(shape(QSizeF(size()), m_upward).toFillPolygon().toPolygon()));
}

void PanelView::placeGrip()
{
    m_grip->move(m_gripOnLeft ? 0 : width() - m_grip->width(), height() - m_grip->height());
}

bool PanelView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_saveAlerts->bannerWidget()
        && (event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::LayoutRequest))
        placeContent();
    return QWidget::eventFilter(watched, event);
}

void PanelView::placeContent()
{
    // The tool moves down while a banner shows, rather than being covered.
    QWidget* banner = m_saveAlerts->bannerWidget();
    int top = 0;
    if (!banner->isHidden()) {
        const int wrapped = banner->heightForWidth(width());
        top = std::min(height(), wrapped >= 0 ? wrapped : banner->sizeHint().height());
    }
    banner->setGeometry(0, 0, width(), top);
    m_content->setGeometry(0, top, width(), height() - top);
}

void PanelView::resizeEvent(QResizeEvent*)
{
    placeContent();
    m_border->setGeometry(rect());
    placeGrip();
    m_border->raise();
    m_grip->raise();
    cutToShape();
}
