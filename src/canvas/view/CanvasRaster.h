#pragma once

#include "canvas/CanvasDoc.h"
#include "canvas/CanvasDrawing.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>

#include <QSet>

#include <algorithm>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

// The canvas as the tool shows it, kept as pictures so that a repaint is a
// copy rather than a fresh drawing of every item (a thousand items take tens
// of milliseconds to draw, and a repaint may take a few).
//
// One item can be set apart as the live item: the one being dragged or
// edited. The pictures then hold the items below it (with the background)
// and the items above it, and the live item is drawn between them on every
// repaint, so a drag step redraws one item only. The pictures cover the whole
// drawing while it is small enough, else the part in view and half a view
// around it.
//
// When the pictures go out of date (another scale, another part in view,
// another canvas, another item set apart), new ones are drawn: at once while
// that is cheap, else on a worker thread, so that no canvas can hold up the
// panel, and until they are whole the old ones are shown, scaled where the
// scale changed. A newer scene stops the worker's drawing part way.
class CanvasRaster
{
public:
    struct Scene {
        CanvasDoc doc;
        double scale = 1; // screen points per canvas point
        double dpr = 1; // device pixels per screen point
        QRectF view; // the part of the drawing in view, in screen points from its top-left corner
        std::optional<QUuid> live; // the item to set apart, if any
        bool hideLive = false; // the live item is not drawn (text being edited)
        bool moving = false; // a drag is under way: the live item may be placed to the device pixel
        // The live item's points are drawn this far (canvas points) from
        // where they are stored: a stroke being moved, whose frame already
        // moved.
        QPointF liveShift;
        // Changes when pictures of image items came in since (see
        // CanvasStore::pictureGeneration): the pictures are drawn again.
        quint64 pictures = 0;
    };

    // A live stroke with at least this many points is kept as a picture
    // while it is set apart, and moved as one by a drag (stroking ten
    // thousand points takes tens of ms).
    static constexpr qsizetype kPictureStrokePoints = 1000;

    // Pictures the whole drawing up to this many device pixels (about four
    // views of the panel; a fresh picture of 4 MB is filled in a few ms).
    static constexpr qint64 kWholePixels = 1'000'000;
    // Pictures that took less than this are drawn at once the next time.
    static constexpr double kAtOnceMs = 5;
    // Pictures of at most this many items and stroke points and no text
    // costing more than kLiveTextChars (CanvasTextLayout::layoutCost: an
    // emoji counts as many letters) are drawn at once;
    // anything more on the worker.
    static constexpr qsizetype kCheapItems = 200;
    static constexpr qsizetype kCheapPoints = 20'000;
    // A stroke that still has more points than this once thinned to the
    // device's pixels is not set apart: drawing it on every repaint would
    // hold up the panel, so it stays in the pictures (drawn on the worker).
    static constexpr qsizetype kLivePoints = 20'000;
    // Likewise a text costing more characters than this (laying out 10,000
    // letters takes some milliseconds, 500 colour emoji as long).
    static constexpr qsizetype kLiveTextChars = 10'000;

    // `pictures` is called on the worker thread too.
    explicit CanvasRaster(CanvasDrawing::Pictures pictures = {});
    ~CanvasRaster();
    CanvasRaster(const CanvasRaster&) = delete;
    CanvasRaster& operator=(const CanvasRaster&) = delete;

    void setScene(const Scene& scene);
    const Scene& scene() const { return m_scene; }

    // Called (on the thread that owns the raster, from its event loop) when
    // pictures the worker drew have been taken up.
    void setReadyHandler(std::function<void()> ready) { m_ready = std::move(ready); }

    // Pictures still being drawn on the worker.
    bool isRendering() const { return m_pending.has_value(); }
    // Waits up to budgetMs for them, and takes them up when they are whole.
    void step(double budgetMs = kAtOnceMs);
    // Waits until they are whole.
    void finish();

