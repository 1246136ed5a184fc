#include "canvas/view/CanvasRaster.h"

#include "canvas/CanvasEditing.h"
#include "canvas/CanvasStyle.h"
#include "canvas/CanvasTextLayout.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

qsizetype indexOf(const QList<CanvasItem>& items, const std::optional<QUuid>& id)
{
    if (!id)
        return -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].id == *id)
            return i;
    }
    return -1;
}

bool isText(const CanvasItem& item)
{
    return item.kind == CanvasKind::text || item.kind == CanvasKind::sticker;
}

// CanvasTextLayout::layoutCost, looked at once per text: a text of 200,000
// characters is asked about on every step of a drag.
qsizetype textCost(const QString& text)
{
    thread_local const QChar* lastData = nullptr;
    thread_local qsizetype lastSize = -1;
    thread_local qsizetype lastCost = 0;
    if (text.constData() != lastData || text.size() != lastSize) {
        lastCost = CanvasTextLayout::layoutCost(text);
        lastData = text.constData();
        lastSize = text.size();
    }
    return lastCost;
}

// The drawing's size in device pixels; nothing for a scale or canvas that
// can't be drawn.
QRect drawingPixels(const CanvasDoc& doc, double scale, double dpr)
{
    const double w = std::ceil(doc.width * scale * dpr);
    const double h = std::ceil(doc.height * scale * dpr);
    if (!hasSaneSize(doc) || !(scale > 0) || !std::isfinite(w) || !std::isfinite(h) || w > 1e6 || h > 1e6)
        return {};
    return QRect(0, 0, int(w), int(h));
}

QRect toPixels(const QRectF& rect, double dpr)
{
    if (!rect.isValid())
        return {};
    const QRectF r(rect.topLeft() * dpr, rect.size() * dpr);
    if (!std::isfinite(r.left()) || !std::isfinite(r.right()) || !std::isfinite(r.top()) || !std::isfinite(r.bottom()))
        return {};
    const QRectF bounded = r & QRectF(-1e6, -1e6, 2e6, 2e6);
    return QRect(QPoint(int(std::floor(bounded.left())), int(std::floor(bounded.top()))),
                 QPoint(int(std::ceil(bounded.right())) - 1, int(std::ceil(bounded.bottom())) - 1));
}

// How far `to` lies from `from` when it is the same stroke moved, and
// nothing when anything else differs.
std::optional<QPointF> movedBy(const CanvasItem& from, const CanvasItem& to)
{
    if (!from.points || !to.points || from.points->size() != to.points->size())
        return std::nullopt;
    const QPointF by(to.x - from.x, to.y - from.y);
    CanvasItem a = from;
    a.x = to.x;
    a.y = to.y;
    a.points.reset();
    CanvasItem b = to;
    b.points.reset();
    if (!(a == b))
        return std::nullopt;
    constexpr double kSlack = 1e-3; // moved points may be rounded to thousandths
    // The very same points: a stroke drawn off its stored place, back where
    // it was drawn.
    if (from.points->constData() == to.points->constData()) {
        if (std::abs(by.x()) > kSlack || std::abs(by.y()) > kSlack)
            return std::nullopt;
        return QPointF(0, 0);
    }
    for (qsizetype i = 0; i < from.points->size(); ++i) {
        const CanvasPoint& p = from.points->at(i);
        const CanvasPoint& q = to.points->at(i);
        if (std::abs(q.x - p.x - by.x()) > kSlack || std::abs(q.y - p.y - by.y()) > kSlack || q.extra != p.extra)
            return std::nullopt;
    }
    return by;
}

// The part of the drawing (screen points) a stroke can paint.
QRectF strokeBounds(const CanvasItem& item, const CanvasDoc& doc, double scale)
{
    double left = qInf(), top = qInf(), right = -qInf(), bottom = -qInf();
    for (const CanvasPoint& p : *item.points) {
        // Points that can't be placed are not drawn.
        if (std::abs(p.x) > CanvasDrawing::kFarthestPoint || std::abs(p.y) > CanvasDrawing::kFarthestPoint)
            continue;
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x);
        bottom = std::max(bottom, p.y);
    }
    const double pad = strokeWidth(item, doc) + 2;
    QRectF r = QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-pad, -pad, pad, pad);
    if (const double deg = rotationOf(item); deg != 0) {
        const QPointF c = centreOf(item);
        r = QTransform().translate(c.x(), c.y()).rotate(deg).translate(-c.x(), -c.y()).mapRect(r);
    }
    return QRectF(r.topLeft() * scale, r.size() * scale);
}

} // namespace

