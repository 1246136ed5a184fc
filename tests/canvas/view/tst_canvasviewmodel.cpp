/*
 * Exercises CanvasViewModel by calling it as the view would, then comparing its state and the
 * CanvasStore behind it with expected values. Before each test, init builds a fresh folder, store
 * and model and gives the model a scheduler that only appends steps to m_pending. runTurn and
 * advance play those steps against the counter m_now, so no test waits on a real timer. writeCount
 * is compared before and after an action to pin down how many writes it costs. Work done off the
 * main thread is brought to its end with finishWrites, finishExport, finishImport or finishLoading
 * before its results are checked.
 */
#include "canvas/CanvasFile.h"
#include "canvas/CanvasStore.h"
#include "canvas/CanvasStyle.h"
#include "core/DocumentId.h"
#include "canvas/view/CanvasFileCommands.h"
#include "canvas/view/CanvasLayout.h"
#include "canvas/view/CanvasStripChoices.h"
#include "canvas/view/CanvasViewModel.h"
#include "canvas/view/CanvasZoom.h"
#include "support/DataFolder.h"
#include "support/FakePanelController.h"

#include <QImageReader>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

// The canvas tool's state without widgets: zoom and its pill, the strip's
// new items and pickers, the picture flows, the drag rules, in-place text
// editing and the element bar's actions, over a store in a temporary folder.
// Deferred steps are queued by hand so each turn of the event loop is run
// explicitly.
class TestCanvasViewModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every test function, and again before each row of a data-driven
    // one, so no row sees items, zoom or queued steps left by another.
    void init();

    void zoomSteps();
    void pinchAndFit();
    void percentText_data();
    void percentText();
    void pillHidesTwoSecondsAfterTheLastZoom();
    void fitScaleAndContent();

    void newItemsAreSizedAndCentred_data();
    void newItemsAreSizedAndCentred();
    void newTextStartsEditingOnLaterTurns();
    void pickerOpenersCloseEachOther();
    void picksWriteAndCloseOnTheNextTurn();
    void sizePresetKeepsItems();
    void drawModeClearsSelection();

    void exportWritesReadablePictures_data();
    void exportWritesReadablePictures();
    void picturesFlowsWithoutPanelDoNothing();
    void exportFailuresSetTheProblem();
    void importRefusals();
    void picturesWaitForALoadingCanvas();
    void documentsClearTheSelection();

    void dragWritesOncePerPress();
    void dragModesFromTheHitTest();
    void drawModeStroke();
    void doubleClick();
    void typingGoesToTheEditedItem();
    void focusLossEndsEditingOneTurnLater();
    void barActions();
    void barOffsetIsClamped();

private:
    // Runs the queued steps due at or before `ms` (0: the next turn only).
    void runTurn();
    // Moves the clock forward by `ms` and runs what falls due on the way, each step at its own due
    // time rather than all at the end.
    void advance(int ms);
    CanvasDoc& setCanvas(double w, double h);
    CanvasItem addRect(double x, double y, double w, double h);

    // One step handed over by the model. `due` is on the m_now scale, in milliseconds: a delay of
    // 2000 asked for at 1000 is stored as 3000.
    struct Pending {
        qint64 due;
        std::function<void()> step;
    };
    // The order of these three matters. The store is built from the folder's path and defaults and
    // the model from the store, and members are destroyed in reverse order, so each goes before
    // what it was built on.
    std::unique_ptr<DataFolder> m_data;
    std::unique_ptr<CanvasStore> m_store;
    std::unique_ptr<CanvasViewModel> m_model;
    QList<Pending> m_pending;
    qint64 m_now = 0;
};

void TestCanvasViewModel::init()
{
    // Torn down from the top: the model was built on the store and the store on the folder's
    // defaults, so replacing the folder first would leave both pointing at a destroyed object.
    m_model.reset();
    m_store.reset();
    m_data = std::make_unique<DataFolder>();
    m_store = std::make_unique<CanvasStore>(m_data->path(), *m_data->defaults, m_data->trash());
    m_model = std::make_unique<CanvasViewModel>(*m_store);
    // Steps left by the previous test may hold on to the model just destroyed. They are dropped,
    // not run.
    m_pending.clear();
    m_now = 0;
    // Nothing runs from inside this call, even for a delay of 0. A step therefore never runs in
    // the middle of the model method that queued it, and a test can look at the state in between.
    m_model->setScheduler([this](int ms, std::function<void()> step) { m_pending.append({m_now + ms, std::move(step)}); });
    m_model->setAreaSize(QSizeF(412, 412));
}

void TestCanvasViewModel::runTurn()
{
    // Only what was queued before this turn runs in it.
    QList<Pending> due;
    // The index only advances when an entry stays, because takeAt shifts the next one into its
    // place. Steps due together keep the order in which they were queued.
    for (qsizetype i = 0; i < m_pending.size();) {
        if (m_pending[i].due <= m_now) {
            due.append(m_pending.takeAt(i));
        } else {
            ++i;
        }
    }
    // The steps run from the separate list, since a step may itself queue another and so append to
    // m_pending. Such a step waits for the next turn even when its delay is 0.
    for (Pending& p : due)
        p.step();
}

