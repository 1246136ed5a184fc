/*
 * Keeps the drawing surface, its scroll position and the overlays in step with the view model.
 * Wheel events are caught on the scroll area's viewport and become either a pan, which moves the
 * hidden scroll bars, or a zoom, which goes to the model and returns through zoomChanged. Scroll
 * bar movement is passed on to the surface as its visible rectangle. The pill, the messages and
 * the element bar are children of this widget rather than of the scrolled content, so they are
 * placed by hand and stay put while the drawing moves.
 */
#include "canvas/view/CanvasArea.h"

#include "canvas/CanvasStore.h"
#include "canvas/view/CanvasElementBar.h"

#include "canvas/view/CanvasSurface.h"
#include "canvas/view/CanvasViewModel.h"
#include "canvas/view/ZoomPill.h"
#include "panel/PanelPalette.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {

// A mouse wheel notch (120 units) pans 48 points, or zooms by a tenth.
constexpr double kNotchPan = 48;
constexpr double kNotchZoom = 0.1;
constexpr int kPillRaise = 34;

} // namespace

CanvasArea::CanvasArea(CanvasViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("canvas.area"));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("canvas.scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // Viewport and window colour are both made see-through, so what lies behind this widget shows
    // wherever the surface doesn't cover it.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QString());
    QPalette clear = m_scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    m_scroll->setPalette(clear);
    // The viewport gets wheel events first; filtering them there keeps QScrollArea from scrolling
    // by its own rules.
    m_scroll->viewport()->installEventFilter(this);
    // Made without a parent because setWidget takes ownership.
    m_surface = new CanvasSurface(model);
    m_scroll->setWidget(m_surface);
    m_pill = new ZoomPill(model, this);
    m_undrawable = new QLabel(CanvasViewModel::kUndrawableMessage, this);
    m_undrawable->setObjectName(QStringLiteral("canvas.undrawable"));
    m_undrawable->setTextFormat(Qt::PlainText);
    m_undrawable->setWordWrap(true);
    m_undrawable->setAlignment(Qt::AlignCenter);
    m_undrawable->setContentsMargins(16, 16, 16, 16);
    m_undrawable->hide();
    m_exporting = new QLabel(this);
    m_exporting->setObjectName(QStringLiteral("canvas.exporting"));
    m_exporting->setTextFormat(Qt::PlainText);
    m_exporting->setContentsMargins(8, 3, 8, 3);
    m_exporting->setAutoFillBackground(true);
    m_exporting->hide();
    tintMessage();
    connect(&model, &CanvasViewModel::exportChanged, this, &CanvasArea::showExport);

    connect(m_surface, &CanvasSurface::panRequested, this, &CanvasArea::panBy);
    for (QScrollBar* bar : {m_scroll->horizontalScrollBar(), m_scroll->verticalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, &CanvasArea::reportVisible);
    connect(&model, &CanvasViewModel::zoomChanged, this, &CanvasArea::zoomChanged);
    for (auto signal : {&CanvasViewModel::selectionChanged, &CanvasViewModel::drawingChanged,
                        &CanvasViewModel::pillChanged, &CanvasViewModel::barChanged})
        connect(&model, signal, this, &CanvasArea::placeOverlays);
    // The selected item may leave the canvas without a change of selection.
    connect(&model.store(), &CanvasStore::docsChanged, this, &CanvasArea::placeOverlays);
    connect(&model.store(), &CanvasStore::docsChanged, this, &CanvasArea::showDrawable);
    connect(&model.store(), &CanvasStore::currentIDChanged, this, &CanvasArea::showDrawable);
    // m_scale is the scale the surface was last laid out at. It needs a value before the first
    // zoomChanged, which divides by it.
    m_scale = model.scale();
    showDrawable();
}

void CanvasArea::showDrawable()
{
    // A size no drawing can have (none, or beyond what fits in memory) is
    // said plainly where the canvas would be.
    // So is a canvas still being read.
    const bool loading = m_model.loading();
    const bool drawable = m_model.drawable() && !loading;
    m_undrawable->setText(loading ? CanvasViewModel::kLoadingMessage : CanvasViewModel::kUndrawableMessage);
    m_scroll->setVisible(drawable);
    m_undrawable->setVisible(!drawable);
    if (!drawable)
        m_pill->hide();
}

void CanvasArea::showExport()
{
    const std::optional<double> done = m_model.exportProgress();
    m_exporting->setVisible(done.has_value());
    if (!done)
        return;
    // Rounded down, so 0.999 reads 99% and 100% appears only when the progress reaches 1.
    m_exporting->setText(CanvasViewModel::kExportingMessage + u' '
                         + QString::number(int(std::floor(*done * 100))) + u'%');
    m_exporting->setAccessibleName(m_exporting->text());
    // The new text may change the label's size, and the position below is worked out from its
    // height. placeOverlays calls this method too, which keeps the label in its corner after a
    // resize.
    m_exporting->adjustSize();
    m_exporting->move(4, height() - m_exporting->height() - 4);
    m_exporting->raise();
}

void CanvasArea::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        tintMessage();
}

