#pragma once

#include <QAbstractButton>

// The small on/off switch of the settings: a capsule track with a round
// knob, filled with the accent while on, with an optional label before it.
// Only a click or the space key changes it by itself; `clicked` reports
// those, while `setChecked` from code is quiet about who asked.
class MiniSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kTrackWidth = 26, kTrackHeight = 15;

    explicit MiniSwitch(const QString& label = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // A label that doesn't fit is cut with an ellipsis.
    QSize minimumSizeHint() const override;

    // The track's place inside the widget.
    QRect trackRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;
};