void TestCanvasViewModel::advance(int ms)
{
    // The end is fixed up front, so steps queued while advancing count only if they fall due by
    // then. With m_now at 1000 and `ms` 1500, a step due at 2000 runs and one due at 3000 stays.
    const qint64 end = m_now + ms;
    while (true) {
        // One past the end stands for "nothing due", so an empty queue leaves the loop by the same
        // check as a queue of later steps.
        qint64 next = end + 1;
        for (const Pending& p : m_pending)
            next = std::min(next, p.due);
        if (next > end)
            break;
        // A step may already be overdue, for example when it was queued with delay 0 before the
        // clock last moved. The maximum keeps the clock from running backwards for it.
        m_now = std::max(m_now, next);
        runTurn();
    }
    // The last step may have run earlier than the end, so the rest of the time is added here.
    // Without this, two calls of advance would not add up.
    m_now = end;
}

// Goes through the store's update and so counts as a write. Tests that compare write counts take
// their starting value after this call.
CanvasDoc& TestCanvasViewModel::setCanvas(double w, double h)
{
    m_store->update(true, [&](CanvasDoc& doc) {
        doc.width = w;
        doc.height = h;
    });
    return const_cast<CanvasDoc&>(m_store->current());
}

// Adds a rectangle on top of the others and returns a copy of it. The copy doesn't follow later
// changes, so tests use its id to find the item and its fields as the values from before. Costs
// one write.
CanvasItem TestCanvasViewModel::addRect(double x, double y, double w, double h)
{
    CanvasItem item;
    item.id = QUuid::createUuid();
    item.kind = CanvasKind::rect;
    item.x = x;
    item.y = y;
    item.w = w;
    item.h = h;
    item.color = 3;
    m_store->update(true, [&](CanvasDoc& doc) { doc.items.append(item); });
    return item;
}

// --- zoom ---------------------------------------------------------------------

void TestCanvasViewModel::zoomSteps()
{
    QSignalSpy changes(m_model.get(), &CanvasViewModel::zoomChanged);
    const int writes = m_store->writeCount();
    // Each press multiplies by 1.5, and the sixth would give 11.39, so it stops at 8. These powers
    // of 1.5 are exact in binary, which is why they can be listed as plain decimals.
    const QList<double> in {1.5, 2.25, 3.375, 5.0625, 7.59375, 8, 8};
    for (double expected : in) {
        m_model->zoomIn();
        QCOMPARE(m_model->zoom(), expected);
    }
    QCOMPARE(changes.count(), 6); // the last press changed nothing
    // Going down starts from the limit of 8, not from the last power of 1.5, so the values differ
    // from those on the way up: 8 / 1.5 = 16/3. The sixth press would give about 0.70 and stops at
    // 1.
    const QList<double> out {16.0 / 3, 32.0 / 9, 64.0 / 27, 128.0 / 81, 256.0 / 243, 1, 1};
    for (double expected : out) {
        m_model->zoomOut();
        // Thirds have no exact binary form and the error builds up over the divisions, so these
        // are compared with a tolerance.
        QVERIFY2(std::abs(m_model->zoom() - expected) < 1e-12, qPrintable(QString::number(m_model->zoom())));
    }
    // Zoom belongs to the view, not to the canvas: fourteen presses must not cost a single write.
    QCOMPARE(m_store->writeCount(), writes);
}

void TestCanvasViewModel::pinchAndFit()
{
    m_model->zoomIn();
    // Both pinches overshoot on purpose, so what is tested is the range of 1 to 8 and not the
    // exact effect of a pinch.
    m_model->pinch(-0.5);
    QCOMPARE(m_model->zoom(), 1.0);
    m_model->pinch(20);
    QCOMPARE(m_model->zoom(), 8.0);
    // A pinch that reports no number leaves the zoom alone.
    m_model->pinch(std::nan(""));
    QCOMPARE(m_model->zoom(), 8.0);
    m_model->zoomToFit();
    QCOMPARE(m_model->zoom(), 1.0);
    QVERIFY(m_model->pillVisible());
}

void TestCanvasViewModel::percentText_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("text");
    // 12.5 is exact in binary, so this row really tests the tie: rounding halves to even would
    // give 12%.
    QTest::newRow("halves round away from zero") << 0.125 << "13%";
    QTest::newRow("fit 0.4 at zoom 2.25") << 0.4 * 2.25 << "90%";
    QTest::newRow("one to one") << 1.0 << "100%";
    QTest::newRow("infinite fit of a canvas without size") << std::numeric_limits<double>::infinity() << "–%";
    QTest::newRow("not a number") << std::nan("") << "–%";
    // The percentage is far outside every integer type, so the text has to be made from the
    // floating-point value. A cast to int on the way would break this row.
    QTest::newRow("beyond any integer") << 1e300 << QString::number(1e302, 'f', 0) + "%";
}

void TestCanvasViewModel::percentText()
{
    QFETCH(double, scale);
    QFETCH(QString, text);
    QCOMPARE(CanvasZoom::percentText(scale), text);
    QVERIFY(CanvasZoom::pillAccessibleLabel(scale).endsWith(" percent. Fit the whole canvas"));
}