// The thread that draws pictures too slow to draw at once. It takes the
// newest job only; a job that is no longer the newest stops between items
// (and between pieces of a long stroke), and its pictures are dropped.
struct CanvasRaster::Worker {
    std::mutex mutex;
    std::condition_variable wake; // a job was queued, or the raster is going
    std::condition_variable done; // a job's pictures are whole
    std::optional<Layers> queued;
    quint64 queuedId = 0;
    std::atomic<quint64> newest {0};
    std::atomic<bool> quit {false};
    std::optional<Layers> result;
    quint64 resultId = 0;
    double resultMs = 0;
    // Lives on the raster's thread: the worker posts "whole" to it.
    QObject receiver;
    std::thread thread;
};

CanvasRaster::CanvasRaster(CanvasDrawing::Pictures pictures)
    : m_pictures(std::move(pictures))
{
}

CanvasRaster::~CanvasRaster()
{
    if (!m_worker)
        return;
    {
        const std::lock_guard lock(m_worker->mutex);
        m_worker->quit = true;
    }
    m_worker->wake.notify_all();
    m_worker->thread.join();
}

CanvasRaster::Layers CanvasRaster::wanted() const
{
    const CanvasDoc& doc = m_scene.doc;
    Layers l;
    l.doc = doc.id;
    l.scale = m_scene.scale;
    l.dpr = m_scene.dpr;
    l.width = doc.width;
    l.height = doc.height;
    l.background = doc.background;
    l.pictures = m_scene.pictures;
    const qsizetype at = indexOf(doc.items, m_split);
    const qsizetype n = doc.items.size();
    if (!m_scene.liveShift.isNull() && m_scene.live) {
        l.shifted = m_scene.live;
        l.shift = m_scene.liveShift;
    }
    if (at < 0) {
        l.below = Run {doc.items, 0, n};
    } else {
        l.split = m_split;
        l.below = Run {doc.items, 0, at};
        l.above = Run {doc.items, at + 1, n};
    }
    return l;
}

QRect CanvasRaster::regionFor(const Layers& layers) const
{
    const QRect whole = drawingPixels(m_scene.doc, layers.scale, layers.dpr);
    if (whole.isEmpty())
        return {};
    if (qint64(whole.width()) * whole.height() <= kWholePixels)
        return whole;
    // The view and half a view on every side.
    const QRectF view = m_scene.view;
    const QRectF around = view.adjusted(-view.width() / 2, -view.height() / 2, view.width() / 2, view.height() / 2);
    return toPixels(around, layers.dpr) & whole;
}

bool CanvasRaster::sameContent(const Layers& a, const Layers& b) const
{
    return a.scale == b.scale && a.dpr == b.dpr && a.width == b.width && a.height == b.height
        && a.background == b.background && a.below == b.below && a.above == b.above && a.shifted == b.shifted
        && a.shift == b.shift && a.pictures == b.pictures;
}

bool CanvasRaster::covers(const Layers& layers) const
{
    const QRect whole = drawingPixels(m_scene.doc, layers.scale, layers.dpr);
    const QRect view = toPixels(m_scene.view, layers.dpr) & whole;
    return view.isEmpty() || layers.pixels.contains(view);
}

bool CanvasRaster::looksCheap(const Layers& layers) const
{
    qsizetype items = 0;
    qsizetype points = 0;
    for (const Run* list : {&layers.below, &layers.above}) {
        for (const CanvasItem& item : *list) {
            if (++items > kCheapItems)
                return false;
            if (item.points && (points += item.points->size()) > kCheapPoints)
                return false;
            // A long text's lines are shaped character by character (its
            // emoji inflated from PNG each time).
            if (isText(item) && item.text && textCost(*item.text) > kLiveTextChars)
                return false;
        }
    }
    return true;
}

bool CanvasRaster::drawableLive(const CanvasItem& item)
{
    // Text is laid out afresh on every repaint; a text being edited is not drawn.
    if (isText(item) && !m_scene.hideLive)
        return textCost(item.text.value_or(QString())) <= kLiveTextChars;
    if (item.kind != CanvasKind::draw || !item.points || item.points->size() <= kLivePoints)
        return true;
    const double devicePerPoint = m_scene.scale * m_scene.dpr;
    LiveVerdict& v = m_liveVerdict;
    if (v.id != item.id || v.points != item.points->constData() || v.scale != devicePerPoint) {
        // Asked on the GUI thread when the stroke is pressed: a stroke of
        // millions of points that doesn't thin is given up on once
        // kLivePoints are kept, rather than thinned whole (hundreds of ms).
        v = {item.id, item.points->constData(), devicePerPoint,
             CanvasDrawing::thinnedSize(*item.points, devicePerPoint, kLivePoints) <= kLivePoints};
    }
    return v.drawable;
}

