/*
 * Gives each tool a ToolPlaceholder under the caller's parent, ignoring the model.
 */
#include "app/gui/ToolViews.h"

#include "panel/ToolPlaceholder.h"

QWidget* makeToolView(Tool tool, AppModel& model, QWidget* parent)
{
    Q_UNUSED(model);
    return new ToolPlaceholder(tool, parent);
}