void TestCanvasViewModel::pillHidesTwoSecondsAfterTheLastZoom()
{
    QVERIFY(!m_model->pillVisible());
    m_model->zoomIn();
    QVERIFY(m_model->pillVisible());
    // The clock is at 1000 when the second zoom comes, so its hiding step is due at 3000, while
    // the first one's stays queued for 2000.
    advance(1000);
    m_model->zoomIn();
    advance(1500); // 2.5 s after the first, 1.5 s after the second
    // The first zoom's step has run by now, at 2000, as the scheduler offers no way to take a step
    // back. It has to notice that a newer zoom followed and leave the pill up.
    QVERIFY(m_model->pillVisible());
    // Brings the clock to 2999, one millisecond before the second step is due, so the two checks
    // around the next advance pin the delay to exactly two seconds.
    advance(499);
    QVERIFY(m_model->pillVisible());
    advance(1);
    QVERIFY(!m_model->pillVisible());
    QCOMPARE(m_model->pillTurn(), 2);
}

void TestCanvasViewModel::fitScaleAndContent()
{
    setCanvas(1080, 1920);
    m_model->setAreaSize(QSizeF(300, 500));
    // Twelve points of the area are kept free and the tighter side decides: 288 / 1080 is about
    // 0.267 and 488 / 1920 about 0.254, so the height wins.
    QCOMPARE(m_model->fitScale(), (500.0 - 12) / 1920);
    // Centred in the area until it outgrows it.
    CanvasLayout::Content c = CanvasLayout::content(m_model->areaSize(), QSizeF(1080, 1920), m_model->scale());
    // At this scale the canvas is about 274.5 by 488 and fits, so the content is as large as the
    // area and the 12 spare points are split into 6 above and 6 below.
    QCOMPARE(c.size, QSizeF(300, 500));
    QCOMPARE(c.origin.y(), 6.0);
    m_model->zoomIn();
    c = CanvasLayout::content(m_model->areaSize(), QSizeF(1080, 1920), m_model->scale());
    // Zoomed to 1.5 the canvas is 732 points high in an area of 500. The content grows to the
    // canvas's height and the origin stays at 0 instead of going negative.
    QCOMPARE(c.size.height(), 1920 * m_model->scale());
    QCOMPARE(c.origin.y(), 0.0);
    // A canvas without size gives an infinite scale, drawn at no size.
    c = CanvasLayout::content(QSizeF(300, 500), QSizeF(0, 0), CanvasLayout::fitScale(QSizeF(300, 500), QSizeF(0, 0)));
    QCOMPARE(c.size, QSizeF(300, 500));
}

// --- strip and pickers -------------------------------------------------------------

void TestCanvasViewModel::newItemsAreSizedAndCentred_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRectF>("frame");
    // The sizes are fractions of 1080 and the middle is at (540, 960). A rectangle takes 0.3: 324
    // a side, so x = 540 - 162 = 378 and y = 960 - 162 = 798.
    QTest::newRow("rect") << "rect" << QRectF(378, 798, 324, 324);
    QTest::newRow("ellipse") << "ellipse" << QRectF(378, 798, 324, 324);
    QTest::newRow("line runs level through the middle") << "line" << QRectF(324, 960, 432, 0);
    QTest::newRow("arrow") << "arrow" << QRectF(324, 960, 432, 0);
    // 0.6 of 1080 wide and 0.12 high: 648 by 129.6, with y = 960 - 64.8 = 895.2. Such values
    // aren't exact in binary, so the test allows a small difference.
    QTest::newRow("text") << "text" << QRectF(216, 895.2, 648, 129.6);
    QTest::newRow("sticker") << "sticker" << QRectF(421.2, 841.2, 237.6, 237.6);
}

void TestCanvasViewModel::newItemsAreSizedAndCentred()
{
    QFETCH(QString, kind);
    QFETCH(QRectF, frame);
    setCanvas(1080, 1920);
    // Draw mode is switched on first so that the last check means something: adding an item has to
    // leave it.
    m_model->toggleDrawing();
    const int writes = m_store->writeCount();
    m_model->addElement(kind, kind == "sticker" ? std::optional<QString>("🔥") : std::nullopt);
    QCOMPARE(m_store->writeCount(), writes + 1);
    const CanvasItem item = m_store->current().items.last();
    QCOMPARE(item.kind, kind);
    QVERIFY(std::abs(item.x - frame.x()) < 1e-9 && std::abs(item.y - frame.y()) < 1e-9);
    QVERIFY(std::abs(item.w - frame.width()) < 1e-9 && std::abs(item.h - frame.height()) < 1e-9);
    QCOMPARE(item.color, CanvasViewModel::kStartColor);
    // Only a sticker is given its text by the caller. A text item starts with "Text", and the
    // other kinds have no text at all, which is not the same as an empty one.
    QCOMPARE(item.text, kind == "text" ? std::optional<QString>("Text")
                                       : kind == "sticker" ? std::optional<QString>("🔥") : std::nullopt);
    QVERIFY(!item.rotation && !item.outline && !item.points && !item.font);
    QCOMPARE(m_model->selected(), item.id);
    QVERIFY(!m_model->drawing());
}

