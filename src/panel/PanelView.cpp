/*
 * Hosts one tool view at a time, built by the factory and rebuilt whenever the preferences report
 * a tool change.
 */
#include "panel/PanelView.h"

#include "app/AppModel.h"
#include "app/Prefs.h"

#include <QVBoxLayout>

PanelView::PanelView(AppModel& model, ToolViewFactory factory, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_factory(std::move(factory))
{
    setObjectName(QStringLiteral("panel.root"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(m_model.prefs, &Prefs::toolChanged, this, &PanelView::showTool);
    showTool();
}

void PanelView::showTool()
{
    // Deleting the old widget also takes it out of the layout; on the first call the pointer is
    // still null.
    delete m_toolView;
    m_toolView = m_factory ? m_factory(m_model.prefs->tool(), m_model, this) : new QWidget(this);
    layout()->addWidget(m_toolView);
}