void CanvasArea::tintMessage()
{
    // The colour is set on the label itself, so it would not follow a later palette of this
    // widget; changeEvent therefore derives it again.
    QPalette p = palette();
    p.setColor(QPalette::WindowText, PanelPalette::secondary(palette()));
    m_undrawable->setPalette(p);
}

void CanvasArea::setElementBar(CanvasElementBar* bar)
{
    if (m_bar)
        m_bar->deleteLater();
    m_bar = bar;
    // The bar must not be null. This widget becomes its owner, and since setParent hides a widget,
    // placeOverlays decides whether it shows again.
    bar->setParent(this);
    placeOverlays();
}

QPointF CanvasArea::canvasPointAt(QPointF at) const
{
    // Adding the scroll offset turns a point of this widget into one of the surface, which works
    // because the scroll area fills this widget without a frame. For example, x 100 with the bar
    // at 200 is 300 on the surface; if toDrawing left that unchanged, a scale of 2 would give
    // canvas x 150.
    const QPointF inSurface = at + QPointF(m_scroll->horizontalScrollBar()->value(), m_scroll->verticalScrollBar()->value());
    return m_surface->toDrawing(inSurface) / m_model.scale();
}

void CanvasArea::zoomAround(QPointF at, double magnification)
{
    // The canvas point is taken before the pinch, while scale and layout still match. The anchor
    // lives only during the pinch call, so later zooms fall back to the centre.
    m_anchor = std::pair {canvasPointAt(at), at};
    m_model.pinch(magnification);
    m_anchor.reset();
}

void CanvasArea::zoomChanged()
{
    // The canvas point at the anchor (the view's centre unless a pinch gave
    // the pointer) stays where it is on screen.
    const QPointF centre(width() / 2.0, height() / 2.0);
    QPointF kept;
    QPointF at = centre;
    if (m_anchor) {
        kept = m_anchor->first;
        at = m_anchor->second;
    } else {
        // The model already holds the new scale here, so the point is divided by m_scale, the
        // scale of the layout still in place.
        const QPointF inSurface = centre + QPointF(m_scroll->horizontalScrollBar()->value(), m_scroll->verticalScrollBar()->value());
        kept = m_surface->toDrawing(inSurface) / m_scale;
    }
    m_surface->relayout();
    m_scale = m_model.scale();
    // Continuing with canvas x 150 held at screen x 100: at scale 3 it lies at 450, if fromDrawing
    // adds nothing, so the bar must go to 350.
    const QPointF target = m_surface->fromDrawing(kept * m_scale) - at;
    QScrollBar* h = m_scroll->horizontalScrollBar();
    QScrollBar* v = m_scroll->verticalScrollBar();
    // setValue clamps to the current range, so the ranges must fit the new surface size first. A
    // 1500 wide surface in a 500 wide viewport scrolls from 0 to 1000; a smaller surface gets 0.
    h->setRange(0, std::max(0, m_surface->width() - m_scroll->viewport()->width()));
    v->setRange(0, std::max(0, m_surface->height() - m_scroll->viewport()->height()));
    // A target that is not finite leaves the scroll position alone. The clamp keeps the rounded
    // value within int.
    if (std::isfinite(target.x()) && std::isfinite(target.y())) {
        h->setValue(int(std::lround(std::clamp(target.x(), -1e9, 1e9))));
        v->setValue(int(std::lround(std::clamp(target.y(), -1e9, 1e9))));
    }
    // Needed even though the bars report too: valueChanged stays silent when the offset is the
    // same, yet the surface has a new size.
    reportVisible();
}