void TestCanvasViewModel::newTextStartsEditingOnLaterTurns()
{
    QSignalSpy selectAll(m_model.get(), &CanvasViewModel::selectAllRequested);
    m_model->addElement(CanvasKind::text);
    const QUuid id = m_store->current().items.last().id;
    // The item is marked as edited at once, but focus follows one turn later and selecting the
    // text one turn after that.
    QCOMPARE(m_model->editingText(), id);
    QVERIFY(!m_model->textFocused());
    runTurn();
    QVERIFY(m_model->textFocused());
    // This holds only because runTurn leaves steps queued during a turn for the next one. Draining
    // the queue completely would merge the two stages and hide a wrong order.
    QCOMPARE(selectAll.count(), 0);
    runTurn();
    QCOMPARE(selectAll.count(), 1);
}

void TestCanvasViewModel::pickerOpenersCloseEachOther()
{
    using Use = CanvasViewModel::StickerUse;
    const int writes = m_store->writeCount();
    m_model->toggleBackgroundPicker();
    QVERIFY(m_model->pickingBackground());
    m_model->toggleStickerPicker(Use::add);
    QVERIFY(!m_model->pickingBackground());
    QCOMPARE(m_model->pickingSticker(), Use::add);
    m_model->toggleStickerPicker(Use::change);
    QCOMPARE(m_model->pickingSticker(), Use::change);
    // Sticker pressed while the picker is open for a change switches it to adding.
    m_model->toggleStickerPicker(Use::add);
    QCOMPARE(m_model->pickingSticker(), Use::add);
    m_model->toggleStickerPicker(Use::add);
    QVERIFY(!m_model->anyPickerOpen());
    CanvasItem item = addRect(10, 10, 50, 50);
    // Only the local copy gets colour 12, the stored item keeps 3. The next check thus shows that
    // the picker takes its colour from the item passed in.
    item.color = 12;
    m_model->openColorPicker(item);
    QCOMPARE(m_model->color(), 12);
    m_model->openColorPicker(item); // opens, never toggles
    QVERIFY(m_model->pickingColor());
    m_model->openOutlinePicker();
    QVERIFY(m_model->pickingOutline() && !m_model->pickingColor());
    m_model->toggleBackgroundPicker();
    m_model->toggleBackgroundPicker();
    QVERIFY(!m_model->anyPickerOpen());
    // The one write is addRect's. Opening, switching and closing pickers writes nothing.
    QCOMPARE(m_store->writeCount(), writes + 1);
}

void TestCanvasViewModel::picksWriteAndCloseOnTheNextTurn()
{
    const CanvasItem item = addRect(10, 10, 50, 50);
    m_model->setSelected(item.id);
    m_model->openColorPicker(item);
    int writes = m_store->writeCount();
    m_model->pickColor(14);
    QCOMPARE(m_store->writeCount(), writes + 1);
    QCOMPARE(m_store->current().items.last().color, 14);
    QCOMPARE(m_model->color(), 14);
    // The pick is already stored, yet the picker stays open until the next turn.
    QVERIFY(m_model->pickingColor());
    runTurn();
    QVERIFY(!m_model->anyPickerOpen());

    m_model->openOutlinePicker();
    m_model->pickOutline(2);
    QCOMPARE(m_store->current().items.last().outline, 2);
    m_model->pickOutline(std::nullopt);
    QVERIFY(!m_store->current().items.last().outline);

    m_model->toggleBackgroundPicker();
    m_model->pickBackground(std::nullopt);
    QVERIFY(!m_store->current().background);
    m_model->pickBackground(5);
    QCOMPARE(m_store->current().background, 5);

    // Without a selection a colour pick still sets the colour for new items.
    m_model->setSelected(std::nullopt);
    // Counted again because the picks above wrote. With no selection, only the model's own colour
    // may change.
    writes = m_store->writeCount();
    m_model->pickColor(9);
    QCOMPARE(m_model->color(), 9);
    QCOMPARE(m_store->writeCount(), writes);

    // Stickers: adding adds and selects; changing changes the selected one.
    m_model->toggleStickerPicker(CanvasViewModel::StickerUse::add);
    m_model->pickSticker("🎉");
    const CanvasItem sticker = m_store->current().items.last();
    QCOMPARE(sticker.kind, QString("sticker"));
    QCOMPARE(m_model->selected(), sticker.id);
    runTurn();
    // The sticker just added is still selected, and that selection is what the change acts on: the
    // number of items stays the same and only the text differs.
    m_model->toggleStickerPicker(CanvasViewModel::StickerUse::change);
    const qsizetype count = m_store->current().items.size();
    m_model->pickSticker("🐶");
    QCOMPARE(m_store->current().items.size(), count);
    QCOMPARE(m_store->current().items.last().text, QString("🐶"));
}

void TestCanvasViewModel::sizePresetKeepsItems()
{
    const CanvasItem item = addRect(100, 200, 50, 60);
    const int writes = m_store->writeCount();
    const auto preset = CanvasStripChoices::sizePresets().at(3);
    QCOMPARE(preset.name, QString("Landscape, 1920 × 1080"));
    m_model->setCanvasSize(preset.width, preset.height);
    QCOMPARE(m_store->writeCount(), writes + 1);
    QCOMPARE(m_store->current().width, 1920.0);
    QCOMPARE(m_store->current().height, 1080.0);
    // Compares the whole item, so neither its position nor its size may be scaled along with the
    // canvas.
    QCOMPARE(m_store->current().items.last(), item);
}

