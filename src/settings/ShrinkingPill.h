#pragma once

#include <QPushButton>

// A pill button that may get less room than its label needs: its label is
// then cut with an ellipsis instead of pushing the card wider than the
// panel. At the narrowest panel the two support buttons share 194 points.
class ShrinkingPill : public QPushButton
{
    Q_OBJECT
public:
    ShrinkingPill(const QString& text, bool prominent, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // The label as drawn in the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent*) override;
};
