#include "panel/PageStyle.h"

#include "panel/CardStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

class PageHairline : public QWidget
{
public:
    explicit PageHairline(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Drawn on the shape stretched 2 points below the page, then cut to
        // the page: the bottom edge falls outside.
        p.setClipPath(PageStyle::shape(QSizeF(size())));
        CardStyle::paintHairline(p, PageStyle::shape(QSizeF(width(), height() + 2)), palette());
    }
};

} // namespace

PageStyle::PageStyle(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_hairline = new PageHairline(this);
}

PageStyle* PageStyle::wrap(QWidget* content, QWidget* parent)
{
    auto* page = new PageStyle(parent);
    page->setContent(content);
    return page;
}

void PageStyle::setContent(QWidget* content)
{
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content)
        layout()->addWidget(content);
    m_hairline->raise();
}

QPainterPath PageStyle::shape(const QSizeF& size)
{
    // Built per size; rounded top corners, square bottom ones.
    const double r = std::min({kRadius, size.width() / 2, size.height()});
    const double w = size.width(), h = size.height();
    QPainterPath path;
    path.moveTo(0, h);
    path.lineTo(0, r);
    path.arcTo(QRectF(0, 0, 2 * r, 2 * r), 180, -90);
    path.lineTo(w - r, 0);
    path.arcTo(QRectF(w - 2 * r, 0, 2 * r, 2 * r), 90, -90);
    path.lineTo(w, h);
    path.closeSubpath();
    return path;
}

void PageStyle::paint(QPainter& painter, const QRectF& rect, const QPalette& palette)
{
    painter.save();
    painter.translate(rect.topLeft());
    const QSizeF size = rect.size();
    const QPainterPath page = shape(size);
    CardStyle::paintBackground(painter, page, palette);
    painter.setClipPath(page);
    CardStyle::paintHairline(painter, shape(QSizeF(size.width(), size.height() + 2)), palette);
    painter.restore();
}

void PageStyle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    CardStyle::paintBackground(p, shape(QSizeF(size())), palette());
}

void PageStyle::resizeEvent(QResizeEvent*)
{
    m_hairline->setGeometry(rect());
    m_hairline->raise();
    // The content is cut to the page, rounded top corners included.
    if (!isWindow())
        setMask(QRegion(shape(QSizeF(size())).toFillPolygon().toPolygon()));
}
