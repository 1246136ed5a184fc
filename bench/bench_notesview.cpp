// The notes tool's speed targets, at the panel's largest size:
//  - a key typed into the editor, to the note's file written: 1 KB note under
//    2 ms, 2 MB note under 30 ms (the atomic write syncs to disk, so the disk
//    sets the floor);
//  - the formatted view of a 2 MB note, made and painted once: under 100 ms;
//  - ticking the check item on the last line of a 2 MB note in the formatted
//    view, to the row shown again: under 30 ms.

#include "notes/MarkdownBlock.h"
#include "notes/NotesStore.h"
#include "notes/view/MarkdownPreview.h"
#include "notes/view/NoteEditor.h"
#include "notes/view/NotesViewModel.h"
#include "notes/view/PreviewRows.h"
#include "platform/Defaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <memory>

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

void BM_KeyToFile(benchmark::State& state)
{
    Notes notes(realisticNote(state.range(0)));
    NoteEditor editor(notes.state);
    editor.resize(380, 400);
    editor.show();
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(editor.document()->characterCount() / 2);
    editor.setTextCursor(cursor);
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&editor, &press);
    }
    if (notes.store.text().size() <= state.range(0))
        state.SkipWithError("the typing did not reach the store");
}
BENCHMARK(BM_KeyToFile)->Arg(1'000)->Arg(200'000)->Arg(2'000'000)->UseRealTime()->Unit(benchmark::kMillisecond);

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
    const int last = int(preview.blocks().size()) - 1;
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

} // namespace
