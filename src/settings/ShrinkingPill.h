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

    // Other labels the pill shows for a while ("Copied"): it is always as
    // wide as the widest of them and its own, so a passing label moves
    // nothing around it.
    void setPassingLabels(const QStringList& labels);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The label as drawn in the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QStringList m_steadyLabels;
};