void CanvasRaster::setScene(const Scene& scene)
{
    m_scene = scene;
    adopt();
    // The item set apart stays apart until another one is asked for or it
    // leaves the canvas: drawing it on every repaint costs less than drawing
    // the pictures again.
    // A text set apart while it was edited (and not drawn) goes back into
    // the pictures when it is too long to lay out on every repaint.
    if (const qsizetype at = indexOf(scene.doc.items, scene.live); at >= 0 && drawableLive(scene.doc.items[at]))
        m_split = scene.live;
    else if (const qsizetype kept = indexOf(scene.doc.items, m_split);
             kept < 0 || (isText(scene.doc.items[kept]) && !drawableLive(scene.doc.items[kept])))
        m_split.reset();

    Layers want = wanted();
    // Pictures of another canvas, or of another size, would stand in for
    // this one while the new ones are made: nothing is better.
    if (m_layers && (m_layers->doc != want.doc || m_layers->width != want.width || m_layers->height != want.height))
        m_layers.reset();
    // The pictures depend on the items in them only; which item lies between
    // them is drawn on every repaint.
    if (m_layers && sameContent(*m_layers, want) && covers(*m_layers)) {
        m_layers->split = want.split;
        cancel();
        return;
    }
    // A stroke just finished and a new one begun: the finished one is drawn
    // into the lower picture instead of drawing everything again (when it
    // is cheap: a canvas of one long stroke opened after an empty one looks
    // the same).
    if (m_layers && !m_pending && m_layers->above.isEmpty() && want.above.isEmpty() && !want.below.isEmpty()
        && looksCheap(Layers {.below = Run {{want.below.last()}, 0, 1}})
        && want.below.size() == m_layers->below.size() + 1 && m_layers->scale == want.scale && m_layers->dpr == want.dpr
        && m_layers->width == want.width && m_layers->height == want.height && m_layers->background == want.background
        && m_layers->pictures == want.pictures
        && covers(*m_layers) && std::equal(m_layers->below.begin(), m_layers->below.end(), want.below.begin())) {
        drawItems(m_layers->belowImage, *m_layers, want.below, want.below.size() - 1, want.below.size(), false);
        m_layers->below = want.below;
        m_layers->split = want.split;
        return;
    }
    if (m_pending && sameContent(*m_pending, want) && covers(*m_pending))
        return;
    // Until the worker is done, old pictures that hold the item now set
    // apart show it at its old place as well.
    start(std::move(want), looksCheap(want) && m_lastRenderMs < kAtOnceMs);
}

void CanvasRaster::start(Layers layers, bool now)
{
    ++m_renders;
    layers.pixels = regionFor(layers);
    if (layers.pixels.isEmpty()) {
        layers.below = {};
        layers.above = {};
    }
    if (now) {
        cancel();
        QElapsedTimer clock;
        clock.start();
        drawLayers(layers, {});
        taken(layers, clock.nsecsElapsed() / 1e6);
        m_layers = std::move(layers);
        return;
    }
    if (!m_worker) {
        m_worker = std::make_unique<Worker>();
        Worker* w = m_worker.get();
        w->thread = std::thread([this, w] {
            for (;;) {
                std::unique_lock lock(w->mutex);
                w->wake.wait(lock, [w] { return w->quit || w->queued; });
                if (w->quit)
                    return;
                Layers job = std::move(*w->queued);
                const quint64 id = w->queuedId;
                w->queued.reset();
                lock.unlock();
                QElapsedTimer clock;
                clock.start();
                const bool whole = drawLayers(job, [w, id] { return w->quit || w->newest != id; });
                lock.lock();
                if (!whole || w->newest != id)
                    continue;
                w->result = std::move(job);
                w->resultId = id;
                w->resultMs = clock.nsecsElapsed() / 1e6;
                w->done.notify_all();
                QMetaObject::invokeMethod(
                    &w->receiver,
                    [this] {
                        if (adopt() && m_ready)
                            m_ready();
                    },
                    Qt::QueuedConnection);
            }
        });
    }
    m_pendingId = ++m_worker->newest;
    m_pending = layers;
    {
        const std::lock_guard lock(m_worker->mutex);
        m_worker->queued = std::move(layers);
        m_worker->queuedId = m_pendingId;
        m_worker->result.reset();
    }
    m_worker->wake.notify_one();
}

