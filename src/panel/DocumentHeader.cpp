/*
 * Joins a title menu and a new-document button into one header and passes their signals on as its
 * own, leaving the documents themselves to its owner.
 */
#include "panel/DocumentHeader.h"

#include "panel/TitleMenu.h"

#include <QMenu>

DocumentHeader::DocumentHeader(const QString& kind, const QString& newLabel, QWidget* parent)
    : PanelHeader(parent)
    , m_titleMenu(new TitleMenu(kind, this))
    , m_newButton(new NewButton(newLabel, this))
{
    m_titleMenu->setCanRename(true);
    addLeading(m_titleMenu);
    addTrailing(m_newButton);
    connect(m_titleMenu, &TitleMenu::renamed, this, &DocumentHeader::renamed);
    connect(m_newButton, &QAbstractButton::clicked, this, &DocumentHeader::newRequested);
    // Filled just before it shows, so the builder sees the current documents; with no builder set,
    // the menu is left empty.
    connect(m_titleMenu->menu(), &QMenu::aboutToShow, this, [this] {
        QMenu* menu = m_titleMenu->menu();
        menu->clear();
        if (m_build)
            m_build(*menu);
    });
}

void DocumentHeader::setTitle(const QString& title)
{
    m_titleMenu->setTitle(title);
}

void DocumentHeader::setMenuBuilder(std::function<void(QMenu&)> build)
{
    m_build = std::move(build);
}
