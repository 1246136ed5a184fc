#pragma once

// Pieces of the canvas benchmarks' sample canvases.

#include "canvas/CanvasDoc.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QUuid>

#include <cmath>

// An item of the given kind and frame, with a fresh id.
inline CanvasItem sampleItem(const QString& kind, double x, double y, double w, double h, qint64 color)
{
    CanvasItem it;
    it.id = QUuid::createUuid();
    it.kind = kind;
    it.x = x;
    it.y = y;
    it.w = w;
    it.h = h;
    it.color = color;
    return it;
}

// A canvas of `count` items cycling through every kind, spread at random
// (seeded, so every run draws the same picture).
inline CanvasDoc sampleBusyCanvas(int count, double width = 1080, double height = 1080)
{
    QRandomGenerator random(7);
    const QStringList kinds {"rect", "ellipse", "triangle", "line", "arrow", "draw", "text", "sticker"};
    CanvasDoc doc = makeCanvasDoc(QStringLiteral("Busy"));
    doc.width = width;
    doc.height = height;
    for (int i = 0; i < count; ++i) {
        const QString& kind = kinds[i % kinds.size()];
        const double x = random.bounded(width - 150);
        const double y = random.bounded(height - 150);
        CanvasItem it = sampleItem(kind, x, y, 40 + random.bounded(100.0), 30 + random.bounded(100.0), i % 20);
        if (i % 3 == 0)
            it.rotation = random.bounded(360.0);
        if (kind == QLatin1String("rect"))
            it.rounded = i % 2 == 0;
        if (kind == QLatin1String("ellipse"))
            it.outline = 0;
        if (kind == QLatin1String("line") || kind == QLatin1String("arrow"))
            it.dashed = i % 2 == 0;
        if (kind == QLatin1String("draw")) {
            QList<CanvasPoint> points;
            for (int p = 0; p < 40; ++p)
                points.append({x + p * 3, y + 40 * std::sin(p / 4.0), {}});
            it.points = points;
        }
        if (kind == QLatin1String("text"))
            it.text = QStringLiteral("Note %1").arg(i);
        if (kind == QLatin1String("sticker"))
            it.text = QString::fromUtf8("\xF0\x9F\x8E\x89");
        doc.items.append(it);
    }
    return doc;
}

// A 4000 × 3000 photo-like picture: gradients and noise, so that it does not
// compress to nothing. Seeded, so every run draws the same one.
inline QImage samplePhoto()
{
    QImage photo(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, QColor(30, 90, 160));
    gradient.setColorAt(1, QColor(240, 200, 120));
    painter.fillRect(photo.rect(), gradient);
    QRandomGenerator random(3);
    for (int i = 0; i < 4000; ++i)
        painter.fillRect(QRectF(random.bounded(4000), random.bounded(3000), 30, 30),
                         QColor::fromRgb(random.generate()));
    painter.end();
    return photo;
}
