#pragma once

#include <QPointer>
#include <QWidget>

class CanvasViewModel;
class SwatchPicker;
class QAbstractButton;

// The canvas tool's floating pickers, over the top of its page while one is
// open: the fill colour, outline and background swatches or the sticker
// grid, on a card near the top edge. Around the card lies a scrim that can't
// be seen: a click on it closes the picker without a change. The picker
// shown, and what a pick changes, come from the view model. Swatches and
// stickers are reached with Tab and picked with Space or Return; Escape
// closes the picker.
class CanvasPickers : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kCardRadius = 8;

    explicit CanvasPickers(CanvasViewModel& model, QWidget* parent = nullptr);

    QWidget* card() const { return m_card; }
    // The swatches shown, or nothing while the sticker grid is up.
    SwatchPicker* swatches() const { return m_swatches; }
    QList<QAbstractButton*> stickerButtons() const { return m_stickers; }

    // The picker card look, shared with the element bar: the window colour
    // at 0.55 in a rectangle rounded 8, a hairline inside it in the primary
    // colour at 0.15, and a black shadow at 0.15 one point down.
    static void paintCard(QPainter& painter, const QRectF& card, const QPalette& palette);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();
    void placeCard();
    void focusChoice();

    CanvasViewModel& m_model;
    QWidget* m_card;
    QWidget* m_content = nullptr;
    SwatchPicker* m_swatches = nullptr;
    QList<QAbstractButton*> m_stickers;
    // The control whose keys opened the picker, given the keyboard back.
    QPointer<QWidget> m_opener;
};
