/*
 * Composes rounded boxes from plain rectangles and cached corner images. fill() and line() split a
 * box into straight pieces, which go through fillRect(), and corners, which go through drawTile()
 * to the cache in tile(). The pieces have to meet without overlapping, because a translucent
 * colour painted twice would show as a stronger patch. The cache is shared without a lock, so
 * drawing belongs on one thread.
 */
#include "panel/RoundedBox.h"

#include <QHash>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace RoundedBox {

namespace {

enum class Corner { topLeft, topRight, bottomRight, bottomLeft };

// Holds everything a tile's pixels depend on. A new input to tile() must join the key and its
// hash, or boxes would be given each other's corners.
struct TileKey {
    double radius;
    QRgb color;
    qreal dpr;
    int corner;
    bool stroke;
    bool operator==(const TileKey&) const = default;
};

size_t qHash(const TileKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.radius, k.color, k.dpr, k.corner, k.stroke);
}

// The top-left quarter of a disc (or of a one-point ring just inside it),
// mirrored for the other corners.
const QImage& tile(double radius, const QColor& color, qreal dpr, Corner corner, bool stroke)
{
    // The returned reference points into this hash and holds only until the next call, which may
    // insert or clear; drawTile() uses it up at once.
    static QHash<TileKey, QImage> tiles;
    const TileKey key {radius, color.rgba(), dpr, int(corner), stroke};
    auto it = tiles.find(key);
    if (it != tiles.end())
        return *it;
    // The cache grows to at most 257 tiles and then starts afresh; tiles still in use are rendered
    // again when next asked for.
    if (tiles.size() > 256)
        tiles.clear();
    // Rounded up so that a fractional size still fits: radius 7 at ratio 1.5 is 10.5 pixels and
    // gets a tile of 11.
    const int px = int(std::ceil(radius * dpr));
    QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is mirrored or replaced.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        // The centre sits at the tile's lower right, so only the top-left quarter of the circle
        // falls on the image.
        const QPointF centre(radius, radius);
        if (stroke) {
            p.setPen(QPen(color, 1));
            p.setBrush(Qt::NoBrush);
            // A pen straddles its path, so this radius puts the ring between radius - 1 and
            // radius.
            p.drawEllipse(centre, radius - 0.5, radius - 0.5);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(centre, radius, radius);
        }
    }
    const bool flipX = corner == Corner::topRight || corner == Corner::bottomRight;
    const bool flipY = corner == Corner::bottomLeft || corner == Corner::bottomRight;
    if (flipX || flipY)
        img = img.mirrored(flipX, flipY);
    // Set after painting, because QPainter would apply the image's ratio on top of the scale()
    // above. drawImage() needs it to draw the tile at its size in points.
    img.setDevicePixelRatio(dpr);
    return *tiles.insert(key, img);
}

// Qt spreads a translucent fill of more than 96 device rows over its thread
// pool; for a line one point wide, waking those threads costs far more than
// the fill itself. Fill tall, narrow rectangles in bands of 32 rows instead.
void fillRect(QPainter& p, const QRectF& r, const QColor& color)
{
    // Pieces may come out empty, as the top and bottom bands do when the radii are 0.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    if (color.alpha() == 255 || r.width() > 4) {
        p.fillRect(r, color);
        return;
    }
    const qreal dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    // At ratio 2 a band is 16 points, which is 32 device rows; the last band is cut to what
    // remains.
    const double band = 32 / dpr;
    for (double y = r.top(); y < r.bottom(); y += band)
        p.fillRect(QRectF(r.left(), y, r.width(), std::min(band, r.bottom() - y)), color);
}

void drawTile(QPainter& p, const QPointF& at, double radius, const QColor& color, Corner corner, bool stroke)
{
    if (radius <= 0)
        return;
    const qreal dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    p.drawImage(at, tile(radius, color, dpr, corner, stroke));
}

} // namespace

