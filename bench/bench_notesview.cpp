// The notes tool's speed targets, at the panel's largest size:
//  - a key typed into the editor, to the note's file written: 1 KB note under
//    2 ms, 2 MB note under 30 ms (the atomic write syncs to disk, so the disk
//    sets the floor); a note just under the 64 MB the store takes about 0.6 s,
//    a key raising memory by about 190 MB (transientMB): the editor's text
//    copied once for its new version, the note's bytes made once, written and
//    synced, and the displaced file compared part by part;
//  - the formatted view of a 2 MB note, made and painted once: under 100 ms;
//  - ticking the check item on the last line of a 2 MB note in the formatted
//    view, to the row shown again: under 30 ms;
//  - every shape of note up to 5 MB (one unbroken word, a line of inline
//    marks, a table of 70,000 rows, deep lists...): the editor opened and
//    painted, a key to the file, the formatted view opened and painted, and
//    a page scrolled and painted, each under 100 ms, with the process under
//    300 MB resident;
//  - the peak resident memory of a fresh process holding such a note, with
//    the editor loaded and walked from top to end, or the formatted view
//    walked from top to end (BM_ShapePeak: peakMB, and viewMB above the
//    process before the view): a few hundred MB at most for every shape,
//    2 MB of empty lines included; and the same when another program writes
//    the note's text into the editor open on a short note
//    (BM_ShapeOutsidePeak). Each shape is measured as named and grown to
//    the largest note the store takes, 64 MB (second argument): there too
//    the aim is under about 500 MB in either view, the note's own text
//    included (the formatted view parses only the sections of a few hundred
//    lines near it, so shapes of millions of lines, rows or cells hold about
//    75 MB over the process before it; the editor, the document's own copy
//    of the text and about 15 MB more); openMs (making and painting the
//    view) and longestTurnMs (the main thread's longest turn while the note
//    loads, is walked and its long paragraphs and cells are read and cut)
//    say how long the app stays deaf.

#include "notes/MarkdownBlock.h"
#include "notes/NotesStore.h"
#include "notes/view/MarkdownPreview.h"
#include "notes/view/NoteEditor.h"
#include "notes/view/NoteShapes.h"
#include "notes/view/NotesViewModel.h"
#include "notes/view/PreviewRows.h"
#include "platform/Defaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>

#include <memory>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString realisticNote(qsizetype bytes)
{
    static const QString chunk = QStringLiteral(
        "# Weekly plan\n"
        "Some **bold** words, a [link](https://example.com) and `code` in one line of prose.\n"
        "- [ ] call the bank about the <u>new</u> account\n"
        "- [x] buy milk\n"
        "* a bullet with ~~struck~~ text\n"
        "12. numbered item\n"
        "> a quoted line\n"
        "| Day | Hours |\n| --- | ---: |\n| Mon | 7.5 |\n"
        "```\nlet x = 1\n```\n"
        "---\n\n");
    QString text;
    text.reserve(bytes + chunk.size());
    while (text.size() < bytes)
        text += chunk;
    return text;
}

// A store over a fresh folder holding one note of the given text.
struct Notes {
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("prefs.json"))};
    NotesStore store{dir.path(), defaults, [](const QString& path) { return QFile::remove(path); }};
    NotesViewModel state{store};

    explicit Notes(const QString& text) { store.setText(text); }
};

