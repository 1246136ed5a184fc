/*
 * Builds a fixed set of sample items through one local helper, then adds the points or text that
 * some kinds need.
 */
#include "canvas/CanvasDemo.h"

#include <QUuid>

QList<CanvasItem> canvasDemoItems()
{
    auto item = [](const char* kind, double x, double y, double w, double h, int color) {
        CanvasItem it;
        it.id = QUuid::createUuid();
        it.kind = QString::fromLatin1(kind);
        it.x = x;
        it.y = y;
        it.w = w;
        it.h = h;
        it.color = color;
        return it;
    };
    CanvasItem draw = item("draw", 100, 560, 300, 120, 8);
    // Points are in canvas coordinates, so they have to match the frame: x 100 to 400, y 560 to
    // 680.
    draw.points = QList<CanvasPoint> {{100, 620, {}}, {160, 560, {}}, {220, 680, {}}, {280, 560, {}}, {340, 680, {}}, {400, 600, {}}};
    CanvasItem text = item("text", 90, 760, 640, 130, 0);
    text.text = QStringLiteral("Tindelle");
    CanvasItem sticker = item("sticker", 780, 720, 220, 220, 0);
    sticker.text = QString::fromUtf8("\xF0\x9F\x8E\x89");
    // The arrow's height of -70 is signed: it rises from (560, 470) to (960, 400).
    return {
        item("rect", 80, 80, 300, 220, 7),
        item("ellipse", 420, 80, 260, 260, 5),
        item("triangle", 720, 90, 280, 250, 6),
        item("line", 90, 400, 380, 60, 0),
        item("arrow", 560, 470, 400, -70, 3),
        draw,
        text,
        sticker,
    };
}
