#pragma once

#include "panel/PanelHeader.h"

#include <functional>

class QMenu;
class TitleMenu;

// The header of every document tool (sheets, notes, canvases): leading, the
// title menu with the current document's name, which lists the documents
// and the tool's commands (new, open, export, delete) and renames the
// document on a double click; trailing, the new-document button.
class DocumentHeader : public PanelHeader
{
    Q_OBJECT
public:
    // `kind` names the documents ("Sheets"), `newLabel` is the new button's
    // label ("New sheet").
    DocumentHeader(const QString& kind, const QString& newLabel, QWidget* parent = nullptr);

    TitleMenu* titleMenu() const { return m_titleMenu; }
    NewButton* newButton() const { return m_newButton; }
    void setTitle(const QString& title);
    // The title menu is emptied and built again by `build` each time it
    // opens, so it always lists the documents as they are.
    void setMenuBuilder(std::function<void(QMenu&)> build);

Q_SIGNALS:
    // The name typed into the title, untrimmed: the tool's rename decides.
    void renamed(const QString& name);
    void newRequested();

private:
    TitleMenu* m_titleMenu;
    NewButton* m_newButton;
    std::function<void(QMenu&)> m_build;
};
