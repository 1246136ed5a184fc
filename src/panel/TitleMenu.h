#pragma once

#include <QString>
#include <QWidget>

class HeaderTitle;
class QLineEdit;
class QMenu;
class QToolButton;

// The current document's name at the left of a tool's header, followed by a
// chevron that opens the tool's document menu. While renaming is allowed, a
// click on the name turns it into an inline field; Return or leaving the
// field hands the typed text on exactly as typed (the tool's store trims it
// and decides), and Escape cancels. Tab reaches the name (Return, Space or F2
// begins renaming) and the chevron (Space or Return opens the menu).
class TitleMenu : public QWidget
{
    Q_OBJECT
public:
    // `kind` names the documents for help texts ("Notes").
    explicit TitleMenu(const QString& kind, QWidget* parent = nullptr);

    QString kind() const { return m_kind; }
    QString title() const { return m_title; }
    // A new title for the same document (renamed here or by another
    // program): an open rename keeps what is typed.
    void setTitle(const QString& title);
    // The document shown and its title: when another document becomes
    // current under an open rename, what was typed belongs to the old one
    // and is dropped rather than given to the new.
    void setDocument(const QString& document, const QString& title);
    bool canRename() const { return m_canRename; }
    void setCanRename(bool canRename);

    // The drop-down's entries: the tool adds its own actions here.
    QMenu* menu() const { return m_menu; }

    bool isEditing() const { return m_editing; }
    QWidget* titleLabel() const;
    QLineEdit* renameField() const { return m_field; }
    QToolButton* menuButton() const { return m_menuButton; }

    void beginRename();
    void commitRename();

Q_SIGNALS:
    // A committed rename, with the text exactly as typed (also empty).
    void renamed(const QString& text);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateTexts();
    void updateFieldWidth();

    QString m_kind;
    QString m_title;
    QString m_document;
    bool m_canRename = true;
    bool m_editing = false;
    bool m_cancelled = false;
    bool m_refocusTitle = false;
    HeaderTitle* m_titleLabel;
    QWidget* m_box;
    QLineEdit* m_field;
    QToolButton* m_menuButton;
    QMenu* m_menu;
};
