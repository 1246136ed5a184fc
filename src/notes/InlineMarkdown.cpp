#include "notes/InlineMarkdown.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

namespace {

// Qt's markdown reader has no inline-only mode: every flag set still reads
// "# x", "1) x", indented code, link reference definitions and "***" as
// blocks, drops a leading space, and the GitHub dialect underlines "_u_" and
// swallows "<script>". Wrapping the piece in no-break spaces keeps it one
// plain paragraph with its outer white space; the two are dropped again.
constexpr QChar kGuard(0x00A0);
const auto kFeatures = QTextDocument::MarkdownFeatures(0x0200 /* strikethrough */ | QTextDocument::MarkdownNoHTML);

// Pictures are no inline markup of a row: Qt's reader would turn
// "![rel](pic.png)" into an object with no text, so "see ![rel](pic.png) here"
// showed as "see  here" and a line of an unusable picture as an empty row.
// Escaping the picture's brackets keeps it as typed, also when it sits inside
// a link's text. Code spans are skipped, as backslashes show there.
QString escapePictures(const QString& piece)
{
    if (!piece.contains(u"!["))
        return piece;
    QString out;
    out.reserve(piece.size() + 8);
    // One entry per open bracket: whether it opened a picture.
    QList<bool> brackets;
    const qsizetype n = piece.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = piece[i];
        if (c == u'\\' && i + 1 < n) {
            out += piece.sliced(i, 2);
            i += 2;
            continue;
        }
        if (c == u'`') {
            qsizetype run = i;
            while (run < n && piece[run] == u'`')
                ++run;
            const qsizetype ticks = run - i;
            // A code span closes at the next run of exactly as many backticks.
            qsizetype close = run;
            for (;;) {
                close = piece.indexOf(u'`', close);
                if (close < 0)
                    break;
                qsizetype end = close;
                while (end < n && piece[end] == u'`')
                    ++end;
                if (end - close == ticks)
                    break;
                close = end;
            }
            const qsizetype next = close < 0 ? run : close + ticks;
            out += piece.sliced(i, next - i);
            i = next;
            continue;
        }
        if (c == u'!' && i + 1 < n && piece[i + 1] == u'[') {
            out += u"!\\[";
            brackets.append(true);
            i += 2;
            continue;
        }
        if (c == u'[')
            brackets.append(false);
        else if (c == u']' && !brackets.isEmpty() && brackets.takeLast())
            out += u'\\';
        out += c;
        ++i;
    }
    return out;
}

void appendPiece(QList<InlineRun>& runs, QString piece, bool underline)
{
    piece.remove(u'\r');
    if (piece.isEmpty())
        return;
    QTextDocument document;
    document.setMarkdown(kGuard + escapePictures(piece) + kGuard, kFeatures);

    QList<InlineRun> pieceRuns;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin() && !pieceRuns.isEmpty())
            pieceRuns.last().text += u'\n';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            InlineRun run;
            run.text = fragment.text();
            run.bold = format.fontWeight() > QFont::Normal;
            run.italic = format.fontItalic();
            run.strike = format.fontStrikeOut();
            run.code = format.fontFixedPitch();
            run.underline = underline;
            if (format.isAnchor())
                run.link = format.anchorHref();
            pieceRuns.append(run);
        }
    }
    // Drop the guards from the first and last runs.
    if (!pieceRuns.isEmpty() && pieceRuns.first().text.startsWith(kGuard))
        pieceRuns.first().text.remove(0, 1);
    if (!pieceRuns.isEmpty() && pieceRuns.last().text.endsWith(kGuard))
        pieceRuns.last().text.chop(1);
    for (InlineRun& run : pieceRuns) {
        if (run.text.isEmpty())
            continue;
        // Neighbours of one look join, so a table can compare runs plainly.
        if (!runs.isEmpty()) {
            InlineRun& last = runs.last();
            InlineRun probe = run;
            probe.text = last.text;
            if (probe == last) {
                last.text += run.text;
                continue;
            }
        }
        runs.append(std::move(run));
    }
}

} // namespace

QList<InlineRun> renderInlineMarkdown(const QString& source, bool underlined)
{
    QString text = source;
    text.replace(QStringLiteral("</u>"), QStringLiteral("<u>"));
    QList<InlineRun> runs;
    qsizetype start = 0;
    bool underline = underlined;
    for (;;) {
        const qsizetype tag = text.indexOf(QStringLiteral("<u>"), start);
        appendPiece(runs, text.mid(start, tag < 0 ? -1 : tag - start), underline);
        if (tag < 0)
            break;
        start = tag + 3;
        underline = !underline;
    }
    return runs;
}

QString plainText(const QList<InlineRun>& runs)
{
    QString text;
    for (const InlineRun& run : runs)
        text += run.text;
    return text;
}

bool isOpenableLink(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}