    // Paints the drawing, clipped by the painter to what is exposed, with the
    // painter's origin at the drawing's top-left corner; then the selection
    // marks of `selected`.
    void paint(QPainter& painter, const std::optional<QUuid>& selected, const QColor& accent) const;

    // How many sets of pictures have been started (tests and benchmarks).
    int renderCount() const { return m_renders; }
    double lastRenderMs() const { return m_lastRenderMs; }
    // How many times the live stroke's picture has been drawn (tests).
    int livePictureCount() const { return m_livePictures; }
    // The item set apart, when it is still on the canvas.
    std::optional<QUuid> liveItem() const { return m_split; }

private:
    // A run of a canvas's items that shares the canvas's list: setting an
    // item apart on a canvas of 100,000 items copies none of them.
    struct Run {
        QList<CanvasItem> list;
        qsizetype from = 0;
        qsizetype to = 0;
        qsizetype size() const { return to - from; }
        bool isEmpty() const { return to <= from; }
        const CanvasItem* begin() const { return list.constData() + from; }
        const CanvasItem* end() const { return list.constData() + to; }
        const CanvasItem& last() const { return list.at(to - 1); }
        friend bool operator==(const Run& a, const Run& b)
        {
            if (a.size() != b.size())
                return false;
            return a.begin() == b.begin() || std::equal(a.begin(), a.end(), b.begin());
        }
    };
    struct Layers {
        QUuid doc; // the canvas drawn
        double scale = 0;
        double dpr = 1;
        QRect pixels; // covered part of the drawing, in device pixels
        double width = 0;
        double height = 0;
        std::optional<qint64> background;
        std::optional<QUuid> split;
        // The item drawn off by `shift` (see Scene::liveShift), if any.
        std::optional<QUuid> shifted;
        QPointF shift;
        quint64 pictures = 0;
        Run below;
        Run above;
        QImage belowImage;
        QImage aboveImage;
    };
    struct Worker;

    // The layers the scene needs, without pictures.
    Layers wanted() const;
    QRect regionFor(const Layers& layers) const;
    bool sameContent(const Layers& a, const Layers& b) const;
    bool covers(const Layers& layers) const;
    bool looksCheap(const Layers& layers) const;
    bool drawableLive(const CanvasItem& item);
    void start(Layers layers, bool now);
    void cancel();
    // Takes up the worker's pictures when they are whole; true when it did.
    bool adopt();
    void taken(const Layers& layers, double ms);
    // Draws every layer; false when `stop` gave up.
    bool drawLayers(Layers& layers, const CanvasDrawing::Stop& stop) const;
    bool drawItems(QImage& image, const Layers& layers, const Run& items, qsizetype from, qsizetype to, bool background,
                   const CanvasDrawing::Stop& stop = {}) const;
    void drawLayer(QPainter& painter, const Layers& layers, const QImage& image) const;
    void paintLive(QPainter& painter, const CanvasItem& item, const QColor& accent) const;
    void paintLiveStored(QPainter& painter, const CanvasItem& item, const QColor& accent) const;

    // The live stroke as a picture, and where it lies (screen points from
    // the drawing's corner) for the item as it was drawn.
    struct LivePicture {
        CanvasItem item;
        double scale = 0;
        double dpr = 1;
        QImage image;
        QPointF at;
    };

    CanvasDrawing::Pictures m_pictures;
    Scene m_scene;
    std::optional<QUuid> m_split;
    std::optional<Layers> m_layers;
    // What the worker is drawing (without pictures), and its job number.
    std::optional<Layers> m_pending;
    quint64 m_pendingId = 0;
    std::unique_ptr<Worker> m_worker;
    std::function<void()> m_ready;
    // The last verdict of drawableLive, for the stroke's points as they were.
    struct LiveVerdict {
        QUuid id;
        const CanvasPoint* points = nullptr;
        double scale = 0;
        bool drawable = false;
    };
    LiveVerdict m_liveVerdict;
    mutable std::optional<LivePicture> m_livePicture;
    int m_renders = 0;
    mutable int m_livePictures = 0;
    double m_lastRenderMs = -1;
};