// Resident memory of this process, and its peak since the last reset, in
// megabytes.
double residentMegabytes();
double peakMegabytes();
// Starts the peak afresh at what is resident now; false where the system
// does not allow it.
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// A key typed into the editor, to the note's file written and the notices
// of that write handled, as between two keys of the user. transientMB is the
// most one key raised resident memory above what it was before.
void BM_KeyToFile(benchmark::State& state)
{
    const QString text = realisticNote(state.range(0));
    Notes notes(text);
    NoteEditor editor(notes.state);
    editor.resize(380, 400);
    editor.show();
    // Keys typed while a long note comes in wait for it: the measure starts
    // once it is whole.
    while (editor.isLoading())
        QCoreApplication::processEvents();
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(editor.document()->characterCount() / 2);
    editor.setTextCursor(cursor);
    QCoreApplication::processEvents();
    double transient = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const double before = residentMegabytes();
        const bool reset = resetPeak();
        state.ResumeTiming();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&editor, &press);
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (reset)
            transient = std::max(transient, peakMegabytes() - before);
        state.ResumeTiming();
    }
    if (notes.store.text().size() != text.size() + qsizetype(state.iterations()))
        state.SkipWithError("the typing did not reach the store");
    state.counters["transientMB"] = transient;
    state.counters["rssMB"] = residentMegabytes();
}
// The last: a note just under the largest the store takes, so the keys are
// written, not refused.
BENCHMARK(BM_KeyToFile)
    ->Arg(1'000)
    ->Arg(200'000)
    ->Arg(2'000'000)
    ->Arg(NotesStore::kMaxNoteBytes - 4'096)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_PreviewFirstPaint(benchmark::State& state)
{
    Notes notes(realisticNote(2'000'000));
    QImage canvas(380, 400, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        MarkdownPreview preview(notes.state);
        preview.resize(380, 400);
        preview.render(&canvas);
        benchmark::DoNotOptimize(canvas.bits());
    }
}
BENCHMARK(BM_PreviewFirstPaint)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TickLastLine(benchmark::State& state)
{
    Notes notes(realisticNote(2'000'000) + QStringLiteral("- [ ] last"));
    MarkdownPreview preview(notes.state);
    preview.resize(380, 400);
    preview.show();
    const int last = preview.blockCount() - 1;
    preview.scrollToBlock(last);
    QImage canvas(380, 400, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto* row = qobject_cast<CheckRow*>(preview.rowFor(last));
        if (!row) {
            state.SkipWithError("the last item has no row");
            break;
        }
        row->activate();
        preview.render(&canvas);
        benchmark::DoNotOptimize(canvas.bits());
    }
}
BENCHMARK(BM_TickLastLine)->UseRealTime()->Unit(benchmark::kMillisecond);

const std::pair<QString, QString>& shape(int index)
{
    static const QList<std::pair<QString, QString>> shapes = NoteShapes::all();
    return shapes.at(index);
}

// Resident memory of this process, in megabytes.
double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 / 1e6 : 0;
}

void report(benchmark::State& state)
{
    state.SetLabel(shape(int(state.range(0))).first.toStdString());
    state.counters["rssMB"] = residentMegabytes();
}

void shapeArgs(benchmark::internal::Benchmark* b)
{
    for (int i = 0; i < NoteShapes::all(0.001).size(); ++i)
        b->Arg(i);
    b->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

// The editor or the formatted view of the note, made and painted once.
template <typename View>
void BM_ShapeOpen(benchmark::State& state)
{
    Notes notes(shape(int(state.range(0))).second);
    QImage canvas(380, 400, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        View view(notes.state);
        view.resize(380, 400);
        view.render(&canvas);
        benchmark::DoNotOptimize(canvas.bits());
    }
    report(state);
}
BENCHMARK_TEMPLATE(BM_ShapeOpen, NoteEditor)->Apply(shapeArgs);
BENCHMARK_TEMPLATE(BM_ShapeOpen, MarkdownPreview)->Apply(shapeArgs);

// The whole note into the editor, part after part; the counter gives the
// longest turn of the event loop on the way.
void BM_ShapeEditorLoad(benchmark::State& state)
{
    Notes notes(shape(int(state.range(0))).second);
    double longest = 0;
    for (auto _ : state) {
        NoteEditor editor(notes.state);
        editor.resize(380, 400);
        editor.show();
        while (editor.isLoading()) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents();
            longest = std::max(longest, turn.nsecsElapsed() / 1e6);
        }
    }
    report(state);
    state.counters["longestTurnMs"] = longest;
}
BENCHMARK(BM_ShapeEditorLoad)->Apply(shapeArgs);

// A key typed in the middle of the note, to the file written and the editor painted.
void BM_ShapeKey(benchmark::State& state)
{
    Notes notes(shape(int(state.range(0))).second);
    NoteEditor editor(notes.state);
    editor.resize(380, 400);
    editor.show();
    while (editor.isLoading())
        QCoreApplication::processEvents();
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(editor.document()->characterCount() / 2);
    editor.setTextCursor(cursor);
    editor.ensureCursorVisible();
    QImage canvas(380, 400, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&editor, &press);
        editor.render(&canvas);
    }
    if (!notes.store.text().contains(u'a'))
        state.SkipWithError("the typing did not reach the store");
    report(state);
}
BENCHMARK(BM_ShapeKey)->Apply(shapeArgs);

// One page down, painted; from the top to the middle of the note, where
// nothing was laid out yet.
void BM_ShapePreviewScroll(benchmark::State& state)
{
    Notes notes(shape(int(state.range(0))).second);
    MarkdownPreview preview(notes.state);
    preview.resize(380, 400);
    preview.show();
    QImage canvas(380, 400, QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = preview.verticalScrollBar();
    bool middle = false;
    for (auto _ : state) {
        if (middle)
            bar->setValue(bar->value() + bar->pageStep());
        else
            bar->setValue(bar->maximum() / 2);
        middle = true;
        preview.render(&canvas);
        benchmark::DoNotOptimize(canvas.bits());
    }
    report(state);
}
BENCHMARK(BM_ShapePreviewScroll)->Apply(shapeArgs);

// The peak resident memory of this process so far, in megabytes.
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1000;
    }
    return 0;
}