void TestCanvasViewModel::drawModeClearsSelection()
{
    const CanvasItem item = addRect(10, 10, 50, 50);
    m_model->setSelected(item.id);
    QVERIFY(m_model->barShown());
    m_model->toggleDrawing();
    QVERIFY(m_model->drawing());
    QVERIFY(!m_model->selected());
    QVERIFY(!m_model->barShown());
    m_model->toggleDrawing();
    QVERIFY(!m_model->drawing());
}

// --- pictures ---------------------------------------------------------------------------

void TestCanvasViewModel::exportWritesReadablePictures_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("file");
    // The canvas name itself contains a dot. Its ".2" must survive as part of the name and not be
    // taken for a file suffix.
    QTest::newRow("png") << 0 << "Poster v1.2.png";
    QTest::newRow("jpeg") << 1 << "Poster v1.2.jpeg";
    // The dialog confirmed this very name (and asked about replacing it):
    // nothing is added, so no other file is written over.
    QTest::newRow("the confirmed name as it stands") << 0 << "keep.txt";
}

void TestCanvasViewModel::exportWritesReadablePictures()
{
    QFETCH(int, format);
    QFETCH(QString, file);
    m_store->rename("Poster v1.2");
    setCanvas(200, 100);
    m_store->update(true, [](CanvasDoc& doc) { doc.background = 1; }); // White
    // Covers the left half of the 200 by 100 canvas, so the pixel at (50, 50) lies in the
    // rectangle and the one at (150, 50) on the bare background.
    addRect(0, 0, 100, 100); // Red? the palette's colour 3
    FakePanelController panel;
    panel.saveAnswer = std::pair {m_data->filePath(file), format};
    m_model->exportCanvas(&panel);
    // Drawn and written on a thread of its own, with its progress shown.
    QCOMPARE(m_model->exportProgress().has_value(), true);
    // Has to come before the file is read, as the writing happens on another thread.
    m_model->finishExport();
    QVERIFY(!m_model->exportProgress());
    QVERIFY(!m_model->problem());
    QVERIFY(!QFileInfo::exists(m_data->filePath(file + ".png")));
    QVERIFY(!QFileInfo::exists(m_data->filePath(file + ".jpeg")));
    QCOMPARE(panel.offeredName, QString("Poster v1.2"));
    QCOMPARE(panel.offeredFormats, CanvasFileCommands::exportFormats());
    QImageReader reader(m_data->filePath(file));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    // The format is detected from the file's data, which is what lets the keep.txt row be checked
    // as a PNG.
    QCOMPARE(QImageReader::imageFormat(m_data->filePath(file)), format == 0 ? QByteArray("png") : QByteArray("jpeg"));
    QCOMPARE(image.size(), QSize(200, 100));
    const QColor inside = image.pixelColor(50, 50);
    const QColor expected = paletteColor(3);
    // JPEG is lossy, so each channel may be off by up to 5. The same allowance serves the PNG
    // rows.
    QVERIFY2(std::abs(inside.red() - expected.red()) < 6 && std::abs(inside.green() - expected.green()) < 6
                 && std::abs(inside.blue() - expected.blue()) < 6,
             qPrintable(inside.name()));
    QVERIFY(image.pixelColor(150, 50).lightness() > 245);
}

void TestCanvasViewModel::picturesFlowsWithoutPanelDoNothing()
{
    const CanvasDoc before = m_store->current();
    m_model->openImage(nullptr);
    m_model->exportCanvas(nullptr);
    QVERIFY(!m_model->problem());
    QCOMPARE(m_store->current(), before);
    // A cancelled dialog ends the flows silently too.
    FakePanelController panel;
    m_model->openImage(&panel);
    // The message shows that the dialog was really asked for, so the empty result comes from the
    // cancelling and not from an early return.
    QCOMPARE(panel.openMessage, CanvasFileCommands::kOpenMessage);
    QVERIFY(panel.openExtensions.contains("png") && panel.openExtensions.contains("jpeg"));
    m_model->exportCanvas(&panel);
    QVERIFY(!m_model->problem());
    QVERIFY(QDir(m_data->path()).entryList({"*.png", "*.jpeg"}).isEmpty());
}

void TestCanvasViewModel::exportFailuresSetTheProblem()
{
    FakePanelController panel;
    // The save answer is given but its folder doesn't exist, so the failure only arises in the
    // writing and is reported once the export is finished.
    panel.saveAnswer = std::pair {m_data->filePath("no such folder/out.png"), 0};
    m_model->exportCanvas(&panel);
    m_model->finishExport();
    QCOMPARE(m_model->problem(), CanvasFileCommands::kNotSaved);
    m_model->setProblem(std::nullopt);
    // A canvas that can't be drawn: the rendering fails before anything is asked.
    m_store->update(false, [](CanvasDoc& doc) { doc.width = 0; });
    // The panel still holds the name offered by the first export. Cleared, it shows whether the
    // second one got as far as asking.
    panel.offeredName.clear();
    m_model->exportCanvas(&panel);
    QCOMPARE(m_model->problem(), QString("The canvas couldn't be made into a picture."));
    QVERIFY(panel.offeredName.isEmpty());
}

