// Speed of the notes model on the main thread: parsing a note for the
// formatted view (realistic notes and pathological ones), ticking the last
// check item of a large note, and the store's one write per text assignment.

#include "notes/FormattingButton.h"
#include "notes/MarkdownBlock.h"
#include "notes/NotesStore.h"
#include "platform/Defaults.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace {

// A mixed note of about the given size: headings, prose with inline markup,
// lists, check items, a table, a code block and a picture line.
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
        "![chart](https://example.com/chart.png)\n"
        "---\n\n");
    QString text;
    text.reserve(bytes + chunk.size());
    while (text.size() < bytes)
        text += chunk;
    return text;
}

QString repeated(const QString& line, int count)
{
    QString text;
    text.reserve(line.size() * count);
    for (int i = 0; i < count; ++i)
        text += line;
    return text;
}

void parseNote(benchmark::State& state, const QString& text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownBlock::parse(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_ParseRealistic(benchmark::State& state)
{
    parseNote(state, realisticNote(state.range(0)));
}
BENCHMARK(BM_ParseRealistic)->Arg(10'000)->Arg(200'000)->Arg(2'000'000)->Unit(benchmark::kMillisecond);

void BM_ParseOneLongLine(benchmark::State& state)
{
    parseNote(state, QString(2'000'000, u'a'));
}
BENCHMARK(BM_ParseOneLongLine)->Unit(benchmark::kMillisecond);

void BM_ParseTableRows(benchmark::State& state)
{
    parseNote(state, repeated(QStringLiteral("| a | b | c |\n"), 100'000));
}
BENCHMARK(BM_ParseTableRows)->Unit(benchmark::kMillisecond);

void BM_ParseUnclosedFence(benchmark::State& state)
{
    parseNote(state, QStringLiteral("```\n") + repeated(QStringLiteral("let x = 1\n"), 100'000));
}
BENCHMARK(BM_ParseUnclosedFence)->Unit(benchmark::kMillisecond);

void BM_ParseCheckLines(benchmark::State& state)
{
    parseNote(state, repeated(QStringLiteral("- [ ] \n"), 100'000));
}
BENCHMARK(BM_ParseCheckLines)->Unit(benchmark::kMillisecond);

void BM_ToggleLastLine(benchmark::State& state)
{
    QString text = realisticNote(2'000'000) + QStringLiteral("- [ ] last");
    const int line = int(text.count(u'\n'));
    for (auto _ : state) {
        text = toggleCheck(text, line);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ToggleLastLine)->Unit(benchmark::kMillisecond);

// A formatting button at the end of a 2 MB note: the command builds the whole
// new text once.
void BM_BoldAtEnd(benchmark::State& state)
{
    const QString text = realisticNote(2'000'000);
    const FormattingButton& bold = formattingButtons().front();
    for (auto _ : state)
        benchmark::DoNotOptimize(applyFormattingButton(bold, text, TextRange{text.size() - 10, 5}));
}
BENCHMARK(BM_BoldAtEnd)->Unit(benchmark::kMillisecond);

// One text assignment: the whole note written atomically (and synced).
void BM_WriteNote(benchmark::State& state)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("prefs.json")));
    NotesStore store(dir.path(), defaults, [](const QString& path) { return QFile::remove(path); });
    QString text = realisticNote(state.range(0));
    for (auto _ : state) {
        text[0] = text[0] == u'#' ? u'!' : u'#';
        store.setText(text);
    }
}
BENCHMARK(BM_WriteNote)->Arg(1'000)->Arg(200'000)->Arg(2'000'000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
