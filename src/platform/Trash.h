#pragma once

#include <QString>

// Moves a file to the user's freedesktop Trash. Nothing is ever deleted outright.
namespace Trash {
bool moveToTrash(const QString& path);
}
