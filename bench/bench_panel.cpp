// One full repaint of the largest panel (400 by 480): the layered background,
// a tool's header with its title menu and buttons, a toolbar strip, cards
// and a page, and the dock. Target: under 4 ms.
#include "app/PanelView.h"
#include "core/Prefs.h"
#include "panel/CardStyle.h"
#include "panel/PageStyle.h"
#include "panel/PanelHeader.h"
#include "panel/PillButtonStyle.h"
#include "panel/TitleMenu.h"
#include "panel/ToolButton.h"
#include "panel/ToolStrip.h"
#include "platform/Defaults.h"
#include "root/AppModel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A tool view built the way the tools build theirs.
QWidget* sampleTool(Tool, AppModel&, QWidget* parent)
{
    // Widgets and nested layouts below are created without a parent; adding them to a layout that
    // belongs to a widget hands them to Qt's parent ownership, so deleting the view frees the
    // tree.
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new PanelHeader;
    auto* title = new TitleMenu(QStringLiteral("Sheets"));
    title->setTitle(QStringLiteral("Quarterly budget"));
    header->addLeading(title);
    header->addTrailing(new HeaderButton(QStringLiteral("chevron.left"), QStringLiteral("Back")));
    header->addTrailing(new NewButton(QStringLiteral("New sheet")));
    column->addWidget(header);

    auto* strip = new ToolStrip(false, QStringLiteral("tools"));
    // The last argument compares through QByteArray because comparing two `const char*` values
    // would compare addresses, not text. It is true for the first button alone.
    for (const char* symbol : {"bold", "italic", "underline", "strikethrough", "text.alignleft", "text.aligncenter",
                               "text.alignright", "dollarsign", "percent", "sum", "eraser"})
        strip->addItem(new ToolButton(QString::fromLatin1(symbol), QString(), QString::fromLatin1(symbol),
                                      QByteArray(symbol) == "bold"));
    strip->addItem(new ToolDivider);
    auto* stripRow = new QHBoxLayout;
    stripRow->setContentsMargins(10, 0, 0, 6);
    stripRow->addWidget(strip);
    column->addLayout(stripRow);

    auto* cards = new QHBoxLayout;
    cards->setContentsMargins(10, 0, 10, 8);
    cards->setSpacing(6);
    for (const char* text : {"Today 3h 20m", "Week 14h 5m", "Rounds 4"}) {
        auto* label = new QLabel(QString::fromLatin1(text));
        // Plain text stops QLabel from guessing whether the string is rich text.
        label->setTextFormat(Qt::PlainText);
        label->setContentsMargins(8, 6, 8, 6);
        cards->addWidget(CardStyle::wrap(label, 8));
    }
    column->addLayout(cards);

    auto* pageContent = new QWidget;
    auto* lines = new QVBoxLayout(pageContent);
    for (int i = 0; i < 8; ++i) {
        auto* line = new QLabel(QStringLiteral("Item %1 — a line of plain text on the page").arg(i + 1));
        line->setTextFormat(Qt::PlainText);
        lines->addWidget(line);
    }
    auto* pills = new QHBoxLayout;
    pills->addWidget(PillButtonStyle::button(QStringLiteral("Clock in"), true));
    pills->addWidget(PillButtonStyle::button(QStringLiteral("Break"), false));
    // The stretch takes up the spare width, keeping both pills at the left.
    pills->addStretch();
    lines->addLayout(pills);
    auto* pageRow = new QHBoxLayout;
    pageRow->setContentsMargins(10, 0, 10, 0);
    pageRow->addWidget(PageStyle::wrap(pageContent));
    // Stretch factor 1 gives this row the height left over by the header, strip and cards, so the
    // page grows with the panel.
    column->addLayout(pageRow, 1);
    return view;
}

// Member order matters: `defaults` takes its file path from `dir`, and destruction runs in
// reverse, so the view goes before the model it was built on, and the temporary directory is
// removed last.
struct Panel {
    Panel()
        : defaults(dir.filePath(QStringLiteral("defaults.json")))
    {
        const QString path = dir.path();
        // The callback captures its own copy of the path, so it doesn't refer back to `dir`.
        model = std::make_unique<AppModel>(defaults, [path] { return path; }, true);
        // Tool and tone are set before the view is constructed, so it starts from them rather than
        // changing after it is shown.
        model->prefs->setTool(Tool::sheet);
        model->prefs->setTone(Tone::indigo);
        view = std::make_unique<PanelView>(*model, &sampleTool);
        view->resize(400, 480);
        view->show();
        // Handles the events queued by showing the view before any measuring begins.
        QCoreApplication::processEvents();
    }
    QTemporaryDir dir;
    Defaults defaults;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<PanelView> view;
};

// Building the panel and the first render stay outside the timed loop, so only repeated renders
// are counted.
void fullRepaint(benchmark::State& state, bool dark, qreal dpr)
{
    Panel panel;
    panel.model->prefs->setDarkMode(dark);
    // The image is sized in device pixels: at a ratio of 2 it is 800 by 960, four times the
    // pixels. Setting the same ratio on it keeps its logical size at 400 by 480, matching the
    // view.
    QImage frame(QSize(400, 480) * dpr, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(dpr);
    panel.view->render(&frame); // warm the glyph and font caches
    for (auto _ : state) {
        panel.view->render(&frame);
        // `constBits` reads the pixels without detaching the image, so no copy is added to the
        // timing.
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_PanelRepaintLight(benchmark::State& state) { fullRepaint(state, false, 1); }
void BM_PanelRepaintDark(benchmark::State& state) { fullRepaint(state, true, 1); }
void BM_PanelRepaintLightRetina(benchmark::State& state) { fullRepaint(state, false, 2); }

BENCHMARK(BM_PanelRepaintLight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelRepaintDark)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelRepaintLightRetina)->Unit(benchmark::kMillisecond);

} // namespace
