#pragma once

#include <QAbstractButton>

// The small on/off switch of the settings: a capsule track with a round
// knob, filled with the accent while on, with an optional label before it.
// A label too long for the width wraps over more lines, whole words kept
// whole, and the track stays beside it, centred on the label.
// Every way of turning it is the user's: a click, Space or Return, or an
// assistive tool's press or toggle action (which toggles without a click).
// `switched` reports each of them; the owner shows a state it decided with
// `showChecked`, which is quiet.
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

    // Shows `on` without reporting it as the user's turn.
    void showChecked(bool on);

Q_SIGNALS:
    // The user turned the switch, by whatever means.
    void switched(bool on);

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

    bool m_showing = false;
};
