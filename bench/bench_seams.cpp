// Paragraphs far longer than ordinary ones in the formatted view. Measured
// here (this machine, four builds sharing it):
//  - one piece of 2,000 units laid out to find its line starts: about 1 ms
//    of plain prose, 2 ms dense with marks; the chain of cuts costs that per
//    piece, on its own thread;
//  - the paragraph read as a whole once, on opening: see BM_ReadWhole;
//  - a jump to the end (End in the formatted view): see BM_JumpToEnd, the
//    main thread's share, and BM_ChainToEnd, the time until the pieces at the
//    end are cut where their lines start.

#include "notes/InlineMarkdown.h"
#include "notes/NotesStore.h"
#include "notes/view/MarkdownPreview.h"
#include "notes/view/NotesViewModel.h"
#include "notes/view/ParagraphSeams.h"
#include "notes/view/PreviewRows.h"
#include "platform/Defaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>

namespace {

QString prose(qsizetype units, bool marks)
{
    const QString plain = QStringLiteral("Some words of an ordinary sentence, and then a few more of them. ");
    const QString dense =
        QStringLiteral("Some **bold** and *italic* words, `code`, ~~gone~~ and a [link](https://a.example) here. ");
    const QString& chunk = marks ? dense : plain;
    QString text;
    text.reserve(units + chunk.size());
    while (text.size() < units)
        text += chunk;
    text.truncate(units);
    return text;
}

// One step of the chain: a piece laid out as its row lays it out.
void BM_PieceLineStarts(benchmark::State& state)
{
    const QList<InlineRun> runs = renderInlineMarkdown(prose(2'000, state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ParagraphSeams::lineStarts(runs, previewFont(), previewCodeFont(), 282));
}
BENCHMARK(BM_PieceLineStarts)->ArgName("marks")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The paragraph read as a whole (on the main thread, when the note is read).
void BM_ReadWhole(benchmark::State& state)
{
    const QString text = prose(state.range(0), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(FormattedText(text));
}
BENCHMARK(BM_ReadWhole)->ArgName("units")->Arg(2'000'000)->Arg(64'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The whole chain at the panel's width, on its thread, until it settles.
void BM_ChainToEnd(benchmark::State& state)
{
    const auto text = std::make_shared<const FormattedText>(prose(state.range(0), true));
    for (auto _ : state) {
        ParagraphSeams seams(text, previewFont(), previewCodeFont());
        seams.setWidth(282);
        while (!seams.isSettled())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        state.counters["pieces"] = double(seams.pieces().size());
    }
}
BENCHMARK(BM_ChainToEnd)->ArgName("units")->Arg(2'000'000)->Arg(64'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A note of one paragraph opened in the formatted view, then End: the time
// the main thread is held for each (the chain goes on in the background).
void BM_JumpToEnd(benchmark::State& state)
{
    const QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("prefs.json")));
    NotesStore store(dir.path(), defaults, [](const QString& path) { return QFile::remove(path); });
    NotesViewModel model(store);
    store.setText(prose(state.range(0), true));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        MarkdownPreview preview(model);
        preview.resize(300, 600);
        preview.show();
        QCoreApplication::processEvents();
        const double opened = double(timer.restart());
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
        QApplication::sendEvent(&preview, &end);
        preview.repaint();
        state.counters["openMs"] = opened;
        state.counters["endMs"] = double(timer.elapsed());
        state.counters["atEnd"] = preview.verticalScrollBar()->value() == preview.verticalScrollBar()->maximum();
    }
}
BENCHMARK(BM_JumpToEnd)->ArgName("units")->Arg(2'000'000)->Arg(64'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
