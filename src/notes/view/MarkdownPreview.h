#pragma once

#include "notes/MarkdownBlock.h"
#include "notes/PreviewPieces.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

class FormattedReading;
class FormattedText;
class NotesViewModel;
class ParagraphSeams;
class QNetworkAccessManager;
class RemotePictures;

// The formatted view of the current note: one row per block of the parsed
// text, stacked 3 points apart inside a 9-point inset, scrolling without
// visible scroll bars. Rows are built only as they come into view (a long
// note must not build thousands of widgets up front) and dropped again far
// out of view; long texts, code blocks and tables come in pieces for the same
// reason, so no row's layout grows with the note (see PreviewPieces). Nor is
// the whole note kept as blocks: it is cut into sections of a few hundred
// lines (MarkdownSection), and only the sections near the view are parsed
// into blocks and pieces; the others keep only their height, as last shown
// or as guessed from what they hold. The text is cut again whenever it
// changes (while hidden, once it is shown again); rows whose block did not
// change are kept. Once focused, it scrolls with the arrow, page, Home and
// End keys.
class MarkdownPreview : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit MarkdownPreview(NotesViewModel& state, QWidget* parent = nullptr);
    ~MarkdownPreview() override;

    // The note's blocks, numbered as rowFor and scrollToBlock number them:
    // parsed afresh for each call (the view keeps only those near it).
    QList<MarkdownBlock> blocks() const;
    int blockCount() const;
    // The row showing a block (its first piece), or null when it is not built.
    QWidget* rowFor(int block) const;
    // The row showing a block's last piece, or null when it is not built.
    QWidget* lastRowFor(int block) const;
    int builtRows() const;
    // Scrolls so the block's row is at the top, building it.
    void scrollToBlock(int block);
    // Whether every paragraph far longer than ordinary ones is cut where its
    // lines start at the current width, and every long table cell shown is
    // read (worked out in the background).
    bool seamsSettled() const;

    // Where followed links go: the desktop's browser or mail program. Only
    // http, https and mailto addresses are ever handed on.
    using LinkOpener = std::function<void(const QUrl& url)>;
    static void setLinkOpener(LinkOpener opener);

protected:
    // A check item reached with Tab scrolls into view.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Piece {
        int block = 0;   // among the note's blocks
        int local = 0;   // in m_blocks
        int section = 0; // in m_sections
        // Code pieces: the range of the block's text; pieces of a long
        // paragraph: the range of its shown text.
        PreviewPieces::TextPiece text;
        PreviewPieces::TablePiece table; // table pieces
        int height = 0;
        bool measured = false;
        int gapBefore = 3;
        QPointer<QWidget> row;
    };

    // A paragraph far longer than ordinary ones, read as a whole, with what
    // it was read from.
    struct LongParagraph {
        std::unique_ptr<ParagraphSeams> seams;
        MarkdownBlock::Kind kind = MarkdownBlock::Kind::paragraph;
        int level = 0;
        QString source;
    };

    // The note or the current note changed: read again now, or, while
    // hidden, when shown (or asked about).
    void noteChanged();
    void catchUp() const;
    void reparse();
    bool patchToggle(const QString& text);
    void toggle(int block, int line);
    void relayout();
    void placeTops();
    // The section a block starts in, or -1.
    int sectionOf(int block) const;
    int sectionHeight(int section) const;
    int guessHeight(const MarkdownSection& section) const;
    // Parses the sections over [from, to] (pixels) that are not yet; whether any were.
    bool fillWindow(int from, int to);
    // Parses a section next to those parsed (or the first), and builds its pieces.
    void showSection(int section);
    // Lets the first or last parsed section go, keeping its height.
    void hideSection(bool first);
    // The height of a parsed section's pieces, and keeping it for each.
    int shownHeight(int section) const;
    void keepHeights();
    std::vector<Piece> makePieces(int section, int local, int count);
    LongParagraph& longParagraph(int block, const MarkdownBlock& paragraph);
    void dropLong(LongParagraph& paragraph);
    // The parsed block with that number (and, for a table or code block cut
    // at section seams, that first row), or null.
    MarkdownBlock* windowBlock(int block, int firstRow = 0);
    const MarkdownBlock* windowBlock(int block, int firstRow = 0) const;
    // A long paragraph's pieces, as its seams now cut it; rows of pieces
    // that did not change stay.
    void placeLongPieces(int block);
    // More of a chain arrived: its pieces placed anew, what is in view kept
    // in place.
    void seamsChanged(const ParagraphSeams* seams);
    // Long paragraphs among the pieces from `begin` to the point `to` cut
    // where their lines start; whether any pieces changed.
    bool cutLongNear(std::size_t begin, int to);
    // The piece at the top of the view, and how far into it the view starts.
    std::pair<std::size_t, int> topPiece() const;
    const FormattedText& longCell(int block, int firstRow, int row, int column);
    // A long cell's reading came: the slices of its table show it.
    void cellRead(int block);
    // Lets the kept readings of cells no longer parsed go.
    void dropKeptCells();
    QWidget* buildRow(const Piece& piece);
    int estimate(const Piece& piece) const;
    const QList<double>& tableColumns(const Piece& piece);
    void openLink(const QString& href);
    void dropRow(QPointer<QWidget>& row);
    QNetworkAccessManager& network();
    RemotePictures* pictures();

    NotesViewModel& m_state;
    QString m_parsed;
    bool m_hasParsed = false;
    // The note changed while the view was hidden: m_parsed is not its text.
    bool m_stale = false;
    std::vector<MarkdownSection> m_sections;
    // Per section, its height when last shown at this width, or -1.
    std::vector<int> m_heights;
    // Per section, its top, and the end of the last.
    std::vector<int> m_sectionTops;
    // The parsed sections [m_windowBegin, m_windowEnd): their blocks, and
    // their pieces with each one's top (and the end of the last).
    int m_windowBegin = 0;
    int m_windowEnd = 0;
    QList<MarkdownBlock> m_blocks;
    std::vector<Piece> m_pieces;
    std::vector<int> m_tops;
    // While the text is parsed anew: the pieces and blocks before, whose
    // rows stay where their block did not change.
    std::vector<Piece> m_reuse;
    QList<MarkdownBlock> m_reuseBlocks;
    std::vector<LongParagraph> m_oldLong;
    int m_width = -1;
    bool m_laying = false;
    // The check item this view is ticking, while the store takes the text.
    int m_toggling = -1;
    QNetworkAccessManager* m_network = nullptr;
    RemotePictures* m_pictures = nullptr;
    // Column widths of the tables shown so far, by block, until the next
    // parse: measured on a table's first rows and its longest cells, shared
    // by all its pieces.
    std::map<int, QList<double>> m_columns;
    // Which way the lines of code blocks cut inside a line go, by block and
    // first line, until the next parse.
    std::map<std::pair<int, int>, PreviewPieces::ParagraphDirections> m_codeDirections;
    // Paragraphs far longer than ordinary ones, by block, read as a whole,
    // while their section is parsed.
    std::map<int, LongParagraph> m_long;
    // Long table cells read as a whole, by block, row and column, while
    // their section is parsed.
    std::map<std::tuple<int, int, int>, std::unique_ptr<FormattedReading>> m_cells;
    // Readings of cells of millions from before the last parse, till their
    // slices are made again or their section goes.
    std::vector<std::unique_ptr<FormattedReading>> m_keptCells;
    // Readings come whose slices are not yet made again.
    int m_cellsArriving = 0;
};
