#pragma once

#include <QWidget>

class ClockViewModel;

// The countdown ring: a faint accent track, the accent arc of the period
// still to go (starting at the top, running clockwise) and, in the middle,
// the time left over "focus left" or "break left". One accessibility
// element, "clock.ring", that says the same in words.
class ClockRing : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kLineWidth = 8;
    static constexpr double kPadding = 4;

    explicit ClockRing(const ClockViewModel& view, QWidget* parent = nullptr);

    // Takes the clock's current values; repaints only when they changed.
    void refresh();

    double shownShare() const { return m_share; }
    QString shownTime() const { return m_time; }
    QString shownCaption() const { return m_caption; }
    // The square the circle is stroked along.
    QRectF circleRect() const;

    // The track's colour as it shows on the card.
    static QColor trackColor(const QPalette& palette);

    QSize sizeHint() const override { return {110, 110}; }
    QSize minimumSizeHint() const override { return {60, 60}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    const ClockViewModel& m_view;
    double m_share = 1;
    QString m_time;
    QString m_caption;
};
