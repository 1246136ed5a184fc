#pragma once

#include "core/Tool.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class AppModel;
class ToolStrip;

// One tool's button in the dock: its symbol, in the accent on a faint accent
// plate while it is the current tool. Checked (and selected for assistive
// technology) exactly while it is the current tool.
class DockItem : public QAbstractButton
{
    Q_OBJECT
public:
    DockItem(Tool tool, QWidget* parent = nullptr);
    Tool tool() const { return m_tool; }

protected:
    void paintEvent(QPaintEvent*) override;
    // The checked state follows the current tool, never the click itself.
    void nextCheckState() override {}

private:
    Tool m_tool;
};

// The row of the eight tools along the bottom of the panel: a dock strip
// padded 8 points on the left and 13 on the right, 32 high. A click shows
// that tool; the current tool's icon is always scrolled into view.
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutItems();
    void showCurrent();

    AppModel& m_model;
    ToolStrip* m_strip;
    QList<DockItem*> m_items;
    double m_width = 0;
};
