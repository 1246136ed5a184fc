/*
 * Watches the whole application's events through a filter on qApp, picks out zoom gestures aimed
 * at the panel's window and passes them to the canvas area. install and remove bracket the time it
 * listens, and both can be repeated without effect.
 */
#include "canvas/view/CanvasPinch.h"

#include "canvas/view/CanvasArea.h"
#include "canvas/view/CanvasView.h"
#include "canvas/view/CanvasViewModel.h"
#include "core/PanelController.h"
#include "root/AppModel.h"

#include <QCoreApplication>
#include <QNativeGestureEvent>
#include <QWindow>

CanvasPinch::CanvasPinch(CanvasView& view)
    : QObject(&view)
    , m_view(view)
{
}

CanvasPinch::~CanvasPinch()
{
    if (m_installed)
        qApp->removeEventFilter(this);
}

void CanvasPinch::install()
{
    if (m_installed)
        return;
    qApp->installEventFilter(this);
    m_installed = true;
    // Published in the view's shared state only while the filter is in place; remove clears it
    // again.
    m_view.state().pinchMonitor = this;
}

void CanvasPinch::remove()
{
    if (!m_installed)
        return;
    qApp->removeEventFilter(this);
    m_installed = false;
    m_view.state().pinchMonitor = nullptr;
}

bool CanvasPinch::eventFilter(QObject* watched, QEvent* event)
{
    // Gestures are looked at once, where they reach a window, before any
    // widget sees them.
    if (event->type() != QEvent::NativeGesture || !watched->isWindowType())
        return false;
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() != Qt::ZoomNativeGesture)
        return false;
    if (!m_view.appModel().panel)
        return false;
    QWidget* panelWindow = m_view.window();
    // The filter sees the native QWindow here, not the QWidget, so the handles are compared.
    if (!panelWindow || watched != panelWindow->windowHandle())
        return false;
    CanvasArea* area = m_view.area();
    // The gesture's position is relative to the window, while the area zooms around a point of its
    // own.
    const QPointF at = area->mapFrom(panelWindow, gesture->position());
    area->zoomAround(at, gesture->value());
    return true;
}
