#pragma once

#include <QList>
#include <QString>

#include <functional>

class QMenu;

// A document tool's title menu, built the same way in every tool: its
// documents in order, each choosing itself, a divider, then the tool's
// commands ("New Note", "Open Markdown File…", "Export Note…", "Delete
// Note…").
namespace DocumentMenu {

struct Item {
    // Shown as typed: an "&" stays an "&".
    QString text;
    std::function<void()> run;
    // Deleting: the action carries the "destructive" property.
    bool destructive = false;
};

// The documents, then a divider.
void addDocuments(QMenu& menu, const QList<Item>& documents);
void addCommands(QMenu& menu, const QList<Item>& commands);
// Both, after emptying the menu (it is refilled each time it opens).
void fill(QMenu& menu, const QList<Item>& documents, const QList<Item>& commands);

} // namespace DocumentMenu