void CanvasRaster::cancel()
{
    if (!m_pending)
        return;
    m_pending.reset();
    // No job has the new number: the one under way stops.
    ++m_worker->newest;
    const std::lock_guard lock(m_worker->mutex);
    m_worker->queued.reset();
    m_worker->result.reset();
}

bool CanvasRaster::adopt()
{
    if (!m_pending)
        return false;
    std::optional<Layers> whole;
    double ms = 0;
    {
        const std::lock_guard lock(m_worker->mutex);
        if (!m_worker->result || m_worker->resultId != m_pendingId)
            return false;
        whole = std::move(m_worker->result);
        ms = m_worker->resultMs;
        m_worker->result.reset();
    }
    m_pending.reset();
    taken(*whole, ms);
    // The item set apart may have changed while the worker drew; which item
    // lies between the pictures is the raster's, not the job's.
    whole->split = m_split;
    m_layers = std::move(whole);
    return true;
}

void CanvasRaster::taken(const Layers&, double ms)
{
    m_lastRenderMs = ms;
}

void CanvasRaster::step(double budgetMs)
{
    if (!m_pending)
        return;
    {
        std::unique_lock lock(m_worker->mutex);
        m_worker->done.wait_for(lock, std::chrono::duration<double, std::milli>(budgetMs),
                                [this] { return m_worker->result && m_worker->resultId == m_pendingId; });
    }
    adopt();
}

void CanvasRaster::finish()
{
    if (!m_pending)
        return;
    {
        std::unique_lock lock(m_worker->mutex);
        m_worker->done.wait(lock, [this] { return m_worker->result && m_worker->resultId == m_pendingId; });
    }
    adopt();
}

bool CanvasRaster::drawLayers(Layers& l, const CanvasDrawing::Stop& stop) const
{
    if (l.pixels.isEmpty())
        return true;
    for (QImage* image : {&l.belowImage, &l.aboveImage}) {
        // No upper picture without items above: filling a picture the
        // size of the drawing costs more than a repaint may.
        if (image == &l.aboveImage && l.above.isEmpty())
            continue;
        *image = QImage(l.pixels.size(), QImage::Format_ARGB32_Premultiplied);
        image->setDevicePixelRatio(l.dpr);
        image->fill(Qt::transparent);
    }
    // The background goes with the lower picture, also when no item lies below.
    return drawItems(l.belowImage, l, l.below, 0, l.below.size(), true, stop)
           && drawItems(l.aboveImage, l, l.above, 0, l.above.size(), false, stop);
}

bool CanvasRaster::drawItems(QImage& image, const Layers& layers, const Run& items, qsizetype from, qsizetype to,
                             bool background, const CanvasDrawing::Stop& stop) const
{
    if (image.isNull())
        return true;
    // A stroke being moved is drawn on its own, off by its shift.
    if (layers.shifted && from < to) {
        const CanvasItem* first = items.begin() + from;
        const CanvasItem* last = items.begin() + to;
        const CanvasItem* it =
            std::find_if(first, last, [&](const CanvasItem& item) { return item.id == *layers.shifted; });
        if (it != last) {
            const qsizetype k = it - items.begin();
            if (!drawItems(image, layers, items, from, k, background, stop))
                return false;
            CanvasDoc one;
            one.width = layers.width;
            one.height = layers.height;
            // Drawn where it was stored, with the frame that goes with its points.
            one.items = {CanvasEditing::movedFrame(*it, -layers.shift)};
            {
                QPainter painter(&image);
                painter.translate(-QPointF(layers.pixels.topLeft()) / layers.dpr + layers.shift * layers.scale);
                if (!CanvasDrawing::render(painter, one, layers.scale, std::nullopt, std::nullopt, QColor(), m_pictures,
                                           stop))
                    return false;
            }
            return drawItems(image, layers, items, k + 1, to, false, stop);
        }
    }
    CanvasDoc part;
    part.width = layers.width;
    part.height = layers.height;
    if (background)
        part.background = layers.background;
    part.items = items.list.mid(items.from + from, to - from);
    QPainter painter(&image);
    painter.translate(-QPointF(layers.pixels.topLeft()) / layers.dpr);
    return CanvasDrawing::render(painter, part, layers.scale, std::nullopt, std::nullopt, QColor(), m_pictures, stop);
}

