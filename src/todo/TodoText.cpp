#include "todo/TodoText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// How far a cut looks back for a boundary, and for white space to end a
// piece on. A finder over the whole text would read all of it.
constexpr qsizetype kLookBack = 64;
constexpr qsizetype kSpaceLookBack = 256;

// Between two characters from before the combining marks (Latin letters,
// digits, punctuation) there is always a boundary, except inside CR LF: most
// cuts need no finder.
bool plainlyBoundary(const QString& text, qsizetype at)
{
    const char16_t before = text.at(at - 1).unicode();
    const char16_t after = text.at(at).unicode();
    return before < 0x300 && after < 0x300 && !(before == u'\r' && after == u'\n');
}

// White space to end a piece after; the test for it runs over every
// character of a long text.
bool isSpace(QChar c)
{
    if (c.unicode() < 0x80)
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
    return !c.isSurrogate() && c.isSpace();
}

bool isBoundary(const QString& text, qsizetype at)
{
    if (at <= 0 || at >= text.size() || plainlyBoundary(text, at))
        return true;
    const qsizetype from = std::max<qsizetype>(0, at - kLookBack);
    const qsizetype to = std::min(text.size(), at + kLookBack);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + from, to - from);
    finder.setPosition(at - from);
    return finder.isAtBoundary();
}

} // namespace

namespace TodoText {

qsizetype cutBefore(const QString& text, qsizetype at)
{
    if (at >= text.size())
        return text.size();
    if (at <= 0)
        return 0;
    if (plainlyBoundary(text, at))
        return at;
    const qsizetype from = std::max<qsizetype>(0, at - kLookBack);
    const qsizetype to = std::min(text.size(), at + kLookBack);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + from, to - from);
    finder.setPosition(at - from);
    if (finder.isAtBoundary())
        return at;
    const qsizetype previous = finder.toPreviousBoundary();
    // The window's own start counts as a boundary to the finder; it is one
    // only when it is the text's start.
    if (previous > 0 || (previous == 0 && from == 0))
        return from + previous;
    // One character longer than the look-back (a letter under a pile of
    // accents): keep at least surrogate pairs whole.
    return text.at(at - 1).isHighSurrogate() ? at - 1 : at;
}

QString beginning(const QString& text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    return text.left(cutBefore(text, length)) + QChar(0x2026);
}

QList<qsizetype> pieceEnds(const QString& text, qsizetype piece)
{
    QList<qsizetype> result;
    piece = std::max<qsizetype>(piece, 4 * kLookBack);
    qsizetype start = 0;
    while (text.size() - start > piece) {
        // Emoji and the other characters beyond the first 65,536 take far
        // longer to lay out than letters (many glyphs are pictures): a piece
        // that starts with them is a quarter as long.
        qsizetype length = piece;
        const qsizetype probeEnd = start + piece / 4;
        for (qsizetype i = start; i < probeEnd; ++i) {
            if (text.at(i).isSurrogate()) {
                length = piece / 4;
                break;
            }
        }
        qsizetype cut = cutBefore(text, start + length);
        const qsizetype floor = std::max(start + 1, cut - std::min(kSpaceLookBack, length / 4));
        for (qsizetype i = cut - 1; i >= floor; --i) {
            if (isSpace(text.at(i)) && isBoundary(text, i + 1)) {
                cut = i + 1;
                break;
            }
        }
        if (cut <= start) // a single character longer than a piece
            cut = std::min(text.size(), start + length);
        result.append(cut);
        start = cut;
    }
    result.append(text.size());
    return result;
}

} // namespace TodoText
