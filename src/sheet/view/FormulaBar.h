#pragma once

#include "panel/CardStyle.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

class AppModel;
class SheetViewModel;

// The formula bar's value field: the draft of the selected cell, shared with
// the in-cell editor. Return stores it and moves one row down; Escape drops it.
class FormulaField : public QLineEdit
{
    Q_OBJECT
public:
    FormulaField(SheetViewModel& model, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    SheetViewModel& m_model;
};

// One of the bar's two marks: a small bold glyph, in the accent or in the
// secondary text colour, that runs its action.
class BarMark : public QAbstractButton
{
    Q_OBJECT
public:
    BarMark(const QString& symbol, const QString& label, bool accent, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_symbol;
    bool m_accent;
};

// The one-line card between the toolbar and the grid: the name box (which
// cells are selected), the value field, and while an edit is pending a
// cancel and an accept mark. It never writes the store itself: the view
// state's commit and cancel do.
class FormulaBar : public CardStyle
{
    Q_OBJECT
public:
    FormulaBar(SheetViewModel& model, QWidget* parent = nullptr);

    QLabel* nameBox() const { return m_nameBox; }
    FormulaField* field() const { return m_field; }
    BarMark* cancelMark() const { return m_cancel; }
    BarMark* acceptMark() const { return m_accept; }

private:
    void refresh();
    void followField();

    SheetViewModel& m_model;
    QLabel* m_nameBox;
    FormulaField* m_field;
    BarMark* m_cancel;
    BarMark* m_accept;
};