void CanvasRaster::drawLayer(QPainter& painter, const Layers& layers, const QImage& image) const
{
    if (image.isNull())
        return;
    const QRectF at(QPointF(layers.pixels.topLeft()) / layers.dpr, QSizeF(layers.pixels.size()) / layers.dpr);
    if (layers.scale == m_scene.scale) {
        painter.drawImage(at.topLeft(), image);
        return;
    }
    // Pictures of another scale stand in until the new ones are whole.
    const double f = m_scene.scale / layers.scale;
    if (!(f > 0) || !std::isfinite(f))
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(at.topLeft() * f, at.size() * f), image);
    painter.restore();
}

void CanvasRaster::paint(QPainter& painter, const std::optional<QUuid>& selected, const QColor& accent) const
{
    const CanvasDoc& doc = m_scene.doc;
    if (m_layers)
        drawLayer(painter, *m_layers, m_layers->belowImage);
    CanvasDoc one;
    one.width = doc.width;
    one.height = doc.height;
    if (const qsizetype at = indexOf(doc.items, m_split); at >= 0 && !m_scene.hideLive)
        paintLive(painter, doc.items[at], accent);
    if (m_layers)
        drawLayer(painter, *m_layers, m_layers->aboveImage);
    // The marks alone: the item is given, and hidden.
    if (const qsizetype at = indexOf(doc.items, selected); at >= 0) {
        one.items = {doc.items[at]};
        CanvasDrawing::render(painter, one, m_scene.scale, selected, selected, accent, m_pictures);
    }
}

void CanvasRaster::paintLive(QPainter& painter, const CanvasItem& item, const QColor& accent) const
{
    if (m_scene.liveShift.isNull() || item.id != m_scene.live) {
        paintLiveStored(painter, item, accent);
        return;
    }
    // Drawn where it was stored, with the frame that goes with its points,
    // and moved on screen.
    painter.save();
    painter.translate(m_scene.liveShift * m_scene.scale);
    paintLiveStored(painter, CanvasEditing::movedFrame(item, -m_scene.liveShift), accent);
    painter.restore();
}

void CanvasRaster::paintLiveStored(QPainter& painter, const CanvasItem& item, const QColor& accent) const
{
    const CanvasDoc& doc = m_scene.doc;
    CanvasDoc one;
    one.width = doc.width;
    one.height = doc.height;
    one.items = {item};
    const double dpr = m_scene.dpr;
    const bool longStroke = item.kind == CanvasKind::draw && item.points && item.points->size() >= kPictureStrokePoints;
    if (!longStroke || !(dpr > 0)) {
        m_livePicture.reset();
        CanvasDrawing::render(painter, one, m_scene.scale, std::nullopt, std::nullopt, accent, m_pictures);
        return;
    }
    std::optional<QPointF> by;
    if (m_livePicture && m_livePicture->scale == m_scene.scale && m_livePicture->dpr == dpr)
        by = movedBy(m_livePicture->item, item);
    // Once the drag is over the stroke is drawn where it lies, to the
    // fraction of a pixel; a stroke that did not move keeps its picture, so
    // that a repaint with a long stroke selected is a copy.
    if (by && !m_scene.moving && *by != QPointF(0, 0))
        by.reset();
    if (!by) {
        const QRectF bounds = strokeBounds(item, doc, m_scene.scale);
        const QRect pixels = toPixels(bounds, dpr);
        // A stroke too large to keep as a picture is drawn as it stands.
        if (pixels.isEmpty() || qint64(pixels.width()) * pixels.height() > kWholePixels) {
            CanvasDrawing::render(painter, one, m_scene.scale, std::nullopt, std::nullopt, accent, m_pictures);
            return;
        }
        LivePicture live {item, m_scene.scale, dpr, QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied),
                          QPointF(pixels.topLeft()) / dpr};
        live.image.setDevicePixelRatio(dpr);
        live.image.fill(Qt::transparent);
        QPainter p(&live.image);
        p.translate(-live.at);
        CanvasDrawing::render(p, one, m_scene.scale, std::nullopt, std::nullopt, accent, m_pictures);
        p.end();
        ++m_livePictures;
        m_livePicture = std::move(live);
        by = QPointF(0, 0);
    }
    // Placed to the device pixel: a drag moves by whole pixels on screen anyway.
    const QPointF at = (m_livePicture->at + *by * m_scene.scale) * dpr;
    painter.drawImage(QPointF(std::round(at.x()), std::round(at.y())) / dpr, m_livePicture->image);
}
