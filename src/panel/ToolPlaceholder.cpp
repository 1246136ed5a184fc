/*
 * Puts a header with the tool's label at the top of an otherwise empty widget; the stretch below
 * takes the remaining height and holds the header up there.
 */
#include "panel/ToolPlaceholder.h"

#include "panel/PanelHeader.h"

#include <QVBoxLayout>

ToolPlaceholder::ToolPlaceholder(Tool tool, QWidget* parent)
    : QWidget(parent)
    , m_tool(tool)
{
    setObjectName(QStringLiteral("placeholder.") + rawValue(tool));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new PanelHeader(this);
    header->addLeading(new HeaderTitle(toolLabel(tool)));
    layout->addWidget(header);
    layout->addStretch(1);
}