void TestCanvasViewModel::picturesWaitForALoadingCanvas()
{
    // A canvas file past kLoadAtOnceBytes is read after the start; until
    // then no picture is taken, and nothing is copied into the folder.
    CanvasDoc large = makeCanvasDoc(QStringLiteral("Large"));
    CanvasItem text;
    text.id = QUuid::createUuid();
    text.kind = CanvasKind::text;
    // Each letter takes at least a byte in the file, so the text alone reaches the limit and the
    // rest of the document pushes it past.
    text.text = QString(int(CanvasStore::kLoadAtOnceBytes), u'w');
    large.items = {text};
    m_data->write("Canvas/" + CanvasFile::fileName(large.id), *CanvasFile::encode(large));
    // Makes the new store open this canvas as the current one.
    m_data->defaults->setValue(QStringLiteral("currentCanvas"), DocumentId::text(large.id));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(m_data->filePath("red.png")));
    // The model was built on the old store and has to go before that store is replaced. The new
    // model doesn't get the test's scheduler, so m_pending plays no part from here on.
    m_model.reset();
    m_store = std::make_unique<CanvasStore>(m_data->path(), *m_data->defaults, m_data->trash());
    m_model = std::make_unique<CanvasViewModel>(*m_store);
    // If the canvas were already read, nothing would be left to refuse, so the test stops here
    // with its own message.
    if (!m_model->loading())
        QFAIL("the canvas was read before the first look");
    FakePanelController panel;
    m_model->openImage(&panel);
    QCOMPARE(m_model->problem(), CanvasFileCommands::kStillLoading);
    QVERIFY(panel.openMessage.isEmpty()); // refused before the dialog
    m_model->setProblem(std::nullopt);
    // Skips the dialog and imports by path: this way in has to refuse as well, and before it
    // copies the picture.
    m_model->importImage(m_data->filePath("red.png"));
    m_model->finishImport();
    QCOMPARE(m_model->problem(), CanvasFileCommands::kStillLoading);
    QVERIFY(QDir(m_data->filePath("Canvas")).entryList({"*.png"}).isEmpty());
    // Once it is read, the same picture goes on it.
    m_store->finishLoading();
    m_model->setProblem(std::nullopt);
    m_model->importImage(m_data->filePath("red.png"));
    m_model->finishImport();
    QVERIFY(!m_model->problem());
    QCOMPARE(m_store->current().items.size(), 2);
    QCOMPARE(QDir(m_data->filePath("Canvas")).entryList({"*.png"}).size(), 1);
}

void TestCanvasViewModel::importRefusals()
{
    // Taken before the rectangle is added, hence the + 1 in the loop below.
    const CanvasDoc before = m_store->current();
    const CanvasItem item = addRect(1, 1, 30, 30);
    m_model->setSelected(item.id);
    // A folder, a file that isn't a picture, and a missing file.
    QDir().mkpath(m_data->filePath("folder.png"));
    m_data->write("notes.png", "not a picture");
    // All three names end in .png, so a check of the suffix alone would let them through.
    for (const QString& name : {"folder.png", "notes.png", "missing.png"}) {
        m_model->importImage(m_data->filePath(name));
        m_model->finishImport();
        QCOMPARE(m_model->problem(), QString("That file isn't a picture Tindelle can open."));
        // Cleared each time, so that every name has to set the problem itself.
        m_model->setProblem(std::nullopt);
        QCOMPARE(m_store->current().items.size(), before.items.size() + 1);
        QCOMPARE(m_model->selected(), item.id);
    }
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(m_data->filePath("red.png")));
    m_model->toggleDrawing();
    FakePanelController panel;
    panel.openAnswer = m_data->filePath("red.png");
    m_model->openImage(&panel);
    m_model->finishImport();
    QVERIFY(!m_model->problem());
    QCOMPARE(m_store->current().items.last().kind, QString("image"));
    QCOMPARE(m_model->selected(), m_store->current().items.last().id);
    QVERIFY(!m_model->drawing());
}

void TestCanvasViewModel::documentsClearTheSelection()
{
    const CanvasItem item = addRect(1, 1, 30, 30);
    const QUuid first = m_store->currentID();
    m_model->setSelected(item.id);
    // Switching to the canvas that is already current changes nothing in the store but still
    // clears the selection.
    m_model->switchCanvas(first);
    QVERIFY(!m_model->selected());
    QCOMPARE(m_store->currentID(), first);
    m_model->setSelected(item.id);
    m_model->newCanvas();
    QVERIFY(!m_model->selected());
    QCOMPARE(m_store->docs().size(), 2);
    m_model->zoomIn();
    m_model->deleteCanvas();
    QCOMPARE(m_store->docs().size(), 1);
    QCOMPARE(m_model->zoom(), 1.5); // zoom stays when the canvas changes
}

// --- direct manipulation ----------------------------------------------------------------

