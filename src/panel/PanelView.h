#pragma once

#include "app/Tool.h"

#include <QWidget>

#include <functional>

class AppModel;

// Builds the view of one tool; the application supplies it so the kit does not
// depend on the tools built from it.
using ToolViewFactory = std::function<QWidget*(Tool, AppModel&, QWidget* parent)>;

// The panel's root view: the current tool above the dock.
class PanelView : public QWidget
{
    Q_OBJECT
public:
    PanelView(AppModel& model, ToolViewFactory factory, QWidget* parent = nullptr);

    QWidget* currentToolView() const { return m_toolView; }

private:
    void showTool();

    AppModel& m_model;
    ToolViewFactory m_factory;
    QWidget* m_toolView = nullptr;
};
