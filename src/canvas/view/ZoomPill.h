#pragma once

#include <QAbstractButton>
#include <QWidget>

class CanvasViewModel;
class QGraphicsOpacityEffect;
class QVariantAnimation;
class ToolButton;

// The canvas tool's zoom pill: "Zoom out", the on-screen scale as a
// percentage (a click fits the whole canvas) and "Zoom in" on a capsule. It
// shows with every zoom action and fades out (0.3 s) when the view model
// says its two seconds are over; hidden, it takes no clicks and is not read
// out.
class ZoomPill : public QWidget
{
    Q_OBJECT
public:
    explicit ZoomPill(CanvasViewModel& model, QWidget* parent = nullptr);

    ToolButton* zoomOutButton() const { return m_out; }
    ToolButton* zoomInButton() const { return m_in; }
    QAbstractButton* percentButton() const { return m_percent; }
    // Fully shown (not hidden and not fading).
    bool isShown() const;

    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void followVisibility();

    CanvasViewModel& m_model;
    ToolButton* m_out;
    QAbstractButton* m_percent;
    ToolButton* m_in;
    QGraphicsOpacityEffect* m_opacity;
    QVariantAnimation* m_fade;
};
