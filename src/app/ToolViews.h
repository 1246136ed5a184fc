#pragma once

#include "core/Tool.h"

class AppModel;
class QWidget;

// Builds a fresh view of one tool each time it is shown.
QWidget* makeToolView(Tool tool, AppModel& model, QWidget* parent);
