// Paragraphs far longer than ordinary ones in the formatted view. Measured
// on this machine with other builds running (prose dense with marks unless
// said):
//  - one piece of 2,000 units laid out to find its line starts (one step of
//    the chain of cuts, on the chain's own thread): about 1 ms of plain
//    prose, 2 ms dense with marks;
//  - the paragraph read as a whole (a window of the text at a time), on
//    the main thread when the note is shown, on a thread of its own past a
//    million units: 2 MB 0.06-0.1 s, 64 MB 2-3 s (BM_ReadWhole);
//  - the chain from the start to the end, in the background: 2 MB 2.2 s
//    (641 pieces), 64 MB 79 s (20,488 pieces) (BM_ChainToEnd);
//  - a note of one such paragraph shown, then End: the main thread is held
//    30-45 ms and 10 ms for 2 MB, 0.2-0.35 s and 30 ms for 64 MB (shown as
//    written until its reading comes); the rows at the end are cut where
//    their lines start at once, before the chain comes (BM_JumpToEnd);
//  - a note of one grapheme cluster of tens of thousands of units shown and
//    left to settle (BM_ClusterNote; longestTurnMs is the main thread's
//    longest turn, the aim under half a second): "e" and 50,000 or 200,000
//    combining accents 80-130 ms (4.2 s and 6.3 s while such a cluster was
//    shaped whole), Hangul jamo 160-180 ms, Arabic harakat 75-100 ms,
//    Devanagari 200-300 ms; 100,000 emoji joined by ZWJ 50-60 ms and
//    200,000 emoji side by side 13-15 ms, settled within 0.1 s (10 s, then
//    about 1 s, while Qt read a colour emoji's picture again for every glyph
//    it measured: they are now laid out as stand-ins and drawn from kept
//    pictures); 25,000 couples joined by ZWJ, each three glyphs drawn for
//    where the pen falls within a pixel, 70 ms, settled in 0.17 s (a busy
//    machine: the emoji shapes above took 30-110 ms there);
//  - the same notes in the editor (BM_ClusterEditor): opened and loaded
//    with the longest turn 70-300 ms, a key at the end 25-450 ms for the
//    accents, jamo, harakat and Devanagari; the emoji still 0.3-1.6 s a
//    turn and 1.0-1.4 s a key (a block of the editor is one unbreakable line
//    of 1,000 emoji, each measured from its picture by Qt's own text edit).

#include "notes/InlineMarkdown.h"
#include "notes/NotesStore.h"
#include "notes/view/MarkdownPreview.h"
#include "notes/view/NoteEditor.h"
#include "notes/view/NoteShapes.h"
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
    return NoteShapes::repeated(marks ? dense : plain, units);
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
BENCHMARK(BM_ReadWhole)
    ->ArgName("units")
    ->Arg(2'000'000)
    ->Arg(64'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The whole chain at the panel's width, on its thread, until it settles.
void BM_ChainToEnd(benchmark::State& state)
{
    const auto text = std::make_shared<const FormattedText>(prose(state.range(0), true));
    for (auto _ : state) {
        ParagraphSeams seams(text, [] { return std::pair(previewFont(), previewCodeFont()); });
        seams.setWidth(282);
        while (!seams.isSettled())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        state.counters["pieces"] = double(seams.pieces().size());
    }
}
BENCHMARK(BM_ChainToEnd)
    ->ArgName("units")
    ->Arg(2'000'000)
    ->Arg(64'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_JumpToEnd)
    ->ArgName("units")
    ->Arg(2'000'000)
    ->Arg(64'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Paragraphs that are one grapheme cluster, or runs of very long ones: the
// whole text a single unbreakable "character" for the layout.
QString clusterText(int shape)
{
    switch (shape) {
    case 0: return u'e' + QString(50'000, QChar(0x0301));
    case 1: return u'e' + QString(200'000, QChar(0x0301));
    case 2: return QString(50'000, QChar(0x1100)) + QString(50'000, QChar(0x1161));
    case 3: return NoteShapes::repeated(QStringLiteral("\U0001F468\u200D"), 100'000);
    case 4: return QStringLiteral("\u0628") + QString(50'000, QChar(0x064E));
    case 5: return NoteShapes::repeated(QStringLiteral("\u0915\u094D"), 100'000);
    case 7: return NoteShapes::repeated(QStringLiteral("\U0001F469\u200D\u2764\uFE0F\u200D\U0001F468"), 200'000);
    default: return NoteShapes::repeated(QStringLiteral("\U0001F468"), 200'000);
    }
}

// Such a note opened in the formatted view and left to settle: the main
// thread's longest turn of the event loop on the way (longestTurnMs) and
// the time to the view settled.
void BM_ClusterNote(benchmark::State& state)
{
    const QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("prefs.json")));
    NotesStore store(dir.path(), defaults, [](const QString& path) { return QFile::remove(path); });
    NotesViewModel model(store);
    store.setText(clusterText(int(state.range(0))));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        double longest = 0;
        MarkdownPreview preview(model);
        preview.resize(300, 600);
        preview.show();
        longest = double(timer.elapsed());
        while (!preview.seamsSettled() && timer.elapsed() < 60'000) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            preview.repaint();
            longest = std::max(longest, double(turn.elapsed()));
        }
        state.counters["longestTurnMs"] = longest;
        state.counters["settledMs"] = double(timer.elapsed());
    }
}
BENCHMARK(BM_ClusterNote)->DenseRange(0, 7)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same notes in the editor: opened, painted, then a key typed at the
// end and painted (keyMs).
void BM_ClusterEditor(benchmark::State& state)
{
    const QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("prefs.json")));
    NotesStore store(dir.path(), defaults, [](const QString& path) { return QFile::remove(path); });
    NotesViewModel model(store);
    store.setText(clusterText(int(state.range(0))));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        NoteEditor editor(model);
        editor.resize(300, 600);
        editor.show();
        editor.repaint();
        double longest = double(timer.elapsed());
        while (editor.isLoading()) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents();
            editor.repaint();
            longest = std::max(longest, double(turn.elapsed()));
        }
        QElapsedTimer key;
        key.start();
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(&editor, &end);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&editor, &press);
        editor.repaint();
        state.counters["longestTurnMs"] = longest;
        state.counters["keyMs"] = double(key.elapsed());
    }
}
BENCHMARK(BM_ClusterEditor)->DenseRange(0, 6)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
