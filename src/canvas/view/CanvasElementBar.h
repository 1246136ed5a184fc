#pragma once

#include "canvas/view/CanvasInspector.h"

#include <QWidget>

class CanvasViewModel;

// The floating bar of the canvas tool for the selected item: a drag handle
// that moves it, the inspector's controls for the item's kind, and the five
// actions. It shows in one row when that fits the width the canvas area
// offers, else in two (the actions under the controls), on the picker card
// look with its shadow painted in a margin around the card. The widgets are
// made again only when what they show changes, so a drag of the item does not
// rebuild the bar on every step.
class CanvasElementBar : public QWidget
{
    Q_OBJECT
public:
    // Room around the card for its shadow.
    static constexpr int kShadow = 5;

    explicit CanvasElementBar(CanvasViewModel& model, QWidget* parent = nullptr);

    // The width the bar may take (the canvas area's width less 8).
    void setOfferedWidth(int width);
    // The card as shown, without the shadow's margin (the view model's barSize).
    QSize cardSize() const { return m_card; }
    bool twoRows() const { return m_twoRows; }
    QWidget* handle() const { return m_handle; }
    // The control or action whose label is `label` (labels can change:
    // "Alignment, Left", "Rotate 90°, now 0°"); the first whose label starts
    // with `label` when none matches exactly.
    QWidget* control(const QString& label) const;
    QList<QWidget*> controlWidgets() const { return m_controlWidgets; }
    QList<QWidget*> actionWidgets() const { return m_actionWidgets; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void makeWidgets();
    void layOut();
    QWidget* makeWidget(int index, bool action);

    CanvasViewModel& m_model;
    QWidget* m_handle;
    QList<CanvasInspector::Control> m_controls;
    QList<CanvasInspector::Control> m_actions;
    QList<QWidget*> m_controlWidgets;
    QList<QWidget*> m_actionWidgets;
    int m_offered = 100'000;
    bool m_twoRows = false;
    QSize m_card;
};
