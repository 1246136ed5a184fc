#pragma once

#include "core/Tool.h"

#include <QWidget>

// Stands in for a tool whose view is not there yet: its header with the
// tool's name, over empty space.
class ToolPlaceholder : public QWidget
{
    Q_OBJECT
public:
    explicit ToolPlaceholder(Tool tool, QWidget* parent = nullptr);
    Tool tool() const { return m_tool; }

private:
    Tool m_tool;
};
