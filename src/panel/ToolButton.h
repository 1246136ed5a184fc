#pragma once

#include <QAbstractButton>
#include <QWidget>

class QPainter;

// The glyph of a toolbar button: a symbol at 10 points, or else a short text
// at 9.5 points bold rounded, centred in a 20 by 18 frame. Off: primary at 0.7
// on nothing; on: the accent on a rounded plate of the accent at 0.18. The
// accent is read from the palette, so a change of tone shows at once.
class ToolIcon : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kSize {20, 18};

    ToolIcon(const QString& symbol, const QString& text, bool on, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setText(const QString& text);
    void setOn(bool on);
    bool isOn() const { return m_on; }

    // Draws the icon into `frame` (20 by 18) with the colours of `palette`.
    static void paint(QPainter& painter, const QRectF& frame, const QString& symbol, const QString& text,
                      bool on, const QPalette& palette);

    QSize sizeHint() const override { return kSize; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_symbol;
    QString m_text;
    bool m_on;
};

// An icon-sized toolbar command: only its ToolIcon is drawn, the whole 20 by
// 18 frame takes clicks, and its label is the tooltip and accessible name.
// Tab reaches it (a click leaves the keyboard where it was); it then shows
// the focus mark, and Space or Return runs it.
// `on` shows the command's state (the active cell is bold, say): the button
// is then checked and reports itself selected. A click runs the command and
// leaves `on` to the caller.
class ToolButton : public QAbstractButton
{
    Q_OBJECT
public:
    ToolButton(const QString& symbol, const QString& text, const QString& label, bool on = false,
               QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    QString label() const { return m_label; }
    bool isOn() const { return isChecked(); }
    void setSymbol(const QString& symbol);
    // The short text shown when there is no symbol (".0").
    void setFaceText(const QString& text);
    void setLabel(const QString& label);
    void setOn(bool on) { setChecked(on); }
    // How strongly the button is drawn (tools fade disabled ones to 0.35).
    void setOpacity(double opacity);

    QSize sizeHint() const override { return ToolIcon::kSize; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void nextCheckState() override {}

private:
    QString m_symbol;
    QString m_text;
    QString m_label;
    double m_opacity = 1;
};

// The thin separator between groups of toolbar items: a line 1 wide and 12
// high in the primary colour at 0.15, with 3 points of room on each side.
class ToolDivider : public QWidget
{
    Q_OBJECT
public:
    explicit ToolDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};
