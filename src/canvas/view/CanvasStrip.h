#pragma once

#include "panel/ToolStrip.h"

#include <QMap>

class CanvasViewModel;
class ToolButton;
class ToolMenu;

// The canvas tool's strip: Image, the shapes, Line, Arrow, Draw, Text and
// Sticker; the canvas size menu and Background; the two zoom buttons. The
// Draw, Sticker and Background buttons show whether their mode or picker is
// on; the zoom buttons fade out at the ends of the zoom range. While the
// canvas's size can't be drawn, the size menu is brought into view.
class CanvasStrip : public ToolStrip
{
    Q_OBJECT
public:
    // `openImage` runs the tool's picture import (it needs the panel's dialog).
    CanvasStrip(CanvasViewModel& model, std::function<void()> openImage, QWidget* parent = nullptr);

    // The controls by label ("Rectangle", "Zoom in"); the size menu is "Canvas size".
    ToolButton* button(const QString& label) const { return m_buttons.value(label); }
    ToolMenu* sizeMenu() const { return m_sizeMenu; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    ToolButton* addButton(const QString& symbol, const QString& label, std::function<void()> action);
    void refresh();
    void showSizeMenuWhenNeeded();

    CanvasViewModel& m_model;
    QMap<QString, ToolButton*> m_buttons;
    ToolMenu* m_sizeMenu;
};
