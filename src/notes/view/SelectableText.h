#pragma once

#include "notes/InlineMarkdown.h"

#include <QColor>
#include <QFont>
#include <QTextDocument>
#include <QWidget>

#include <memory>
#include <vector>

// Text of one formatted-view row, painted from text documents: selectable
// with the mouse, copied with the usual shortcut or the context menu, links
// followed with a click. A click that selects nothing is reported, so the
// row around it can answer it (a check item ticks).
// Text with links takes Tab: Tab and Shift+Tab move from link to link (the
// current one ringed with the focus mark and named to assistive technology)
// before leaving, and Return follows the current link.
// Usually the text is one box filling the widget. A grid of cells (a table)
// is one widget too, holding one box per cell placed by its owner: a
// selection stays inside the box it started in, and Tab walks the links of
// every box in order.
class SelectableText : public QWidget
{
    Q_OBJECT
public:
    explicit SelectableText(QWidget* parent = nullptr);

    // Inline markdown runs in a base font; code runs take `codeFont`, links
    // the accent.
    void setRuns(const QList<InlineRun>& runs, const QFont& font, const QFont& codeFont);
    // Fills an empty document with runs as every box is filled: what lays
    // out a box's text elsewhere lays it out alike.
    static void fillDocument(QTextDocument& document, const QList<InlineRun>& runs, const QFont& font,
                             const QFont& codeFont);
    // Text shown exactly as written.
    void setPlainText(const QString& text, const QFont& font);
    // Text that sets no colour of its own is drawn in the appearance's
    // primary colour, or its secondary one; both are read at paint time, so
    // a switch to the dark appearance reaches shown rows at once.
    void setSecondary(bool secondary);
    // Every run struck through (a done check item).
    void setStruckThrough(bool struck);
    // The direction of every box's text, instead of one found in each box
    // (a piece of a long paragraph goes the way the whole paragraph does);
    // or of one box, or one paragraph of a box.
    void setDirection(Qt::LayoutDirection direction, int box = -1, int paragraph = -1);

    // Boxes placed by the owner: each added box is laid out at the width of
    // its rectangle and painted there.
    int addBox(const QList<InlineRun>& runs, const QFont& font, const QFont& codeFont);
    void setBoxRect(int box, const QRectF& rect);
    int boxCount() const { return int(m_boxes.size()); }
    // The height of a box's text at a width, and its natural width.
    double boxHeight(int box, double width) const;
    double boxIdealWidth(int box) const;
    // The width of the box's widest word, as its text lays it out: no
    // narrower box keeps its words whole.
    double boxWidestWord(int box) const;

    QTextDocument& document(int box = 0) { return *m_boxes.at(box).document; }
    // The text as written (what is shown may be plainer, or stand in for it).
    QString text(int box = 0) const;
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
    // The link the keyboard is on, or -1; and the number of links.
    int currentLink() const { return m_currentLink; }
    int linkCount() const { return int(m_links.size()); }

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
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* event) override;

private:
    struct Box {
        std::unique_ptr<QTextDocument> document;
        QRectF rect;
    };

    void resetBoxes();
    Box& newBox(const QFont& font);
    int boxAt(const QPointF& point) const;
    int positionAt(int box, const QPointF& point) const;
    void copy() const;
    void layoutFor(int width) const;
    void colorLinks();
    void setCurrentLink(int index);
    QList<QRectF> linkRects(int index) const;

    struct Link {
        int box = 0;
        int position = 0;
        int length = 0;
        QString href;
    };

    std::vector<Box> m_boxes;
    // Whether the owner places the boxes; else the one box fills the widget.
    bool m_placed = false;
    bool m_secondary = false;
    int m_box = 0;
    int m_anchor = -1;
    int m_position = -1;
    QPointF m_pressPoint;
    bool m_pressed = false;
    bool m_dragging = false;
    QString m_pressedLink;
    QList<Link> m_links;
    int m_currentLink = -1;
};
