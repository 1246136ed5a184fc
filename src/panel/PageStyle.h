#pragma once

#include "panel/Surface.h"

class QPainter;
class QPainterPath;

// The sheet of paper a tool's main working area sits on: the card's layers
// on a shape whose top corners are rounded 8 and bottom corners square. The
// content is cut to that shape, and the hairline shows along the top and the
// sides only.
class PageStyle : public Surface
{
    Q_OBJECT
public:
    static constexpr double kRadius = 8;

    explicit PageStyle(QWidget* parent = nullptr);
    static PageStyle* wrap(QWidget* content, QWidget* parent = nullptr);

    static QPainterPath shape(const QSizeF& size);
    static void paintBackground(QPainter& painter, const QSizeF& size, const QPalette& palette);
    // The border along the top and the sides; the bottom stays open.
    static void paintHairline(QPainter& painter, const QSizeF& size, const QPalette& palette);
    // The whole page look over `rect`, without content: background and hairline.
    static void paint(QPainter& painter, const QRectF& rect, const QPalette& palette);

protected:
    void paintBackground(QPainter& painter) const override;
    void paintOutline(QPainter& painter) const override;
    void resizeEvent(QResizeEvent* event) override;
};
