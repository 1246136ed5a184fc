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
//  - the same notes, and lines long in other ways, in the editor
//    (BM_ClusterEditor: each key's wall time with its repaint, and
//    worstKeyCpuMs, the main thread's own time for the slowest key;
//    measured with seven other builds running, wall times 3-8 times the
//    CPU's). A line of 50,000 colour emoji: every key 9-70 ms, the slowest
//    9 ms of CPU (1.0-1.4 s a key while a block held 1,000 emoji; blocks now
//    cost at most what 2,000 letters do, an emoji twenty, so about 90
//    emoji). 200,000 emoji and 25,000 flags: a key 20-270 ms, but undoing
//    Ctrl+A and a letter, which lays out two screens of emoji anew, 320-360
//    ms of CPU (0.7-1.0 s wall under that load). A letter under 200,000
//    accents and 100,000 emoji joined into one: the slowest key 40-75 ms of
//    CPU (1.2 s and 0.9 s while a block inside one character was a line of
//    2,000 units; now a line's worth, 100). CJK, Hebrew and Arabic, letters
//    under marks, tabs: every key under 35 ms of CPU; families of joined
//    emoji 260 ms and a mix 80 ms at the slowest (undoing Ctrl+A).
//    One 10 MB line and 770,000 short lines: 0.4-0.8 s of CPU for the
//    slowest keys, most of it the store writing the whole note at each.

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
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>

#include <ctime>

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

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Notes of one long line of many characters, for the editor: the shapes
// above, then lines that are long in other ways.
QString editorText(int shape)
{
    const auto many = [](const QString& chunk, qsizetype size) { return NoteShapes::repeated(chunk, size); };
    switch (shape) {
    case 7: return many(QStringLiteral("\U0001F600"), 100'000); // 50,000 colour emoji
    case 8: return many(QStringLiteral("\U0001F1EB\U0001F1F7\U0001F1EF\U0001F1F5"), 100'000); // 25,000 flags
    case 9: return many(QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467 "), 120'000);
    case 10: return many(QStringLiteral("\u6F22\u5B57\u304B\u306A\u6587\u7AE0"), 60'000); // CJK
    case 11: return many(QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 "), 60'000);
    case 12: return many(QStringLiteral("a\u0301\u0323\u0308"), 60'000); // letters under marks
    case 13: return many(QStringLiteral("\tcell"), 60'000);
    case 14: return many(QStringLiteral("minified{code:1};"), 10'000'000); // one 10 MB line
    case 15: return many(QStringLiteral("a short line\n"), 10'000'000); // 770,000 lines
    case 16:
        return many(QStringLiteral("word \U0001F600\u2764\uFE0F \u05E9\u05DC\u05D5\u05DD \u6F22\u5B57 e\u0301 "
                                   "\U0001F1EB\U0001F1F7\t"),
                    200'000); // mixed
    default: return clusterText(shape);
    }
}

// The same notes in the editor: opened and painted (longestTurnMs: the main
// thread's longest turn of the event loop while it loads), then keys as a
// user presses them, each with the repaint it brings: a letter typed at the
// end (typeMs) and in the middle (middleMs), Backspace, Return, a paste of
// a few emoji, Ctrl+Z, Ctrl+A and a letter over it all (allMs), and Ctrl+Z
// bringing it all back (undoAllMs).
void BM_ClusterEditor(benchmark::State& state)
{
    const QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("prefs.json")));
    NotesStore store(dir.path(), defaults, [](const QString& path) { return QFile::remove(path); });
    NotesViewModel model(store);
    store.setText(editorText(int(state.range(0))));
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
        state.counters["longestTurnMs"] = longest;
        // The main thread's own time for the slowest key, apart from what
        // other programs took of the machine meanwhile.
        double worstCpu = 0;
        const auto press = [&editor, &worstCpu](const char* counter, benchmark::State& state, int key,
                                                Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                                                const QString& text = {}) {
            QElapsedTimer timer;
            timer.start();
            const double cpu = threadCpuMs();
            QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
            QApplication::sendEvent(&editor, &event);
            editor.repaint();
            worstCpu = std::max(worstCpu, threadCpuMs() - cpu);
            if (counter)
                state.counters[counter] = double(timer.elapsed());
        };
        press(nullptr, state, Qt::Key_End, Qt::ControlModifier);
        press("typeMs", state, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        press("backspaceMs", state, Qt::Key_Backspace);
        press("returnMs", state, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::clipboard()->setText(QStringLiteral("\U0001F600\U0001F44D\U0001F3FD\U0001F1EB\U0001F1F7").repeated(8));
        press("pasteMs", state, Qt::Key_V, Qt::ControlModifier);
        press("undoMs", state, Qt::Key_Z, Qt::ControlModifier);
        QTextCursor middle = editor.textCursor();
        middle.setPosition(editor.document()->characterCount() / 2);
        editor.setTextCursor(middle);
        press("middleMs", state, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
        QElapsedTimer all;
        all.start();
        press(nullptr, state, Qt::Key_A, Qt::ControlModifier);
        press("allMs", state, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
        state.counters["allMs"] = double(all.elapsed());
        press("undoAllMs", state, Qt::Key_Z, Qt::ControlModifier);
        state.counters["worstKeyCpuMs"] = worstCpu;
    }
}
BENCHMARK(BM_ClusterEditor)->DenseRange(0, 16)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
