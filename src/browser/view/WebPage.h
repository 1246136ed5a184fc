#pragma once

#include <QPointer>
#include <QWidget>

class WebView;

// The page area's host for the model's one web view. The view is handed in,
// shown here and given back (never deleted) when this host goes, so the page,
// its history and its scroll position outlive the tool view. The page is laid
// out 375 points wide and scaled down to narrower areas.
class WebPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kLayoutWidth = 375;
    // The page zoom for an area `width` points wide: narrower areas scale the
    // page down, wider ones show it at its natural size.
    static double zoomFor(double width);

    explicit WebPage(QWidget* parent = nullptr);
    ~WebPage() override;

    void setView(WebView* view);
    WebView* view() const;
    QWidget* viewWidget() const { return m_widget; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateZoom();

    WebView* m_view = nullptr;
    QPointer<QWidget> m_widget;
};
