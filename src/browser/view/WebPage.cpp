#include "browser/view/WebPage.h"

#include "browser/WebView.h"
#include "browser/view/DropWebView.h"

#include <cmath>

double WebPage::zoomFor(double width)
{
    return std::min(width / kLayoutWidth, 1.0);
}

WebPage::WebPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("browser.page"));
}

WebPage::~WebPage()
{
    // The view belongs to the model: hand it back instead of deleting it.
    if (m_widget) {
        m_widget->hide();
        m_widget->setParent(nullptr);
    }
}

void WebPage::setView(WebView* view)
{
    DropWebView* widget = DropWebView::from(view);
    if (!widget || widget == m_widget)
        return;
    m_view = view;
    m_widget = widget;
    widget->setParent(this);
    widget->setGeometry(rect());
    widget->show();
    updateZoom();
}

WebView* WebPage::view() const
{
    return m_widget ? m_view : nullptr;
}

void WebPage::resizeEvent(QResizeEvent*)
{
    if (m_widget)
        m_widget->setGeometry(rect());
    updateZoom();
}

void WebPage::updateZoom()
{
    WebView* web = view();
    if (!web || width() <= 0)
        return;
    // Written only on a real move, so a resize by a point does not relayout the page.
    const double zoom = zoomFor(width());
    if (std::abs(web->zoom() - zoom) > 0.01)
        web->setZoom(zoom);
}
