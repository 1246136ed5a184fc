#pragma once

#include "panel/Surface.h"

class QPainter;
class QPainterPath;

// A rounded card for a group of controls or figures: full-strength frost
// under a white wash (0.5 in the light appearance, 0.07 in the dark one), the
// content, and over it a 1-point hairline in the primary colour at 0.1.
// Cards do not cut their content.
class CardStyle : public Surface
{
    Q_OBJECT
public:
    explicit CardStyle(double radius, QWidget* parent = nullptr);
    // Puts `content` on a new card (the card takes it over) and returns the card.
    static CardStyle* wrap(QWidget* content, double radius, QWidget* parent = nullptr);

    double radius() const { return m_radius; }

    // The layers behind the content, and the hairline over it.
    static void paintBackground(QPainter& painter, const QRectF& rect, double radius, const QPalette& palette);
    static void paintHairline(QPainter& painter, const QRectF& rect, double radius, const QPalette& palette);
    // The wash of the appearance (shared with pages), the colour of frost and
    // wash together, and the hairline's colour.
    static QColor tint(const QPalette& palette);
    static QColor fill(const QPalette& palette);
    static QColor hairline(const QPalette& palette);
    static QPainterPath shape(const QRectF& rect, double radius);

protected:
    void paintBackground(QPainter& painter) const override;
    void paintOutline(QPainter& painter) const override;

private:
    double m_radius;
};
