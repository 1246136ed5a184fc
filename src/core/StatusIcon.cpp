/*
 * Paints one vector icon and renders it for several uses. drawStatusIcon() holds the only drawing,
 * in grid units that the painter's transform stretches to the target rectangle. The plain image
 * and the export copy both go through it, and the tray icon is built from plain images, so a
 * change to its shapes shows in all of them.
 */
#include "core/StatusIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

void drawStatusIcon(QPainter& painter, const QRectF& rect, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    // Pen widths scale as well: for the 144-point copy the factor is 144 / 18 = 8, so a 1.4 stroke
    // comes out 11.2 points wide.
    painter.scale(rect.width() / kStatusIconPoints, rect.height() / kStatusIconPoints);
    painter.setBrush(Qt::NoBrush);

    QPen round(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(round);
    painter.drawLine(QPointF(1.6, 2.7), QPointF(16.4, 2.7));

    // The panel: down the left side, round the two bottom corners (radius 3),
    // up the right side; open at the top where it hangs from the rim.
    QPainterPath outline;
    outline.moveTo(3, 2.7);
    outline.lineTo(3, 12.3);
    // Angles run counterclockwise from three o'clock: 180 to 270 leads from (3, 12.3) to (6,
    // 15.3).
    outline.arcTo(QRectF(3, 9.3, 6, 6), 180, 90);
    outline.lineTo(12, 15.3);
    outline.arcTo(QRectF(9, 9.3, 6, 6), 270, 90);
    outline.lineTo(15, 2.7);
    painter.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(outline);

    round.setWidthF(1.1);
    painter.setPen(round);
    painter.drawLine(QPointF(5.5, 6), QPointF(12.5, 6));
    painter.drawLine(QPointF(5.5, 8.3), QPointF(10, 8.3));

    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Each dot is 1.8 wide, so the centres are at 6, 9 and 12, the middle one halfway across the
    // grid.
    for (double left : {5.1, 8.1, 11.1})
        painter.drawEllipse(QRectF(left, 11, 1.8, 1.8));
    painter.restore();
}

QImage statusIconImage(double points, double dpr, const QColor& color)
{
    // The image is sized in pixels while the painter works in points: 18 points at a ratio of 2
    // give 36 pixels.
    const int pixels = qRound(points * dpr);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawStatusIcon(painter, QRectF(0, 0, points, points), color);
    return image;
}

void drawExportIcon(QPainter& painter, const QRectF& rect)
{
    painter.fillRect(rect, Qt::white);
    drawStatusIcon(painter, rect, Qt::black);
}

QImage exportIconImage(double dpr)
{
    const int pixels = qRound(kExportIconPoints * dpr);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // The new image's pixels are uninitialised; the white fill in drawExportIcon() sets them.
    QPainter painter(&image);
    drawExportIcon(painter, QRectF(0, 0, kExportIconPoints, kExportIconPoints));
    return image;
}

QIcon statusTrayIcon(const QColor& color)
{
    QIcon icon;
    for (int size : {16, 18, 22, 24, 32, 36, 48, 64})
        icon.addPixmap(QPixmap::fromImage(statusIconImage(size, 1, color)));
    icon.setIsMask(true);
    return icon;
}
