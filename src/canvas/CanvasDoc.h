#pragma once

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

// One element of a canvas, in canvas points.
struct CanvasItem {
    QString id;
    QString kind;
    double x = 0, y = 0, w = 0, h = 0;
    int color = 0;
    std::optional<QString> text;
    std::optional<QList<QPointF>> points;
    bool operator==(const CanvasItem&) const = default;
};

struct CanvasDoc {
    QString id;
    QString name;
    QList<CanvasItem> items;
    bool operator==(const CanvasDoc&) const = default;
};
