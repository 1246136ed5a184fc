#pragma once

#include <QWidget>

class QPainter;
class QPainterPath;

// The sheet of paper a tool's main working area sits on: the card's layers
// on a shape whose top corners are rounded 8 and bottom corners square. The
// content is cut to that shape, and the hairline shows along the top and the
// sides only.
class PageStyle : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kRadius = 8;

    explicit PageStyle(QWidget* parent = nullptr);
    static PageStyle* wrap(QWidget* content, QWidget* parent = nullptr);

    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    static QPainterPath shape(const QSizeF& size);
    static void paintBackground(QPainter& painter, const QSizeF& size, const QPalette& palette);
    // The border along the top and the sides; the bottom stays open.
    static void paintHairline(QPainter& painter, const QSizeF& size, const QPalette& palette);
    // The whole page look over `rect`, without content: background and hairline.
    static void paint(QPainter& painter, const QRectF& rect, const QPalette& palette);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* m_content = nullptr;
    QWidget* m_hairline;
};
