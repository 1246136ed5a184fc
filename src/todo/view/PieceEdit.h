#pragma once

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>

// A plain-text editor for an item's text of any length: the text goes in as
// blocks of a bounded length, so the editor lays out only the few on screen
// however long the text is; the text's own line breaks are line separators
// inside the blocks. The breaks between blocks are the editor's own: text()
// joins the blocks back, and copying leaves them out.
class PieceEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit PieceEdit(QWidget* parent = nullptr);

    // The editor's blocks for a text: pieces of bounded length joined by
    // line feeds (which the document makes block breaks of); the text's own
    // line breaks, of any kind, as line separators.
    static QString toBlocks(const QString& text);

    // A long text's end comes in at once and the rest before it in later
    // turns of the event loop, a part at a time: the editor opens with the
    // caret at the end, and laying out the text's beginning only to leave it
    // (dear with colour emoji) would hold up the opening.
    void setItemText(const QString& text);
    // The text as edited: the item's own when nothing was changed, and the
    // whole of it while the beginning is still coming in.
    QString itemText() const;
    // Whether part of the text's beginning is still to come in.
    bool isLoading() const { return !m_head.isEmpty(); }

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // The text of the document range [from, to) with block breaks left out
    // and line separators as line feeds.
    QString joined(int from, int to) const;
    // The same, with the beginning still to come in where it goes.
    QString textOf(int from, int to) const;
    void loadMore();

    QString m_original;
    // The text's beginning as blocks, the part of it already in the
    // document, and where the rest goes in.
    QString m_head;
    qsizetype m_headLoaded = 0;
    QTextCursor m_landing;
    QTimer m_loader;
};
