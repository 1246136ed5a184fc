#pragma once

#include "notes/MarkdownBlock.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <functional>
#include <vector>

class NotesViewModel;
class QNetworkAccessManager;

// The formatted view of the current note: one row per block of the parsed
// text, stacked 3 points apart inside a 9-point inset, scrolling without
// visible scroll bars. Rows are built only as they come into view (a long
// note must not build thousands of widgets up front) and dropped again far
// out of view; long code blocks come in pieces for the same reason. The text
// is parsed again whenever it changes; rows whose block did not change are
// kept.
class MarkdownPreview : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit MarkdownPreview(NotesViewModel& state, QWidget* parent = nullptr);
    ~MarkdownPreview() override;

    const QList<MarkdownBlock>& blocks() const { return m_blocks; }
    // The row showing a block (its first piece), or null when it is not built.
    QWidget* rowFor(int block) const;
    int builtRows() const;
    // Scrolls so the block's row is at the top, building it.
    void scrollToBlock(int block);

    // Where followed links go: the desktop's browser or mail program. Only
    // http, https and mailto addresses are ever handed on.
    using LinkOpener = std::function<void(const QUrl& url)>;
    static void setLinkOpener(LinkOpener opener);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Piece {
        int block = 0;
        int firstLine = 0; // code pieces only
        int lineCount = 0;
        int height = 0;
        bool measured = false;
        int gapBefore = 3;
        QPointer<QWidget> row;
    };

    void reparse();
    bool patchToggle(const QString& text);
    void toggle(int block);
    void relayout();
    QWidget* buildRow(const Piece& piece);
    int estimate(const Piece& piece) const;
    void openLink(const QString& href);
    QNetworkAccessManager& network();

    NotesViewModel& m_state;
    QString m_parsed;
    bool m_hasParsed = false;
    QList<MarkdownBlock> m_blocks;
    std::vector<Piece> m_pieces;
    std::vector<int> m_tops;
    int m_width = -1;
    bool m_laying = false;
    // The check item this view is ticking, while the store takes the text.
    int m_toggling = -1;
    QNetworkAccessManager* m_network = nullptr;
};
