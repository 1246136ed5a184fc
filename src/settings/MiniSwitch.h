#pragma once

#include <QAbstractButton>

// The small on/off switch of the settings: a capsule track with a round
// knob, filled with the accent while on, with an optional label before it.
// A label too long for the width wraps over more lines, whole words kept
// whole, and the track stays beside it, centred on the label.
// Only a click or the space key changes it by itself; `clicked` reports
// those, while `setChecked` from code is quiet about who asked.
class MiniSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kTrackWidth = 26, kTrackHeight = 15;

    explicit MiniSwitch(const QString& label = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // As narrow as the label's longest word.
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    // The label's lines as they show at the current width.
    QStringList shownLines() const;

    // The track's place inside the widget.
    QRect trackRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    // The label laid out in a width, one entry per line: its start and length.
    struct Line {
        int start = 0;
        int length = 0;
    };
    QList<Line> lines(int width) const;
    int labelWidth(int width) const;
};
