#pragma once

#include <QWidget>

// One of the tool's two figure tiles: a small secondary title over a bold
// value with even digits, each on one line, shrinking to 0.8 of its size
// before it is cut. Read out as one element: title, then value.
class ClockTile : public QWidget
{
    Q_OBJECT
public:
    ClockTile(const QString& title, QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString title() const { return m_title; }
    QString value() const { return m_value; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_title;
    QString m_value;
};
