#pragma once

#include <QPlainTextEdit>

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

    void setItemText(const QString& text);
    // The text as edited: the item's own when nothing was changed.
    QString itemText() const;

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // The text of the document range [from, to) with block breaks left out
    // and line separators as line feeds.
    QString joined(int from, int to) const;

    QString m_original;
};