void TestCanvasViewModel::dragWritesOncePerPress()
{
    const CanvasItem item = addRect(100, 100, 200, 100);
    const QString file = "Canvas/" + DocumentId::text(m_store->currentID()) + ".json";
    // The add's own write is on the writer thread: let it land first.
    m_store->finishWrites();
    const QByteArray before = m_data->read(file);
    int writes = m_store->writeCount();
    // Body drag of 30 screen points at scale 2: 15 canvas points.
    m_model->dragChanged({300, 300}, {300, 300}, 2, false);
    QCOMPARE(m_model->selected(), item.id);
    // Every call gives the whole distance from the press, not the step since the last call. The
    // item ends at 100 + 30 / 2 = 115, and adding up the 200 calls would carry it far beyond.
    for (int i = 1; i <= 200; ++i)
        m_model->dragChanged({300, 300}, {300 + 30.0 * i / 200, 300}, 2, false);
    QCOMPARE(m_store->current().items.last().x, 115.0);
    // Lets any write started during the drag land first. Without it the file could look unchanged
    // only because the writer was late.
    m_store->finishWrites();
    QCOMPARE(m_data->read(file), before);
    QCOMPARE(m_store->writeCount(), writes);
    m_model->dragEnded();
    QCOMPARE(m_store->writeCount(), writes + 1);
    QVERIFY(!m_model->drag());
    // A click on empty canvas clears the selection and writes once.
    writes = m_store->writeCount();
    // 900 / 2 = 450, well beyond the rectangle, which now ends at x 315 and y 200.
    m_model->dragChanged({900, 900}, {900, 900}, 2, false);
    QVERIFY(!m_model->selected());
    m_model->dragEnded();
    QCOMPARE(m_store->writeCount(), writes + 1);
}

void TestCanvasViewModel::dragModesFromTheHitTest()
{
    const CanvasItem item = addRect(100, 100, 200, 100);
    m_model->setSelected(item.id);
    // At scale 0.5 the tolerance is 36 canvas points: the resize handle is
    // hit 30 points past the corner.
    m_model->dragChanged({165, 115}, {165, 115}, 0.5, false);
    QCOMPARE(m_model->drag()->mode, CanvasEditing::Drag::resize);
    // Ten screen points at scale 0.5 are 20 canvas points, so the width goes from 200 to 220.
    m_model->dragChanged({165, 115}, {175, 115}, 0.5, false);
    QCOMPARE(m_store->current().items.last().w, 220.0);
    m_model->dragEnded();
    // Turning with Shift snaps to 15°; without it turns freely.
    m_model->dragChanged({100, 100}, {100, 100}, 1, false);
    QCOMPARE(m_model->drag()->mode, CanvasEditing::Drag::rotate);
    // Read from the store again because the resize moved the centre from (200, 150) to (210, 150).
    // The turn is measured around the new one.
    const QPointF c = centreOf(m_store->current().items.last());
    const QPointF start(100, 100);
    const QPointF q = CanvasEditing::turned(start, c, 20);
    m_model->dragChanged(start, q, 1, true);
    QCOMPARE(m_store->current().items.last().rotation, 15.0);
    // The same point without Shift gives 20 and not 35: the angle is worked out from the press
    // each time, so the snapped 15 is not built upon.
    m_model->dragChanged(start, q, 1, false);
    QVERIFY(std::abs(*m_store->current().items.last().rotation - 20) < 1e-6);
    m_model->dragEnded();
}

void TestCanvasViewModel::drawModeStroke()
{
    // Lies under the whole stroke. Outside draw mode the same press would select and move it.
    addRect(0, 0, 500, 500);
    m_model->toggleDrawing();
    const int writes = m_store->writeCount();
    m_model->dragChanged({100, 50}, {100, 50}, 1, false);
    m_model->dragChanged({100, 50}, {120, 80}, 1, false);
    m_model->dragChanged({100, 50}, {140, 90}, 1, false);
    m_model->dragEnded();
    QCOMPARE(m_store->writeCount(), writes + 1);
    const CanvasItem stroke = m_store->current().items.last();
    QCOMPARE(stroke.kind, QString("draw"));
    QCOMPARE(stroke.points->first().toPointF(), QPointF(100, 50));
    QCOMPARE(stroke.points->last().toPointF(), QPointF(140, 90));
    QCOMPARE(frameOf(stroke), QRectF(100, 50, 40, 40));
    QCOMPARE(m_model->selected(), stroke.id);
    // The finished stroke is selected, but the bar stays hidden as long as draw mode is on.
    QVERIFY(!m_model->barShown());
    // A press without movement leaves a 1 by 1 stroke.
    m_model->dragChanged({10, 10}, {10, 10}, 1, false);
    m_model->dragEnded();
    QCOMPARE(frameOf(m_store->current().items.last()), QRectF(10, 10, 1, 1));
}

void TestCanvasViewModel::doubleClick()
{
    CanvasItem rect = addRect(100, 100, 200, 100);
    m_store->update(true, [](CanvasDoc& doc) { doc.items.last().rotation = 30; });
    m_model->setSelected(rect.id);
    // Near the turned top-left corner the turn is cleared.
    const QPointF corner = CanvasEditing::turned({100, 100}, {200, 150}, 30);
    // Times 2 turns canvas points into screen points at scale 2. The extra 8 are 4 canvas points,
    // so the click is near the corner without hitting it exactly.
    m_model->handleDoubleClick(corner * 2 + QPointF(8, 0), 2);
    QVERIFY(!m_store->current().items.last().rotation);

    m_model->addElement(CanvasKind::text);
    // A new text item is already being edited. Ending that first means the check below can only
    // pass through the double click.
    m_model->submitEditing();
    QVERIFY(!m_model->editingText());
    const CanvasItem text = m_store->current().items.last();
    m_model->handleDoubleClick(centreOf(text), 1);
    QCOMPARE(m_model->editingText(), text.id);
    m_model->submitEditing();

    m_model->addElement(CanvasKind::line);
    const CanvasItem line = m_store->current().items.last();
    // New items are centred on the canvas, so this point lies on the text as well. The line is on
    // top and takes the click, and editing must not start in the text beneath.
    m_model->handleDoubleClick(centreOf(line), 1);
    QVERIFY(!m_model->editingText());
}

