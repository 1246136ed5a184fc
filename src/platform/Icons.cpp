/*
 * Turns SVG resources into tinted pixmaps and draws them beside text. Painting works out a side
 * from the point size, asks for the pixmap and centres it in the box. Everything goes through one
 * store, built on first use, that keeps the symbol names, the parsed renderers and the finished
 * pixmaps. The store has no lock, so calls must stay on one thread.
 */
#include "platform/Icons.h"

#include <QDir>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

// Stays outside the namespaces, because Q_INIT_RESOURCE can't be used inside one.
static void initSymbolResources()
{
    // The resource lives in a static library: pull it in explicitly.
    Q_INIT_RESOURCE(tindelle_symbols);
}

namespace {

constexpr int kMaxCached = 600;

struct Key {
    QString name;
    int side;
    qreal dpr;
    QRgb rgba;
    bool operator==(const Key&) const = default;
};

size_t qHash(const Key& k, size_t seed = 0)
{
    return qHashMulti(seed, k.name, k.side, k.dpr, k.rgba);
}

struct Store {
    Store()
    {
        // Must come before the listing, which would otherwise find no symbols if the linker had
        // dropped the resource.
        initSymbolResources();
        const auto entries = QDir(QStringLiteral(":/symbols")).entryList(QDir::Files, QDir::Name);
        for (const QString& file : entries)
            names << file.chopped(4); // ".svg"
    }
    QStringList names;
    QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    QHash<Key, QPixmap> pixmaps;

    QSvgRenderer* renderer(const QString& name)
    {
        auto it = renderers.find(name);
        if (it == renderers.end()) {
            auto r = std::make_shared<QSvgRenderer>(QStringLiteral(":/symbols/%1.svg").arg(name));
            // A file that doesn't parse is remembered as null, so it is not loaded again on each
            // request.
            it = renderers.insert(name, r->isValid() ? r : nullptr);
        }
        return it->get();
    }
};

Store& store()
{
    static Store s;
    return s;
}

} // namespace

namespace Icons {

QStringList names()
{
    return store().names;
}

bool exists(const QString& name)
{
    return store().names.contains(name);
}

QPixmap pixmap(const QString& name, int side, qreal dpr, const QColor& color)
{
    if (side <= 0 || !exists(name))
        return {};
    Store& s = store();
    const Key key {name, side, dpr, color.rgba()};
    if (auto it = s.pixmaps.constFind(key); it != s.pixmaps.constEnd())
        return *it;
    QSvgRenderer* renderer = s.renderer(name);
    if (!renderer)
        return {};

    // The image is in physical pixels: a side of 20 at a ratio of 1.5 gives 30.
    const int px = qRound(side * dpr);
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block because it must finish before the image is moved
        // from.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Keep the drawing's own proportions inside the square.
        QSizeF size = renderer->defaultSize();
        if (size.isEmpty())
            size = QSizeF(px, px);
        // The smaller ratio makes the whole drawing fit: a 20 by 10 drawing in 40 pixels scales by
        // 2 to 40 by 20, with 10 pixels left above and below.
        const double scale = std::min(px / size.width(), px / size.height());
        const QSizeF drawn = size * scale;
        renderer->render(&p, QRectF((px - drawn.width()) / 2, (px - drawn.height()) / 2,
                                    drawn.width(), drawn.height()));
        // Only the glyph's coverage is kept; the colour is ours.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    QPixmap pm = QPixmap::fromImage(std::move(image));
    pm.setDevicePixelRatio(dpr);
    // Emptied before the insert, so the cache never exceeds the limit. Pixmaps already handed out
    // stay valid, as QPixmap shares its data by reference count.
    if (s.pixmaps.size() >= kMaxCached)
        s.pixmaps.clear();
    s.pixmaps.insert(key, pm);
    return pm;
}

int sideForPointSize(double pointSize)
{
    // A symbol beside text stands about as tall as the text's capitals and
    // descenders together: a little more than the point size.
    return std::max(1, int(std::lround(pointSize * 1.15)));
}

void paint(QPainter& painter, const QRectF& box, const QString& name, double pointSize,
           const QColor& color)
{
    const int side = sideForPointSize(pointSize);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QPixmap pm = pixmap(name, side, dpr, color);
    if (pm.isNull())
        return;
    const QPointF topLeft(box.center().x() - side / 2.0, box.center().y() - side / 2.0);
    // Whole coordinates avoid a blur from half positions: a side of 15 centred at 20 would start
    // at 12.5 and is moved to 13.
    painter.drawPixmap(QPointF(std::round(topLeft.x()), std::round(topLeft.y())), pm);
}

int cacheSize()
{
    return int(store().pixmaps.size());
}

} // namespace Icons
