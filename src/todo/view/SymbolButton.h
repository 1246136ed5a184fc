#pragma once

#include <QAbstractButton>

// A chromeless button showing one symbol in a fixed box: the to-do tool's add
// button, check boxes, bells and crosses. The colour is read from the palette
// at paint time, so tone and appearance changes reach it at once. Tab reaches
// it (a click leaves the keyboard where it was); it then shows the focus mark,
// and Space or Return presses it.
class SymbolButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Tint { accent, secondary };

    SymbolButton(const QString& symbol, double pointSize, Tint tint, QSize box, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol, Tint tint);
    Tint tint() const { return m_tint; }
    // Help text and accessibility label together (either may be left empty).
    void setLabels(const QString& help, const QString& accessible);

    QSize sizeHint() const override { return m_box; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_symbol;
    double m_pointSize;
    Tint m_tint;
    QSize m_box;
};
