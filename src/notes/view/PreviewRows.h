#pragma once

#include "notes/InlineMarkdown.h"
#include "notes/MarkdownBlock.h"
#include "notes/PreviewPieces.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class RemotePicture;
class RemotePictures;
class QTextDocument;
class SelectableText;

// The rows of the formatted view, one kind per block kind. Each knows its
// height at a width; the preview places them.
class PreviewRow : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    bool hasHeightForWidth() const override { return true; }

    // What a row needs from the preview around it.
    struct Context {
        std::function<void(int line)> toggle;
        std::function<void(const QString& href)> openLink;
        std::function<RemotePictures*()> pictures;
        // A long table cell read as a whole, for its slices.
        std::function<const FormattedText&(int row, int column)> longCell;
    };

Q_SIGNALS:
    // The row's height at its width changed (a picture arrived).
    void heightChanged();
};

// Heading, bullet, numbered item, check item, quote and paragraph: inline
// text with its marker in front. A long text comes in pieces: each is a row
// of its own showing its runs of the whole text, indented like the first,
// which alone carries the marker.
class TextRow : public PreviewRow
{
    Q_OBJECT
public:
    TextRow(const MarkdownBlock& block, const Context& context, QWidget* parent = nullptr);
    TextRow(const MarkdownBlock& block, const QList<InlineRun>& runs, bool first, const Context& context,
            QWidget* parent = nullptr);

    // The font of a block's text, and the width its text is laid out at in
    // a row of `width`.
    static QFont textFont(const MarkdownBlock& block);
    static int textWidth(const MarkdownBlock& block, int width);

    const MarkdownBlock& block() const { return m_block; }
    SelectableText* text() const { return m_text; }
    int heightForWidth(int width) const override;
    // A check item's click: ticks or unticks it through the note's text.
    void activate();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    static double markerWidth(const MarkdownBlock& block, const QFont& font);
    int topSpace() const;

    MarkdownBlock m_block;
    Context m_context;
    SelectableText* m_text;
    QFont m_font;
    bool m_first = true;
};

// A check item: the whole row is one button for assistive technology, named
// by the item's text as written, valued "done" or "not done".
class CheckRow : public TextRow
{
    Q_OBJECT
public:
    CheckRow(const MarkdownBlock& block, const Context& context, QWidget* parent = nullptr);
    CheckRow(const MarkdownBlock& block, const QList<InlineRun>& runs, const Context& context,
             QWidget* parent = nullptr);

protected:
    // Space or Return ticks it, as a click does.
    void keyPressEvent(QKeyEvent* event) override;
};

// Part of a code block: long blocks come in pieces (see PreviewPieces), so
// only the pieces in view are laid out. The first and last piece carry the
// block's top and bottom inset and corners.
class CodeRow : public PreviewRow
{
    Q_OBJECT
public:
    CodeRow(const QString& lines, bool first, bool last, QWidget* parent = nullptr);
    int heightForWidth(int width) const override;
    SelectableText* text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    SelectableText* m_text;
    bool m_first;
    bool m_last;
};

// Part of a table, painted as one block: the cells are boxes of one
// selectable text, not widgets of their own, and only the columns that can
// fit are laid out. Every piece of one table shares its column widths, taken
// from the table's first rows, so the pieces line up. The block may hold only
// some of a table's rows (MarkdownBlock::firstRow, goesOn): the header row and
// the table's ends are those of the whole table.
class TableRow : public PreviewRow
{
    Q_OBJECT
public:
    TableRow(const MarkdownBlock& block, const PreviewPieces::TablePiece& piece, const QList<double>& columns,
             const Context& context, QWidget* parent = nullptr);
    // The natural widths of a table's columns, measured on its first rows.
    static QList<double> naturalColumns(const MarkdownBlock& block);

    int heightForWidth(int width) const override;
    // The rows and columns this piece shows; a short row is padded with
    // empty cells.
    int rowCount() const { return m_rows; }
    int columnCount() const { return int(m_natural.size()); }
    QString cellText(int row, int column) const;
    QTextDocument& cell(int row, int column) const;
    SelectableText* text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    struct Layout {
        QList<double> columns;
        QList<double> rows;
        double width = 0;
        int height = 0;
    };
    Layout layoutFor(int width) const;
    double top() const { return m_first ? 6 : 3; }

    SelectableText* m_text;
    QList<double> m_natural;
    // Per column, the widest word of this piece's cells: no column is
    // narrower, so a short header never wraps.
    QList<double> m_minimum;
    int m_rows = 0;
    // Whether the piece starts and ends the table, and holds its header row.
    bool m_first = false;
    bool m_last = false;
    bool m_header = false;
    Layout m_layout;
};

// A picture, shared with every other row of the view that shows the same
// address, and kept at the size it is shown.
class ImageRow : public PreviewRow
{
    Q_OBJECT
public:
    ImageRow(const MarkdownBlock& block, const Context& context, QWidget* parent = nullptr);
    ~ImageRow() override;
    int heightForWidth(int width) const override;
    bool isLoaded() const { return !m_image.isNull(); }
    const QImage& image() const { return m_image; }
    SelectableText* placeholder() const { return m_placeholder; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QImage m_image;
    QSize m_natural;
    SelectableText* m_placeholder;
    QUrl m_url;
    QPointer<RemotePictures> m_pictures;
    QPointer<RemotePicture> m_picture;
};

// A divider (a hairline with room above and below), or a run of gaps: each
// 3 points high with the rows' 3 points between them.
class RuleRow : public PreviewRow
{
    Q_OBJECT
public:
    RuleRow(bool divider, QWidget* parent = nullptr, int gaps = 1);
    bool isDivider() const { return m_divider; }
    static int gapHeight(int gaps) { return 6 * gaps - 3; }
    int heightForWidth(int) const override { return m_divider ? 9 : gapHeight(m_gaps); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_divider;
    int m_gaps;
};

// The inline text of a row, in the preview's fonts.
QFont previewFont(double points = 11.5, QFont::Weight weight = QFont::Normal);
QFont previewCodeFont();
