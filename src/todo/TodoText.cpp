#include "todo/TodoText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// How far a cut looks back for a boundary, and for white space to end a
// piece on. A finder over the whole text would read all of it.
constexpr qsizetype kLookBack = 64;
constexpr qsizetype kSpaceLookBack = 256;

bool isBoundary(const QString& text, qsizetype at)
{
    if (at <= 0 || at >= text.size())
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

QStringList pieces(const QString& text, qsizetype piece)
{
    QStringList result;
    piece = std::max<qsizetype>(piece, 2 * kLookBack);
    qsizetype start = 0;
    while (text.size() - start > piece) {
        qsizetype cut = cutBefore(text, start + piece);
        const qsizetype floor = std::max(start + 1, cut - kSpaceLookBack);
        for (qsizetype i = cut - 1; i >= floor; --i) {
            if (text.at(i).isSpace() && isBoundary(text, i + 1)) {
                cut = i + 1;
                break;
            }
        }
        if (cut <= start) // a single character longer than a piece
            cut = std::min(text.size(), start + piece);
        result.append(text.mid(start, cut - start));
        start = cut;
    }
    result.append(text.mid(start));
    return result;
}

} // namespace TodoText
