#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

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
    QString alt;              // image: the alternative text
    QUrl url;                 // image: an http or https address with a host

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

    friend bool operator==(const MarkdownBlock&, const MarkdownBlock&) = default;

private:
    static QList<MarkdownBlock> parse(QStringView text, const QString* whole);
};
// Every member moves by memory copy, so a long list of blocks grows cheaply.
Q_DECLARE_TYPEINFO(MarkdownBlock, Q_RELOCATABLE_TYPE);

// The note text with the check box of one line (lines split at line feeds)
// flipped; unchanged when the index lies outside the text or the line holds no
// box. The line's first "[ ]" is ticked, else its first "[x]" (either case) is
// cleared, wherever they stand: "- [x] buy [ ]" becomes "- [x] buy [x]", so a
// ticked item holding an open box takes two clicks to untick.
QString toggleCheck(const QString& text, int line);

// Whether a picture line's address is one the preview may load: it parses
// (characters an address may not hold are percent-encoded), its scheme is http
// or https in any case, and it names a host.
QUrl pictureAddress(QStringView address);
