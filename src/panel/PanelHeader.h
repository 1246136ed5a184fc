#pragma once

#include "panel/SymbolButton.h"

#include <QLabel>
#include <QWidget>

class QHBoxLayout;

// The header row every tool view opens with: its leading part on the left,
// its trailing part on the right, 22 points high, inset 10 left and right,
// 8 above and 5 below.
class PanelHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 22;

    explicit PanelHeader(QWidget* parent = nullptr);

    void addLeading(QWidget* widget);
    // Trailing parts join the row one by one, 6 points apart.
    void addTrailing(QWidget* widget);

private:
    QHBoxLayout* m_leading;
    QHBoxLayout* m_row;
};

// One line of plain text, cut at the tail with an ellipsis when it has less
// room than it needs. Never interprets rich text.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as drawn in the current width (ends in "…" when cut).
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent*) override;
    virtual QColor textColor() const;
};

// A tool's title: 13-point bold rounded, primary colour.
class HeaderTitle : public ElidedLabel
{
    Q_OBJECT
public:
    explicit HeaderTitle(const QString& text = {}, QWidget* parent = nullptr);
};

// A line under or beside a title: 10.5-point rounded, secondary colour.
class HeaderSubtitle : public ElidedLabel
{
    Q_OBJECT
public:
    explicit HeaderSubtitle(const QString& text = {}, QWidget* parent = nullptr);

protected:
    QColor textColor() const override;
};

// A chromeless header icon button, 22 by 22: the symbol at 12 points in the
// primary colour at 0.55. Its label is both tooltip and accessible name. Tab
// reaches it and it then shows the focus mark.
class HeaderButton : public SymbolButton
{
    Q_OBJECT
public:
    HeaderButton(const QString& symbol, const QString& label, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString& label);

private:
    QString m_label;
};

// The header button that makes a new document: "plus.circle".
class NewButton : public HeaderButton
{
    Q_OBJECT
public:
    explicit NewButton(const QString& label, QWidget* parent = nullptr);
};
