#pragma once

#include <QAbstractButton>

// A chromeless button showing one symbol in a fixed box: the header's icon
// buttons, the to-do tool's add button, check boxes, bells and crosses. The
// colour is read from the palette at paint time, so tone and appearance
// changes reach it at once. Tab reaches it (a click leaves the keyboard where
// it was); it then shows the focus mark, and Space or Return presses it.
class SymbolButton : public QAbstractButton
{
    Q_OBJECT
public:
    // faded: the primary colour at 0.55, as header buttons draw.
    enum class Tint { accent, secondary, faded };

    SymbolButton(const QString& symbol, double pointSize, Tint tint, QSize box, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol) { setSymbol(symbol, m_tint); }
    void setSymbol(const QString& symbol, Tint tint);
    Tint tint() const { return m_tint; }
    // Help text and accessibility label together (either may be left empty).
    void setLabels(const QString& help, const QString& accessible);
    // How strongly the whole button is drawn (tools fade disabled buttons to 0.35).
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }

    QSize sizeHint() const override { return m_box; }

protected:
    // Header buttons keep their look while pressed; the others dim.
    void setDimsWhenDown(bool dims) { m_dimsWhenDown = dims; }
    void paintEvent(QPaintEvent*) override;

private:
    QString m_symbol;
    double m_pointSize;
    Tint m_tint;
    QSize m_box;
    double m_opacity = 1;
    bool m_dimsWhenDown = true;
};
