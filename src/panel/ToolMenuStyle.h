#pragma once

#include <QString>
#include <QToolButton>

class QMenu;

// Makes a drop-down menu button behave like a toolbar's other buttons: a
// click on its face opens the menu, it keeps its ideal size, Tab reaches it
// (Space or Return opens the menu) but a click does not take the keyboard,
// and `label` is its tooltip and accessible name. The menu inherits the
// view's palette and font. Gives the button a menu when it has none.
void toolMenuStyle(QToolButton* button, const QString& label);

// A toolbar menu whose face is a ToolIcon (a symbol, or a short text such as
// "Aa"), drawn plain: no bezel, no pressed chrome, no menu indicator.
class ToolMenu : public QToolButton
{
    Q_OBJECT
public:
    ToolMenu(const QString& symbol, const QString& text, const QString& label, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    // The label follows what the menu acts on ("Sort by column B").
    void setLabel(const QString& label);
    void setSymbol(const QString& symbol);
    void setFaceText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_symbol;
    QString m_text;
    QString m_label;
};
