#pragma once

#include <QLineEdit>

class SheetViewModel;

// The in-cell editor: a plain single-line field laid exactly over the edited
// cell, showing the draft, with the accent outline that also covers the grid
// lines above and left of the cell. Return, Tab and Escape end the edit.
class CellEditor : public QLineEdit
{
    Q_OBJECT
public:
    CellEditor(SheetViewModel& model, QWidget* parent);

    // Places the editor over a cell of that reference and size (grid coordinates).
    void place(const QString& ref, const QRectF& cellRect);
    const QString& ref() const { return m_ref; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool endingKey(QKeyEvent* event);

    SheetViewModel& m_model;
    QString m_ref;
};
