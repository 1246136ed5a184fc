#pragma once

#include <QString>

#include <array>
#include <optional>

// The eight tools, in dock order (also the snapshot order). Stored by raw text.
enum class Tool { browser, calendar, todo, notes, sheet, canvas, clock, settings };

inline constexpr std::array<Tool, 8> kAllTools = {
    Tool::browser, Tool::calendar, Tool::todo, Tool::notes,
    Tool::sheet, Tool::canvas, Tool::clock, Tool::settings,
};

QString rawValue(Tool tool);
// Exact, case-sensitive; anything else gives nothing.
std::optional<Tool> toolFromRaw(const QString& raw);

// The tool's name (the dock's tooltip and accessible name, a header title)
// and the name of its symbol.
QString toolLabel(Tool tool);
QString toolSymbol(Tool tool);
