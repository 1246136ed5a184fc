#pragma once

#include "core/Tool.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class AppModel;
class ToolStrip;

// One tool's button in the dock: its symbol, in the accent on a faint accent
// plate while it is the current tool. Checked (and selected for assistive
// technology) exactly while it is the current tool. With the keyboard on it,
// it shows the focus mark; Space or Return chooses its tool.
class DockItem : public QAbstractButton
{
    Q_OBJECT
public:
    DockItem(Tool tool, QWidget* parent = nullptr);
    Tool tool() const { return m_tool; }

Q_SIGNALS:
    // Left or Right (-1 or +1), Home or End (the first or last item).
    void moveRequested(int step);
    void focusLeft();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The checked state follows the current tool, never the click itself.
    void nextCheckState() override {}

private:
    Tool m_tool;
};

// The row of the eight tools along the bottom of the panel: a dock strip
// padded 8 points on the left and 13 on the right, 32 high. A click shows
// that tool; the current tool's icon is always scrolled into view.
//
// From the keyboard the dock is one stop of the Tab order: Tab lands on the
// current tool's item, Left and Right (Home, End) move along the row, Space
// or Return chooses, and the next Tab leaves the dock.
class Dock : public QWidget
{
    Q_OBJECT
public:
    explicit Dock(AppModel& model, QWidget* parent = nullptr);

    ToolStrip* strip() const { return m_strip; }
    DockItem* item(Tool tool) const;
    // The width of each item: an eighth of the strip, at least 30.5 points.
    double itemWidth() const;
    static double itemWidthFor(double stripWidth);

    void select(Tool tool);
    // The 13 points of room the grip needs go on the left instead.
    void setGripOnLeft(bool onLeft);
    // The item Tab enters the dock on.
    DockItem* tabStop() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutItems();
    void showCurrent();
    void moveFocus(DockItem* from, int step);
    void setTabStop(DockItem* item);
    bool hasKeyboard() const;

    AppModel& m_model;
    ToolStrip* m_strip;
    QList<DockItem*> m_items;
    double m_width = 0;
};
