/*
 * Turns lists of items into menu actions; documents and commands take the same path, and only the
 * documents are followed by a divider.
 */
#include "panel/DocumentMenu.h"

#include "panel/KitSupport.h"

#include <QMenu>

namespace DocumentMenu {

void addDocuments(QMenu& menu, const QList<Item>& documents)
{
    addCommands(menu, documents);
    menu.addSeparator();
}

void addCommands(QMenu& menu, const QList<Item>& commands)
{
    for (const Item& item : commands) {
        QAction* action = menu.addAction(Kit::escapeMnemonic(item.text));
        // The action keeps its own copy of the callback, so the list may go once the menu is
        // filled.
        QObject::connect(action, &QAction::triggered, action, [run = item.run] {
            if (run)
                run();
        });
        if (item.destructive)
            action->setProperty("destructive", true);
    }
}

void fill(QMenu& menu, const QList<Item>& documents, const QList<Item>& commands)
{
    menu.clear();
    addDocuments(menu, documents);
    addCommands(menu, commands);
}

} // namespace DocumentMenu