void TestCanvasViewModel::typingGoesToTheEditedItem()
{
    m_model->addElement(CanvasKind::text);
    const QUuid edited = *m_model->editingText();
    runTurn();
    // Duplicate while editing: the bar now acts on the copy.
    m_model->duplicateSelected();
    const QUuid copy = *m_model->selected();
    QVERIFY(copy != edited);
    const int writes = m_store->writeCount();
    m_model->editText("Hello");
    m_model->editText("Hello!");
    // Each change of the text is stored on its own, unlike a drag, which is written once at its
    // end.
    QCOMPARE(m_store->writeCount(), writes + 2);
    for (const CanvasItem& item : m_store->current().items)
        QCOMPARE(item.text, item.id == edited ? QString("Hello!") : QString("Text"));
    // A press on the drawing ends the editing first; the text is stored.
    m_model->dragChanged({1, 1}, {1, 1}, 1, false);
    QVERIFY(!m_model->editingText());
    m_model->dragEnded();
}

void TestCanvasViewModel::focusLossEndsEditingOneTurnLater()
{
    m_model->addElement(CanvasKind::text);
    runTurn();
    QVERIFY(m_model->textFocused());
    m_model->setTextFocused(false);
    // The first call has already queued the end of the editing. When that step runs it has to look
    // at the focus again, or a short flicker would end the editing.
    m_model->setTextFocused(true); // the focus came back within the turn
    runTurn();
    QVERIFY(m_model->editingText());
    m_model->setTextFocused(false);
    QVERIFY(m_model->editingText());
    runTurn();
    QVERIFY(!m_model->editingText());
}

void TestCanvasViewModel::barActions()
{
    setCanvas(1080, 1080);
    const CanvasItem a = addRect(100, 100, 100, 100);
    const CanvasItem b = addRect(300, 300, 100, 100);
    m_model->setSelected(a.id);
    int writes = m_store->writeCount();
    m_model->duplicateSelected();
    const CanvasItem copy = m_store->current().items.last();
    QCOMPARE(m_model->selected(), copy.id);
    // The copy is shifted by 0.04 of the canvas's 1080 points: 100 + 43.2.
    QCOMPARE(copy.x, 143.2);
    m_model->moveSelected(+1); // already on top: nothing moves, still written
    QCOMPARE(m_store->current().items.last().id, copy.id);
    m_model->moveSelected(-1);
    // The order was a, b, copy. One step down swaps the copy with b and puts it at index 1.
    QCOMPARE(m_store->current().items.at(1).id, copy.id);
    m_model->rotateSelected();
    QCOMPARE(m_store->current().items.at(1).rotation, 90.0);
    m_model->deleteSelected();
    QVERIFY(!m_model->selected());
    QCOMPARE(m_store->current().items.size(), 2);
    // Duplicate, two moves, rotate and delete make five, including the move that changed nothing.
    QCOMPARE(m_store->writeCount(), writes + 5);
    // Nothing selected: nothing happens and nothing is written.
    writes = m_store->writeCount();
    m_model->duplicateSelected();
    m_model->deleteSelected();
    m_model->moveSelected(1);
    QCOMPARE(m_store->writeCount(), writes);
    Q_UNUSED(b);
}

void TestCanvasViewModel::barOffsetIsClamped()
{
    m_model->setAreaSize(QSizeF(300, 400));
    m_model->setBarSize(QSizeF(200, 30));
    const CanvasLayout::BarLimits limits = m_model->barLimits();
    // Half of the free width: (300 - 200) / 2 = 50 to either side.
    QCOMPARE(limits.x, 50.0);
    // The height left over the bar less 8 points: 400 - 30 - 8 = 362. Vertical offsets run from 0
    // to -362, so the bar can only be moved up from its resting place.
    QCOMPARE(limits.y, 362.0);
    m_model->setBarDrag(QSizeF(0, 500));
    QCOMPARE(m_model->shownBarOffset(), QSizeF(0, 0));
    m_model->endBarDrag(QSizeF(0, 500));
    QCOMPARE(m_model->barOffset(), QSizeF(0, 0));
    m_model->endBarDrag(QSizeF(-400, -1000));
    QCOMPARE(m_model->barOffset(), QSizeF(-50, -362));
    // Ending a drag moves its clamped result into the offset and resets the drag, or the same
    // distance would count twice in the shown offset.
    QCOMPARE(m_model->barDrag(), QSizeF(0, 0));
}

// Supplies main and runs the private slots as tests. The .moc include after it is needed because a
// class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(TestCanvasViewModel)
#include "tst_canvasviewmodel.moc"