void fill(QPainter& p, const QRectF& r, const Radii& k, const QColor& color)
{
    if (color.alpha() == 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const double x = r.left(), y = r.top(), w = r.width(), h = r.height();
    // The radii are not clamped: those on one side must fit the width, and the larger top plus the
    // larger bottom radius must fit the height, or pieces overlap.
    const double top = std::max(k.topLeft, k.topRight);
    const double bottom = std::max(k.bottomLeft, k.bottomRight);
    // Top band between the corners, with what a smaller corner leaves below it.
    fillRect(p, QRectF(x + k.topLeft, y, w - k.topLeft - k.topRight, top), color);
    // With topLeft 4 and topRight 10 the band is 10 high, and this fills the 6 points below the
    // left tile.
    fillRect(p, QRectF(x, y + k.topLeft, k.topLeft, top - k.topLeft), color);
    fillRect(p, QRectF(x + w - k.topRight, y + k.topRight, k.topRight, top - k.topRight), color);
    // Middle.
    fillRect(p, QRectF(x, y + top, w, h - top - bottom), color);
    // Bottom band.
    fillRect(p, QRectF(x + k.bottomLeft, y + h - bottom, w - k.bottomLeft - k.bottomRight, bottom), color);
    fillRect(p, QRectF(x, y + h - bottom, k.bottomLeft, bottom - k.bottomLeft), color);
    fillRect(p, QRectF(x + w - k.bottomRight, y + h - bottom, k.bottomRight, bottom - k.bottomRight), color);
    drawTile(p, QPointF(x, y), k.topLeft, color, Corner::topLeft, false);
    drawTile(p, QPointF(x + w - k.topRight, y), k.topRight, color, Corner::topRight, false);
    drawTile(p, QPointF(x + w - k.bottomRight, y + h - k.bottomRight), k.bottomRight, color, Corner::bottomRight,
             false);
    drawTile(p, QPointF(x, y + h - k.bottomLeft), k.bottomLeft, color, Corner::bottomLeft, false);
    p.restore();
}

void line(QPainter& p, const QRectF& r, const Radii& k, const QColor& color, bool bottomEdge)
{
    if (color.alpha() == 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const double x = r.left(), y = r.top(), w = r.width(), h = r.height();
    // With the bottom open its radii count as 0, so no bottom tiles are drawn.
    const double bl = bottomEdge ? k.bottomLeft : 0, br = bottomEdge ? k.bottomRight : 0;
    // A square corner belongs to the horizontal edge, so no pixel is drawn twice.
    const double sideTopL = std::max(k.topLeft, 1.0), sideTopR = std::max(k.topRight, 1.0);
    // For a box 30 high with square corners the sides run from 1 to 29, leaving both ends to the
    // horizontal lines; with the bottom open they run to 30.
    const double sideBottomL = bottomEdge ? std::max(bl, 1.0) : 0, sideBottomR = bottomEdge ? std::max(br, 1.0) : 0;
    fillRect(p, QRectF(x + k.topLeft, y, w - k.topLeft - k.topRight, 1), color);
    if (bottomEdge)
        fillRect(p, QRectF(x + bl, y + h - 1, w - bl - br, 1), color);
    fillRect(p, QRectF(x, y + sideTopL, 1, h - sideTopL - sideBottomL), color);
    fillRect(p, QRectF(x + w - 1, y + sideTopR, 1, h - sideTopR - sideBottomR), color);
    drawTile(p, QPointF(x, y), k.topLeft, color, Corner::topLeft, true);
    drawTile(p, QPointF(x + w - k.topRight, y), k.topRight, color, Corner::topRight, true);
    if (bottomEdge) {
        drawTile(p, QPointF(x + w - br, y + h - br), br, color, Corner::bottomRight, true);
        drawTile(p, QPointF(x, y + h - bl), bl, color, Corner::bottomLeft, true);
    }
    p.restore();
}

} // namespace RoundedBox
