#pragma once

#include <QWidget>

// The frame of a small floating card (the formula bar's help, the to-do
// reminder times): the content on the opaque floating material in a rectangle
// rounded 7, a 1-point border inside it in the primary colour at 0.12, a
// soft black shadow 2 points downwards, and outer room of 4 on the left and
// right and 2 on top. The content's own inner spacing is the caller's.
class PopupCard : public QWidget
{
    Q_OBJECT
public:
    explicit PopupCard(QWidget* content, QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }
    // The card itself within the outer room.
    QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* m_content;
    QWidget* m_border;
};

// Frames `content` as a popup card; the card takes it over.
PopupCard* popupCard(QWidget* content, QWidget* parent = nullptr);
