#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <vector>

struct MarkdownSection;

// One display block of a note's formatted view. The preview does not build a
// document tree: it walks the note line by line and turns each line, or each
// run of table or code lines, into one block of a flat list. Block texts keep
// their inline markdown; the preview renders it.
struct MarkdownBlock {
    enum class Kind { heading, bullet, numbered, check, quote, code, paragraph, table, image, divider, gap };

    Kind kind = Kind::gap;
    int level = 0;            // heading: 1 to 3; gap: the empty lines it stands for
    QString number;           // numbered: the digits as written, without the dot
    QString text;             // heading, bullet, numbered, check, quote, code, paragraph
    bool done = false;        // check
    int line = 0;             // check: zero-based index among the note's line-feed separated lines
    QList<QStringList> rows;  // table: rows of cell texts, not necessarily of equal length
    // A table row keeps its first cells only, as many as any view shows.
    static constexpr int kMaxCells = 64;
    QString alt;              // image: the alternative text
    QUrl url;                 // image: an http or https address with a host
    // A table or code block cut by section seams (see MarkdownSection): the
    // row of the whole table, or line of the whole code block, its first row
    // or line is, and whether it goes on in the next section. A block read
    // with the whole note is never cut.
    int firstRow = 0;
    bool goesOn = false;

    static MarkdownBlock heading(int level, const QString& text);
    static MarkdownBlock bullet(const QString& text);
    static MarkdownBlock numbered(const QString& number, const QString& text);
    static MarkdownBlock check(bool done, const QString& text, int line);
    static MarkdownBlock quote(const QString& text);
    static MarkdownBlock code(const QString& text);
    static MarkdownBlock paragraph(const QString& text);
    static MarkdownBlock table(const QList<QStringList>& rows);
    static MarkdownBlock image(const QString& alt, const QUrl& url);
    static MarkdownBlock divider();
    static MarkdownBlock gap(int lines = 1);

    // Every text gives at least one block (the empty text one gap). A run of
    // empty lines is one gap, so a note of millions of them costs one block,
    // and a check item still knows its line by counting them. A carriage
    // return directly before a line feed belongs to the line break, so a note
    // written on Windows shows the same blocks as one with plain line feeds.
    static QList<MarkdownBlock> parse(QStringView text);
    // The same; a block whose text is all of the note's shares it.
    static QList<MarkdownBlock> parse(const QString& text);
    // The blocks of one section of the text (of the list sections() made of
    // it): the same blocks a parse of the whole text has there, numbered from
    // the section's first block, a table or code block cut at a seam holding
    // the rows or lines on this side of it.
    static QList<MarkdownBlock> parse(const QString& text, const MarkdownSection& section);
    // The text cut into sections of a few hundred lines, in one pass that
    // keeps nothing per line, so a view can parse only the sections it shows.
    static std::vector<MarkdownSection> sections(QStringView text);
    // The cells of the table row whose line starts at `from`, as a parse reads them.
    static QStringList tableRowAt(QStringView text, qsizetype from);

    friend bool operator==(const MarkdownBlock&, const MarkdownBlock&) = default;

private:
    static QList<MarkdownBlock> parse(QStringView text, const QString* whole);
};

// Every member moves by memory copy, so a long list of blocks grows cheaply.
Q_DECLARE_TYPEINFO(MarkdownBlock, Q_RELOCATABLE_TYPE);

// A stretch of whole lines of a note, cut only where parsing it on its own
// gives the blocks a parse of the whole note has there: never inside a run of
// empty lines or at a table's alignment row; a long table is cut between rows
// and a long code block between lines, the section after the seam going on
// with that block. It also counts what it holds, so its height can be guessed
// before it is parsed.
struct MarkdownSection {
    qsizetype from = 0;  // where its first line starts
    qsizetype to = 0;    // where the next section's first line starts, or the text's end
    int firstLine = 0;   // index of its first line among the note's lines
    int firstBlock = 0;  // index of its first block among the note's blocks
    int blocks = 0;      // the blocks it holds, the one it goes on with included
    int tableRow = 0;    // going on with a table: the table's row its first line is
    int codeLine = 0;    // going on with a code block: the block's line its first line is
    bool goesOn = false; // its last block goes on in the next section
    // When a table starts here and goes on past it: where its rows in later
    // sections stand that hold its longest cells (a few per column) and its
    // most cells, so its columns can be sized as for the whole table.
    QList<qsizetype> widestRows;

    // What it holds, for a guess of its height: texts laid out as lines,
    // code lines, table rows and empty lines.
    int textLines = 0;
    qsizetype textUnits = 0;
    int codeLines = 0;
    qsizetype codeUnits = 0;
    int tableRows = 0;
    int emptyLines = 0;

    int lastBlock() const { return firstBlock + blocks - 1; }
    friend bool operator==(const MarkdownSection&, const MarkdownSection&) = default;
};

// The note text with the check box of one line (lines split at line feeds)
// flipped; unchanged when the index lies outside the text or the line holds no
// box. The line's first "[ ]" is ticked, else its first "[x]" (either case) is
// cleared, wherever they stand: "- [x] buy [ ]" becomes "- [x] buy [x]", so a
// ticked item holding an open box takes two clicks to untick.
QString toggleCheck(const QString& text, int line);
// Where toggleCheck flips a box: the position of the box's middle character,
// or -1. The search for the line may start at `from`, the start of line
// `fromLine`, rather than at the text's start.
qsizetype checkBoxPosition(QStringView text, int line, qsizetype from = 0, int fromLine = 0);

// Whether a picture line's address is one the preview may load: it parses
// (characters an address may not hold are percent-encoded), its scheme is http
// or https in any case, and it names a host.
QUrl pictureAddress(QStringView address);
