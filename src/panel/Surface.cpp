/*
 * Stacks three layers: the background painted by the surface itself, the content in a layout
 * without margins, and a child widget that paints the outline through a callback. Subclasses
 * supply the two paint methods, while this code keeps the outline as large as the surface and on
 * top.
 */
#include "panel/Surface.h"

#include <QPainter>
#include <QVBoxLayout>

#include <functional>

namespace {

// Draws its surface's outline above the content.
class SurfaceOutline : public QWidget
{
public:
    SurfaceOutline(QWidget* parent, std::function<void(QPainter&)> paint)
        : QWidget(parent)
        , m_paint(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        m_paint(p);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

} // namespace

Surface::Surface(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The outline paints with the surface's own palette and size.
    m_outline = new SurfaceOutline(this, [this](QPainter& p) { paintOutline(p); });
}

void Surface::setContent(QWidget* content)
{
    // Deferred deletion lets content be replaced from within one of its own event handlers.
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content)
        layout()->addWidget(content);
    // A newly added child stacks on top, so the outline is raised again.
    m_outline->raise();
}

void Surface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintBackground(p);
}

void Surface::resizeEvent(QResizeEvent*)
{
    m_outline->setGeometry(rect());
    m_outline->raise();
}