// The note of a peak measure: the shape as named (size 2), or grown to
// `megabytes` MB (64: the largest note the store takes).
QString shapeText(int index, int megabytes)
{
    // Made in the measuring process, so no other note's text counts.
    if (megabytes <= 2)
        return NoteShapes::shapes().at(index).make(1);
    const qsizetype units = std::min<qsizetype>(qsizetype(megabytes) * 1024 * 1024, NotesStore::kMaxNoteBytes);
    return NoteShapes::atSize(NoteShapes::shapes().at(index), units);
}

// The main thread's longest turn of the event loop while `busy` holds, in ms.
template <typename Busy>
double turnsWhile(Busy busy, double longest = 0)
{
    do {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents();
        longest = std::max(longest, turn.nsecsElapsed() / 1e6);
    } while (busy());
    return longest;
}

// Opens the note in the view and walks it from top to end, painting a page
// at each step of a tenth of the note. Fills the main thread's time from
// `opened` (made before the view) to the view painted, and its longest turn of the event loop on the way
// (the editor's loading, the formatted view's chains coming in).
template <typename View>
void walk(View& view, const QElapsedTimer* opened = nullptr, double* openMs = nullptr, double* longestMs = nullptr)
{
    QImage canvas(380, 400, QImage::Format_ARGB32_Premultiplied);
    view.resize(380, 400);
    view.show();
    view.render(&canvas);
    if (opened && openMs)
        *openMs = opened->nsecsElapsed() / 1e6;
    double longest = 0;
    if constexpr (std::is_same_v<View, NoteEditor>)
        longest = turnsWhile([&view] { return view.isLoading(); });
    QScrollBar* bar = view.verticalScrollBar();
    for (int step = 0; step <= 10; ++step) {
        bar->setValue(int(qint64(bar->maximum()) * step / 10));
        view.render(&canvas);
        longest = turnsWhile([] { return false; }, longest);
    }
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(&view, &end);
    view.render(&canvas);
    // A long paragraph is read and cut, a long cell read, in the background:
    // their peak counts.
    if constexpr (std::is_same_v<View, MarkdownPreview>) {
        QElapsedTimer settling;
        settling.start();
        longest = turnsWhile([&] { return !view.seamsSettled() && settling.elapsed() < 90'000; }, longest);
    }
    if (longestMs)
        *longestMs = longest;
}

// Each measure runs in a child process of its own, so the peak is this
// note's in this view, not the largest of everything measured before.
// `measure` fills the resident memory before the view, the peak after, the
// time to open the view and the longest turn of the event loop, or leaves
// the peak negative when the view never showed the note.
template <typename Measure>
void peakInChild(benchmark::State& state, Measure measure)
{
    constexpr int kFigures = 4;
    constexpr rlim_t kChildSpace = rlim_t(6) << 30;
    for (auto _ : state) {
        int pipe[2];
        if (::pipe(pipe) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        malloc_trim(0);
        const pid_t child = fork();
        if (child == 0) {
            ::close(pipe[0]);
            // A view far over its target fails here rather than take the machine.
            const rlimit space {kChildSpace, kChildSpace};
            setrlimit(RLIMIT_AS, &space);
            double figures[kFigures] = {};
            measure(figures);
            const bool written = ::write(pipe[1], figures, sizeof figures) == sizeof figures;
            _exit(written ? 0 : 1);
        }
        ::close(pipe[1]);
        double figures[kFigures] = {};
        const bool read = child > 0 && ::read(pipe[0], figures, sizeof figures) == sizeof figures;
        ::close(pipe[0]);
        int status = 0;
        if (child > 0)
            waitpid(child, &status, 0);
        if (!read || figures[1] < 0) {
            state.SkipWithError("the measuring process did not answer");
            return;
        }
        state.counters["peakMB"] = figures[1];
        state.counters["viewMB"] = figures[1] - figures[0];
        state.counters["openMs"] = figures[2];
        state.counters["longestTurnMs"] = figures[3];
    }
    const int megabytes = int(state.range(1));
    state.SetLabel(NoteShapes::shapes().at(int(state.range(0))).name.toStdString()
                   + (megabytes > 2 ? " grown to " + std::to_string(megabytes) + " MB" : std::string()));
}

template <typename View>
void BM_ShapePeak(benchmark::State& state)
{
    const int index = int(state.range(0));
    const int megabytes = int(state.range(1));
    peakInChild(state, [index, megabytes](double* figures) {
        Notes notes(shapeText(index, megabytes));
        malloc_trim(0);
        figures[0] = residentMegabytes();
        QElapsedTimer opened;
        opened.start();
        View view(notes.state);
        walk(view, &opened, &figures[2], &figures[3]);
        figures[1] = peakMegabytes();
    });
}

// The same when another program writes the note's text into the editor
// already open on a short note: the text comes in through the store's merge
// and the editor's update, not through opening.
void BM_ShapeOutsidePeak(benchmark::State& state)
{
    const int index = int(state.range(0));
    const int megabytes = int(state.range(1));
    peakInChild(state, [index, megabytes](double* figures) {
        const QString text = shapeText(index, megabytes);
        Notes notes(QStringLiteral("A short note\n"));
        NoteEditor view(notes.state);
        view.resize(380, 400);
        view.show();
        figures[0] = residentMegabytes();
        QFile file(notes.store.notePath(notes.store.currentID()));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.toUtf8());
        file.close();
        QElapsedTimer clock;
        clock.start();
        while (notes.store.text() != text && clock.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents();
        walk(view, &clock, &figures[2], &figures[3]);
        figures[1] = notes.store.text() == text ? peakMegabytes() : -1;
    });
}

// Each shape as named (2 to 5 MB), and grown to the largest note the store
// takes (64 MB): `--benchmark_filter=ShapePeak.*/64` for those alone.
void peakArgs(benchmark::internal::Benchmark* b)
{
    for (const int megabytes : {2, 64}) {
        for (int i = 0; i < NoteShapes::all(0.001).size(); ++i)
            b->Args({i, megabytes});
    }
    b->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}
BENCHMARK_TEMPLATE(BM_ShapePeak, NoteEditor)->Apply(peakArgs);
BENCHMARK_TEMPLATE(BM_ShapePeak, MarkdownPreview)->Apply(peakArgs);
BENCHMARK(BM_ShapeOutsidePeak)->Apply(peakArgs);

} // namespace
