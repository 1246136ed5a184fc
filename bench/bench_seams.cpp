// Long paragraphs in the formatted view: the cost of laying out one piece.
#include "notes/InlineMarkdown.h"
#include "notes/view/PreviewRows.h"
#include "notes/view/SelectableText.h"

#include <benchmark/benchmark.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace {

QString prose(qsizetype units, bool marks)
{
    const QString plain = QStringLiteral("Some words of an ordinary sentence, and then a few more of them. ");
    const QString dense = QStringLiteral("Some **bold** and *italic* words, `code`, ~~gone~~ and a [link](https://a.example) here. ");
    QString text;
    while (text.size() < units)
        text += marks ? dense : plain;
    return text.left(units);
}

void BM_PieceLayout(benchmark::State& state)
{
    const bool marks = state.range(0);
    const QList<InlineRun> runs = renderInlineMarkdown(prose(2000, marks));
    SelectableText text;
    text.setRuns(runs, previewFont(), previewCodeFont());
    int width = 280;
    for (auto _ : state) {
        width = width == 280 ? 281 : 280;
        benchmark::DoNotOptimize(text.heightForWidth(width));
    }
}
BENCHMARK(BM_PieceLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PieceBuildAndLayout(benchmark::State& state)
{
    const bool marks = state.range(0);
    const QList<InlineRun> runs = renderInlineMarkdown(prose(2000, marks));
    for (auto _ : state) {
        SelectableText text;
        text.setRuns(runs, previewFont(), previewCodeFont());
        benchmark::DoNotOptimize(text.heightForWidth(280));
    }
}
BENCHMARK(BM_PieceBuildAndLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RenderInline(benchmark::State& state)
{
    const QString text = prose(state.range(0), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(renderInlineMarkdown(text));
}
BENCHMARK(BM_RenderInline)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SpacesOutside(benchmark::State& state)
{
    const QString text = prose(state.range(0), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(spacesOutsideSpans(text));
}
BENCHMARK(BM_SpacesOutside)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace
namespace {
void BM_DocOnly(benchmark::State& state)
{
    const QList<InlineRun> runs = renderInlineMarkdown(prose(2000, state.range(0)));
    for (auto _ : state) {
        QTextDocument document;
        document.setDocumentMargin(0);
        document.setUndoRedoEnabled(false);
        document.setDefaultFont(previewFont());
        QTextCursor cursor(&document);
        if (state.range(1))
            cursor.beginEditBlock();
        for (const InlineRun& run : runs) {
            QTextCharFormat format;
            if (run.code)
                format.setFont(previewCodeFont());
            else {
                format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
                format.setFontItalic(run.italic);
            }
            format.setFontStrikeOut(run.strike);
            if (!run.link.isEmpty()) {
                format.setAnchor(true);
                format.setAnchorHref(run.link);
            }
            cursor.insertText(run.text, format);
        }
        if (state.range(1))
            cursor.endEditBlock();
        document.setTextWidth(280);
        benchmark::DoNotOptimize(document.size());
    }
}
BENCHMARK(BM_DocOnly)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);

void BM_LayoutOnly(benchmark::State& state)
{
    const QList<InlineRun> runs = renderInlineMarkdown(prose(2000, state.range(0)));
    const QString text = plainText(runs);
    QList<QTextLayout::FormatRange> ranges;
    int at = 0;
    for (const InlineRun& run : runs) {
        QTextCharFormat format;
        if (run.code)
            format.setFont(previewCodeFont());
        else {
            format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
            format.setFontItalic(run.italic);
        }
        ranges.append({at, int(run.text.size()), format});
        at += run.text.size();
    }
    for (auto _ : state) {
        QTextLayout layout(text, previewFont());
        layout.setFormats(ranges);
        layout.beginLayout();
        int lines = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(280);
            ++lines;
        }
        layout.endLayout();
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_LayoutOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}
