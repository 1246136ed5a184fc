#pragma once

#include "notes/InlineMarkdown.h"

#include <QColor>
#include <QFont>
#include <QTextDocument>
#include <QWidget>

// Text of one formatted-view row, painted from a text document: selectable
// with the mouse, copied with the usual shortcut or the context menu, links
// followed with a click. A click that selects nothing is reported, so the
// row around it can answer it (a check item ticks).
class SelectableText : public QWidget
{
    Q_OBJECT
public:
    explicit SelectableText(QWidget* parent = nullptr);

    // Inline markdown runs in a base font; code runs take `codeFont`, links
    // the accent.
    void setRuns(const QList<InlineRun>& runs, const QFont& font, const QFont& codeFont);
    // Text shown exactly as written.
    void setPlainText(const QString& text, const QFont& font);
    // Text that sets no colour of its own is drawn in the appearance's
    // primary colour, or its secondary one; both are read at paint time, so
    // a switch to the dark appearance reaches shown rows at once.
    void setSecondary(bool secondary);
    // Every run struck through (a done check item).
    void setStruckThrough(bool struck);

    QTextDocument& document() { return m_document; }
    QString text() const { return m_document.toPlainText(); }
    QString selectedText() const;
    void selectAll();
    void clearSelection();

    // The height the text needs at a width, and the natural width of its
    // longest line.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    double idealWidth() const;
    // The first line's baseline and height, for markers beside it.
    double firstBaseline() const;
    double firstLineHeight() const;

    // Where a link starts at this point of the widget; empty for none.
    QString linkAt(const QPointF& point) const;

Q_SIGNALS:
    void clicked();
    void linkActivated(const QString& href);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int positionAt(const QPointF& point) const;
    void copy() const;
    void layoutFor(int width) const;
    void colorLinks();

    mutable QTextDocument m_document;
    bool m_secondary = false;
    int m_anchor = -1;
    int m_position = -1;
    QPointF m_pressPoint;
    bool m_pressed = false;
    bool m_dragging = false;
    QString m_pressedLink;
};
