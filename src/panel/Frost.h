#pragma once

#include <QWidget>

class QPainter;
class QPainterPath;

// The panel's layered translucent background: a glass backdrop, a black or
// white tint by appearance and a faint wash of the accent, all scaled by a
// strength from 0 to 1. It fills whatever it is given and reads the
// appearance and accent from its palette at paint time.
class Frost : public QWidget
{
    Q_OBJECT
public:
    explicit Frost(double strength, QWidget* parent = nullptr);

    double strength() const { return m_strength; }

    // The three layers over `rect`, with the colours of `palette`.
    static void paint(QPainter& painter, const QRectF& rect, double strength, const QPalette& palette);
    static void paint(QPainter& painter, const QPainterPath& shape, double strength, const QPalette& palette);

    // The stand-in for the blurred backdrop the desktop cannot give us: an
    // opaque material colour of the appearance (see Glass in Frost.cpp).
    static QColor glass(const QPalette& palette);
    // The three layers laid over one another, as one colour.
    static QColor color(double strength, const QPalette& palette);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_strength;
};