void CanvasArea::panBy(QPointF by)
{
    // At the fit size there is nothing to pan.
    if (m_model.zoom() <= 1)
        return;
    QScrollBar* h = m_scroll->horizontalScrollBar();
    QScrollBar* v = m_scroll->verticalScrollBar();
    h->setValue(h->value() + int(std::lround(by.x())));
    v->setValue(v->value() + int(std::lround(by.y())));
}

bool CanvasArea::handleWheel(QWheelEvent* event)
{
    const QPointF notches = QPointF(event->angleDelta()) / 120.0;
    if (event->modifiers() & Qt::ControlModifier) {
        // The desktop's usual zoom gesture, around the pointer.
        const double m = notches.y() != 0 ? notches.y() * kNotchZoom : notches.x() * kNotchZoom;
        // One notch up gives 0.1. Twelve notches down at once would give -1.2 and are held at
        // -0.9. The event's position is in viewport coordinates, while zoomAround expects those of
        // this widget.
        if (m != 0)
            zoomAround(m_scroll->viewport()->mapTo(this, event->position()), std::max(-0.9, m));
        return true;
    }
    // Exact pixel distances win where the device reports them; otherwise half a notch, 60 units,
    // pans 24.
    QPointF by = event->pixelDelta().isNull() ? notches * kNotchPan : QPointF(event->pixelDelta());
    // A plain mouse has one wheel: with Shift it pans sideways.
    if ((event->modifiers() & Qt::ShiftModifier) && by.x() == 0)
        by = QPointF(by.y(), 0);
    // Turning the wheel down gives a negative delta but must raise the scroll value, hence the
    // sign. The event counts as used even at the fit size, so the scroll area never handles it as
    // well.
    panBy(-by);
    return true;
}

bool CanvasArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel)
        return handleWheel(static_cast<QWheelEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

void CanvasArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
    m_undrawable->setGeometry(rect());
    // The model must know the new area before its scale is read, and the surface is laid out after
    // that. Refreshing m_scale here keeps the next zoomChanged from dividing by an outdated scale.
    m_model.setAreaSize(QSizeF(size()));
    m_scale = m_model.scale();
    m_surface->relayout();
    placeOverlays();
    reportVisible();
}

void CanvasArea::reportVisible()
{
    const QPoint offset(m_scroll->horizontalScrollBar()->value(), m_scroll->verticalScrollBar()->value());
    m_surface->setVisibleRect(QRectF(offset, QSizeF(m_scroll->viewport()->size())));
}

void CanvasArea::placeOverlays()
{
    const bool barShown = m_model.barShown();
    m_pill->adjustSize();
    const int raise = barShown ? kPillRaise : 0;
    m_pill->move(width() - m_pill->width(), height() - m_pill->height() - raise);
    m_pill->raise();
    showExport();
    if (m_bar) {
        m_bar->setVisible(barShown);
        if (barShown) {
            // Room across: the area less 8; the card rests at the bottom
            // centre, 4 above the edge, moved by its clamped offset; its
            // shadow lies in the widget's margin.
            m_bar->setOfferedWidth(std::max(0, width() - 8));
            // Read only after the width is offered, since that can switch the card between one row
            // and two.
            const QSize card = m_bar->cardSize();
            const QSizeF offset = m_model.shownBarOffset();
            const int m = CanvasElementBar::kShadow;
            // A 300 wide card in an 800 wide area starts at 250; with the margin of 5 the widget
            // starts at 245 and is 310 wide.
            m_bar->setGeometry(int(std::lround((width() - card.width()) / 2.0 + offset.width())) - m,
                               int(std::lround(height() - 4 - card.height() + offset.height())) - m,
                               card.width() + 2 * m, card.height() + 2 * m);
            m_bar->raise();
        }
    }
}
