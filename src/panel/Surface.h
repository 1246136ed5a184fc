#pragma once

#include <QWidget>

class QPainter;

// What cards and pages share: a painted background under one content widget
// that fills it, and an outline drawn over the content (by a child kept on
// top that lets the pointer through), so the content never covers the edge.
class Surface : public QWidget
{
    Q_OBJECT
public:
    // The surface takes the content over; an earlier one is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

protected:
    explicit Surface(QWidget* parent);

    virtual void paintBackground(QPainter& painter) const = 0;
    virtual void paintOutline(QPainter& painter) const = 0;

    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* m_content = nullptr;
    QWidget* m_outline;
};
