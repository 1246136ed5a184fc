#pragma once

#include <QObject>

class CanvasView;

// The canvas tool's pinch monitor: while the tool is on screen, every pinch
// (a native zoom gesture from the touchpad) that reaches the panel's window
// zooms the canvas around the pointer and goes no further. Pinches in other
// windows, or while there is no panel controller, pass unchanged.
class CanvasPinch : public QObject
{
    Q_OBJECT
public:
    explicit CanvasPinch(CanvasView& view);
    ~CanvasPinch() override;

    void install();
    void remove();
    bool isInstalled() const { return m_installed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CanvasView& m_view;
    bool m_installed = false;
};
