#pragma once

#include <QList>
#include <QWidget>

class QPushButton;

// A row of pill buttons that keeps their labels whole: side by side while
// the row is wide enough for all of them, else one under another. Only a
// pill wider than the whole row on its own is cut (see ShrinkingPill).
class PillRow : public QWidget
{
    Q_OBJECT
public:
    explicit PillRow(QWidget* parent = nullptr);

    // Takes the pill as a child; pills read, and take the keyboard, in the
    // order they are added.
    void addPill(QPushButton* pill);
    // Whether the pills share one line at `width`.
    bool fitsSideBySide(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placePills();

    QList<QPushButton*> m_pills;
};
