#include "canvas/view/CanvasSurface.h"

#include "canvas/CanvasStore.h"
#include "canvas/view/CanvasTextEditor.h"
#include "canvas/view/CanvasViewModel.h"
#include "panel/PanelPalette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kCorner = 3;

} // namespace

CanvasSurface::CanvasSurface(CanvasViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_raster(model.store().pictures())
    , m_editor(new CanvasTextEditor(model, this))
{
    setObjectName(QStringLiteral("canvas.drawing"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(false);
    // Pictures drawn on the worker thread show as soon as they are whole.
    m_raster.setReadyHandler([this] { update(); });

    CanvasStore& store = model.store();
    connect(&store, &CanvasStore::docsChanged, this, [this] {
        relayout();
        refreshScene();
    });
    connect(&store, &CanvasStore::currentIDChanged, this, [this] {
        relayout();
        refreshScene();
    });
    // Pictures decoded on the store's workers fill in as they come.
    connect(&store, &CanvasStore::picturesDecoded, this, &CanvasSurface::refreshScene);
    for (auto signal : {&CanvasViewModel::selectionChanged, &CanvasViewModel::editingChanged})
        connect(&model, signal, this, &CanvasSurface::refreshScene);
    relayout();
}

QString CanvasSurface::accessibleLabel(const CanvasDoc& doc)
{
    const qsizetype n = doc.items.size();
    return doc.name + QStringLiteral(", ") + QString::number(n) + (n == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

void CanvasSurface::relayout()
{
    const CanvasDoc& doc = m_model.current();
    m_content = CanvasLayout::content(m_model.areaSize(), QSizeF(doc.width, doc.height), m_model.scale());
    const QSize size(int(std::ceil(m_content.size.width())), int(std::ceil(m_content.size.height())));
    if (size != this->size())
        resize(size);
    m_editor->setOrigin(m_content.origin);
    const QString label = accessibleLabel(doc);
    if (accessibleName() != label)
        setAccessibleName(label);
    refreshScene();
}

void CanvasSurface::setVisibleRect(const QRectF& rect)
{
    if (rect == m_visible)
        return;
    m_visible = rect;
    refreshScene();
}

void CanvasSurface::refreshScene()
{
    CanvasRaster::Scene scene;
    scene.doc = m_model.current();
    scene.scale = m_model.scale();
    scene.dpr = devicePixelRatioF();
    scene.view = m_visible.translated(-m_content.origin);
    scene.pictures = m_model.store().pictureGeneration();
    if (m_model.editingText()) {
        scene.live = m_model.editingText();
        scene.hideLive = true;
    } else if (m_model.drag()) {
        scene.live = m_model.drag()->original.id;
        scene.moving = true;
        scene.liveShift = m_model.drag()->pointShift.value_or(QPointF());
    }
    m_raster.setScene(scene);
    update();
}

void CanvasSurface::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRectF d = drawingRect();
    if (d.isEmpty())
        return;
    p.setRenderHint(QPainter::Antialiasing);

    // The shadow, black at 0.2 blurred over 4 points and 1 point down, as
    // rings around the drawing rather than a blur of the whole widget.
    // Each ring is four one-pixel bands and four small arcs: stroking a
    // rounded rectangle the size of a zoomed canvas costs milliseconds on
    // every repaint.
    p.save();
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 4; ++i) {
        const QColor shade = QColor::fromRgbF(0, 0, 0, float(0.2 * (5 - i) / 10));
        const QRectF ring = d.adjusted(-i + 0.5, -i + 1.5, i - 0.5, i + 0.5);
        const double r = std::min({kCorner + i, ring.width() / 2, ring.height() / 2});
        p.setRenderHint(QPainter::Antialiasing, false);
        const auto band = [&](QPointF from, QPointF to) {
            p.fillRect(QRectF(from - QPointF(0.5, 0.5), to + QPointF(0.5, 0.5)).toAlignedRect(), shade);
        };
        band({ring.left() + r, ring.top()}, {ring.right() - r, ring.top()});
        band({ring.left() + r, ring.bottom()}, {ring.right() - r, ring.bottom()});
        band({ring.left(), ring.top() + r}, {ring.left(), ring.bottom() - r});
        band({ring.right(), ring.top() + r}, {ring.right(), ring.bottom() - r});
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(shade, 1));
        const QSizeF arc(2 * r, 2 * r);
        p.drawArc(QRectF(ring.topLeft(), arc), 90 * 16, 90 * 16);
        p.drawArc(QRectF(QPointF(ring.right() - 2 * r, ring.top()), arc), 0, 90 * 16);
        p.drawArc(QRectF(QPointF(ring.left(), ring.bottom() - 2 * r), arc), 180 * 16, 90 * 16);
        p.drawArc(QRectF(QPointF(ring.right() - 2 * r, ring.bottom() - 2 * r), arc), 270 * 16, 90 * 16);
    }
    p.restore();

    // The body is cut by rectangles, which cost nothing; only the four
    // corner squares are cut by the rounded shape.
    const QRect body = d.toAlignedRect();
    const int c = int(std::ceil(kCorner));
    QRegion square(body);
    QList<QRect> corners {
        QRect(body.left(), body.top(), c, c),
        QRect(body.right() - c + 1, body.top(), c, c),
        QRect(body.left(), body.bottom() - c + 1, c, c),
        QRect(body.right() - c + 1, body.bottom() - c + 1, c, c),
    };
    for (const QRect& corner : corners)
        square -= corner;
    p.save();
    p.setClipRegion(square & event->region());
    paintCanvas(p);
    p.restore();
    QPainterPath rounded;
    rounded.addRoundedRect(d, kCorner, kCorner);
    for (const QRect& corner : corners) {
        if (!event->region().intersects(corner))
            continue;
        QPainterPath cut;
        cut.addRect(corner);
        p.save();
        p.setClipPath(cut & rounded);
        paintCanvas(p);
        p.restore();
    }
}

void CanvasSurface::paintCanvas(QPainter& p) const
{
    const CanvasDoc& doc = m_model.current();
    const QRectF d = drawingRect();
    // A canvas without a background shows a faint tint behind its items.
    if (!doc.background)
        p.fillRect(d, PanelPalette::withOpacity(PanelPalette::primary(palette()), 0.06));
    p.save();
    p.translate(d.topLeft());
    m_raster.paint(p, m_model.selected(), PanelPalette::accent(palette()));
    p.restore();
}

void CanvasSurface::press(QMouseEvent* event)
{
    // A press while an earlier drag still runs means its release never
    // came (the panel was hidden mid-drag): that drag ends and is written
    // first, so this press starts afresh.
    if (m_pressing || m_model.drag())
        endDrag();
    m_pressing = true;
    m_start = toDrawing(event->position());
    m_model.dragChanged(m_start, m_start, m_model.scale(), event->modifiers() & Qt::ShiftModifier);
}

void CanvasSurface::endDrag()
{
    m_pressing = false;
    m_model.dragEnded();
    refreshScene();
}

void CanvasSurface::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton) {
        m_panFrom = event->globalPosition();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_doubleClick.reset();
    press(event);
}

void CanvasSurface::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The second press of a double click is a press like any other; the
    // double click itself is handled after its release.
    press(event);
    m_doubleClick = toDrawing(event->position());
}

void CanvasSurface::mouseMoveEvent(QMouseEvent* event)
{
    if (m_panFrom) {
        const QPointF now = event->globalPosition();
        Q_EMIT panRequested(*m_panFrom - now);
        m_panFrom = now;
        return;
    }
    if (!m_pressing)
        return;
    m_model.dragChanged(m_start, toDrawing(event->position()), m_model.scale(),
                        event->modifiers() & Qt::ShiftModifier);
}

void CanvasSurface::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton) {
        m_panFrom.reset();
        return;
    }
    if (event->button() != Qt::LeftButton || !m_pressing)
        return;
    endDrag();
    if (const std::optional<QPointF> at = std::exchange(m_doubleClick, std::nullopt))
        m_model.handleDoubleClick(*at, m_model.scale());
}

void CanvasSurface::hideEvent(QHideEvent* event)
{
    // The release of a drag under way will not reach us.
    if (m_pressing)
        endDrag();
    m_panFrom.reset();
    QWidget::hideEvent(event);
}

void CanvasSurface::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}
