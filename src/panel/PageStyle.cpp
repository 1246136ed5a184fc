#include "panel/PageStyle.h"

#include "panel/CardStyle.h"
#include "panel/RoundedBox.h"

#include <QPainter>
#include <QPainterPath>

PageStyle::PageStyle(QWidget* parent)
    : Surface(parent)
{
}

PageStyle* PageStyle::wrap(QWidget* content, QWidget* parent)
{
    auto* page = new PageStyle(parent);
    page->setContent(content);
    return page;
}

QPainterPath PageStyle::shape(const QSizeF& size)
{
    // Built per size; rounded top corners, square bottom ones.
    const double r = std::min({kRadius, size.width() / 2, size.height()});
    const double w = size.width(), h = size.height();
    QPainterPath path;
    path.moveTo(0, h);
    path.lineTo(0, r);
    path.arcTo(QRectF(0, 0, 2 * r, 2 * r), 180, -90);
    path.lineTo(w - r, 0);
    path.arcTo(QRectF(w - 2 * r, 0, 2 * r, 2 * r), 90, -90);
    path.lineTo(w, h);
    path.closeSubpath();
    return path;
}

void PageStyle::paint(QPainter& painter, const QRectF& rect, const QPalette& palette)
{
    painter.save();
    painter.translate(rect.topLeft());
    paintBackground(painter, rect.size(), palette);
    paintHairline(painter, rect.size(), palette);
    painter.restore();
}

void PageStyle::paintBackground(QPainter& painter, const QSizeF& size, const QPalette& palette)
{
    RoundedBox::fill(painter, QRectF(QPointF(0, 0), size), {kRadius, kRadius, 0, 0}, CardStyle::fill(palette));
}

void PageStyle::paintHairline(QPainter& painter, const QSizeF& size, const QPalette& palette)
{
    // The page's border, drawn on the shape stretched 2 points below it and
    // cut to it: the bottom edge falls outside.
    RoundedBox::line(painter, QRectF(QPointF(0, 0), size), {kRadius, kRadius, 0, 0}, CardStyle::hairline(palette),
                     false);
}

void PageStyle::paintBackground(QPainter& painter) const
{
    paintBackground(painter, QSizeF(size()), palette());
}

void PageStyle::paintOutline(QPainter& painter) const
{
    paintHairline(painter, QSizeF(size()), palette());
}

void PageStyle::resizeEvent(QResizeEvent* event)
{
    Surface::resizeEvent(event);
    // The content is cut to the page, rounded top corners included.
    if (!isWindow())
        setMask(QRegion(shape(QSizeF(size())).toFillPolygon().toPolygon()));
}
