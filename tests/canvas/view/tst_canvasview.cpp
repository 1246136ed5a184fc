/*
 * Drives the canvas panel with synthetic mouse, key, wheel and gesture events, and checks what
 * reaches the screen, the view state and the canvas file. Every test body builds a fresh
 * CanvasFixture, which holds the view, the store, the fake panel controller and a clock the test
 * moves by hand. Input goes in at a widget or a handler, and the outcome is read back through the
 * state, the store or the saved JSON. Tests that care about saving compare the write count before
 * and after, so an unwanted write fails just as a missing one does. Effects that come on a later
 * turn of the event loop are awaited with the QTRY macros, while plain checks mean the effect must
 * be there at once.
 */
#include "CanvasFixture.h"
#include "canvas/CanvasStore.h"
#include "canvas/view/CanvasArea.h"
#include "canvas/view/CanvasElementBar.h"
#include "canvas/view/CanvasFiles.h"
#include "canvas/view/CanvasPickers.h"
#include "canvas/view/CanvasPinch.h"
#include "canvas/view/CanvasStrip.h"
#include "canvas/view/CanvasSurface.h"
#include "canvas/view/CanvasView.h"
#include "canvas/view/CanvasViewModel.h"
#include "canvas/view/ZoomPill.h"
#include "core/DocumentId.h"
#include "panel/KitSupport.h"
#include "panel/SwatchPicker.h"
#include "panel/TitleMenu.h"
#include "panel/ToolButton.h"
#include "panel/ToolMenuStyle.h"
#include "support/FakePanelController.h"
#include "support/ModelFixture.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <qpa/qwindowsysteminterface.h>

#include <memory>

#include <sys/stat.h>

namespace {

// Matches the whole text exactly and gives null when no action has it. The callers trigger the
// result straight away, so the strings they pass must follow the menu labels to the letter, with
// the × sign and its spaces.
QAction* menuAction(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// The canvas tool as a user drives it: the header and its menu, the strip's
// buttons and what each writes, the pickers, zoom with its pill, pinching,
// the wheel, and dropping files.
class TestCanvasView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void layoutAndLabels();
    void stripButtonsWrite_data();
    void stripButtonsWrite();
    void sizeMenu();
    void pickersWriteTheSelectedItemAndClose();
    void outlineNoneLabelFollowsTheKind();
    void scrimClosesWithoutAChange();
    void pickersByKeyboard_data();
    void pickersByKeyboard();
    void escapeClosesAPickerWithoutAChange();
    void zoomButtonsStepAndFade();
    void pillTextAndHiding();
    void pinchZoomsThePanelOnly();
    void ctrlWheelZoomsAroundThePointer();
    void wheelPansBothAxes();
    void dropImportsTheFirstLocalFile();
    void titleMenuAndDelete();
    void undrawableCanvasSaysSo_data();
    void undrawableCanvasSaysSo();

private:
    // Replaced at the start of every test body. The new fixture is fully built before the
    // assignment destroys the old one, so two exist side by side for a moment, and the last one
    // lives until the test object goes.
    std::unique_ptr<CanvasFixture> m;
};

void TestCanvasView::layoutAndLabels()
{
    m = std::make_unique<CanvasFixture>();
    CanvasFixture& f = *m;
    QCOMPARE(f.view->titleMenu()->title(), QString("Canvas 1"));
    QCOMPARE(f.surface()->accessibleName(), QString("Canvas 1, 0 items"));
    f.state().addElement("rect");
    QCOMPARE(f.surface()->accessibleName(), QString("Canvas 1, 1 item"));
    f.state().addElement("ellipse");
    QCOMPARE(f.surface()->accessibleName(), QString("Canvas 1, 2 items"));
    // The drawing is fitted with 6 points to spare and centred.
    const QSizeF area = f.state().areaSize();
    // The state works out the fit from areaSize(), so it has to agree with the widget's real size
    // before the figures below mean anything.
    QCOMPARE(QSizeF(f.view->area()->size()), area);
    const QRectF drawing = f.surface()->drawingRect();
    // A new canvas is square, so the shorter side of the area decides: an area of 400 by 500 gives
    // a drawing 400 - 12 = 388 wide, with 6 left on either side.
    QVERIFY(std::abs(drawing.width() - std::min(area.width(), area.height()) + 12) < 1e-9);
    QVERIFY(std::abs(drawing.center().x() - area.width() / 2) < 1e-9);
    // A maximum of 0 means the fitted drawing leaves nothing to scroll.
    QCOMPARE(f.view->area()->scrollArea()->horizontalScrollBar()->maximum(), 0);
    // The strip's labels, in order.
    QStringList labels;
    for (QWidget* item : f.view->strip()->items()) {
        // Anything that is neither a button nor a menu counts as a divider and is noted as "|", so
        // the comparison below fixes the grouping as well as the order.
        if (auto* b = qobject_cast<ToolButton*>(item))
            labels << b->label();
        else if (auto* menu = qobject_cast<ToolMenu*>(item))
            labels << menu->label();
        else
            labels << "|";
    }
    QCOMPARE(labels, QStringList({"Image", "Rectangle", "Ellipse", "Triangle", "Line", "Arrow", "Draw", "Text",
                                  "Sticker", "|", "Canvas size", "Background", "|", "Zoom out", "Zoom in"}));
    QCOMPARE(f.view->strip()->earlierLabel(), QString("Earlier tools"));
}

void TestCanvasView::stripButtonsWrite_data()
{
    QTest::addColumn<QString>("label");
    // The number of file writes one click must cause. Rows with 0 change only what the view shows,
    // and their empty third column says that the file must still hold no items.
    QTest::addColumn<int>("writes");
    QTest::addColumn<QString>("added"); // the kind of the item added, if any
    QTest::newRow("Rectangle") << "Rectangle" << 1 << "rect";
    QTest::newRow("Ellipse") << "Ellipse" << 1 << "ellipse";
    QTest::newRow("Triangle") << "Triangle" << 1 << "triangle";
    QTest::newRow("Line") << "Line" << 1 << "line";
    QTest::newRow("Arrow") << "Arrow" << 1 << "arrow";
    QTest::newRow("Text") << "Text" << 1 << "text";
    QTest::newRow("Image") << "Image" << 1 << "image";
    QTest::newRow("Draw switches the mode") << "Draw" << 0 << "";
    QTest::newRow("Sticker opens its picker") << "Sticker" << 0 << "";
    QTest::newRow("Background opens its picker") << "Background" << 0 << "";
    QTest::newRow("Zoom in") << "Zoom in" << 0 << "";
}

void TestCanvasView::stripButtonsWrite()
{
    QFETCH(QString, label);
    QFETCH(int, writes);
    QFETCH(QString, added);
    m = std::make_unique<CanvasFixture>();
    CanvasFixture& f = *m;
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const QString path = f.model.data.filePath("green.png");
    QVERIFY(picture.save(path));
    // Set before the click for every row, so that the Image row already has a file to be answered
    // with.
    f.panel.openAnswer = path;
    const int before = f.writes();
    QTest::mouseClick(f.strip(label), Qt::LeftButton);
    // A picture is read on a thread of its own.
    f.state().finishImport();
    // Compared without waiting, which works because finishImport() has seen a started import
    // through to its end. Rows that import nothing call it too.
    QCOMPARE(f.writes(), before + writes);
    const QJsonArray items = f.file().value("items").toArray();
    if (added.isEmpty()) {
        // A missing "items" key also reads as an empty array, so this holds whether or not the
        // file has been written yet.
        QVERIFY(items.isEmpty());
    } else {
        // New items go to the end of the array, which is the top of the order. The selection must
        // then name the same item by its saved id.
        QCOMPARE(items.last().toObject().value("kind").toString(), added);
        QCOMPARE(f.state().selected(), DocumentId::read(items.last().toObject().value("id").toString()));
        // The bar widget may not have been built yet, so a null pointer is accepted. Once it
        // exists, the state must say that the bar is shown.
        QVERIFY(f.view->area()->elementBar() == nullptr || f.state().barShown());
    }
    if (label == "Draw")
        QVERIFY(f.strip("Draw")->isOn());
    if (label == "Sticker")
        QVERIFY(f.strip("Sticker")->isOn() && f.view->pickers()->isVisible());
    if (label == "Background")
        QVERIFY(f.strip("Background")->isOn() && f.view->pickers()->swatches());
    // The text field takes the focus on a later turn of the event loop, so this waits instead of
    // checking at once.
    if (label == "Text")
        QTRY_VERIFY(f.state().textFocused());
}

void TestCanvasView::sizeMenu()
{
    m = std::make_unique<CanvasFixture>();
    CanvasFixture& f = *m;
    QMenu* menu = f.view->strip()->sizeMenu()->menu();
    QCOMPARE(menu->actions().size(), 4);
    const int before = f.writes();
    menuAction(*menu, "Story, 1080 × 1920")->trigger();
    QCOMPARE(f.writes(), before + 1);
    QCOMPARE(f.file().value("height").toDouble(), 1920.0);
    // Taller than wide now: the drawing is fitted by its height.
    QVERIFY(std::abs(f.surface()->drawingRect().height() - (f.state().areaSize().height() - 12)) < 1e-9);
}

void TestCanvasView::pickersWriteTheSelectedItemAndClose()
{
    m = std::make_unique<CanvasFixture>();
    CanvasFixture& f = *m;
    f.state().addElement("rect");
    const std::optional<CanvasItem> item = f.state().selectedItem();
    f.state().openColorPicker(*item);
    SwatchPicker* swatches = f.view->pickers()->swatches();
    QVERIFY(swatches);
    // The index of the colour a new rectangle starts with. Swatch indexes and the stored "color"
    // value are the same numbers, which is why clicking swatch 4 below must save 4.
    QCOMPARE(swatches->selected(), 7);
    // Taken once for two picks: the colour brings the count to one more, and the sticker further
    // down to two more.
    const int before = f.writes();
    QTest::mouseClick(swatches->swatches().at(4), Qt::LeftButton);
    QCOMPARE(f.writes(), before + 1);
    QCOMPARE(f.file().value("items").toArray().last().toObject().value("color").toInt(), 4);
    QVERIFY(f.state().pickingColor()); // closes on the next turn
    QTRY_VERIFY(!f.view->pickers()->isVisible());

    // Stickers: the grid holds twelve; a pick adds a sticker and selects it.
    QTest::mouseClick(f.strip("Sticker"), Qt::LeftButton);
    const QList<QAbstractButton*> stickers = f.view->pickers()->stickerButtons();
    QCOMPARE(stickers.size(), 12);
    QCOMPARE(stickers.at(2)->accessibleName(), QString("🎉"));
    QTest::mouseClick(stickers.at(2), Qt::LeftButton);
    QCOMPARE(f.writes(), before + 2);
    QCOMPARE(f.state().selectedItem()->text, QString("🎉"));
    QTRY_VERIFY(!f.state().anyPickerOpen());

    // Background: "Transparent" removes the canvas colour.
    QTest::mouseClick(f.strip("Background"), Qt::LeftButton);
    // A new canvas starts with background 1, so that swatch is marked when the picker opens.
    QCOMPARE(f.view->pickers()->swatches()->selected(), 1);
    QCOMPARE(f.view->pickers()->swatches()->noneSwatch()->accessibleName(), QString("Transparent"));
    QTest::mouseClick(f.view->pickers()->swatches()->noneSwatch(), Qt::LeftButton);
    // No background is saved by leaving the key out, not by a special number, so the check is for
    // the key itself.
    QVERIFY(!f.file().contains("background"));
    QTRY_VERIFY(!f.state().anyPickerOpen());
}

void TestCanvasView::outlineNoneLabelFollowsTheKind()
{
    m = std::make_unique<CanvasFixture>();
    CanvasFixture& f = *m;
    f.state().addElement("ellipse");
    f.state().openOutlinePicker();
    QCOMPARE(f.view->pickers()->swatches()->noneSwatch()->accessibleName(), QString("No Outline"));
    QTest::mouseClick(f.view->pickers()->swatches()->swatches().at(0), Qt::LeftButton);
    // Outline 0 is a real choice, the first swatch, and must not be confused with having no
    // outline.
    QCOMPARE(f.state().selectedItem()->outline, 0);
    QTRY_VERIFY(!f.state().anyPickerOpen());
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QVERIFY(picture.save(f.model.data.filePath("green.png")));
    // openOutlinePicker() takes no item and works on the selected one. The import has to be
    // finished first, because only then is the picture selected in place of the ellipse.
    f.state().importImage(f.model.data.filePath("green.png"));
    f.state().finishImport();
    f.state().openOutlinePicker();
    QCOMPARE(f.view->pickers()->swatches()->noneSwatch()->accessibleName(), QString("No Border"));
}

void TestCanvasView::scrimClosesWithoutAChange()
{
    m = std::make_unique<CanvasFixture>();
    CanvasFixture& f = *m;
    QTest::mouseClick(f.strip("Background"), Qt::LeftButton);
    CanvasPickers* pickers = f.view->pickers();
    const QRect card = pickers->card()->geometry();
    const int before = f.writes();
    // Sent to the overlay itself, at a point 40 pixels below the card and so clear of it. Unlike a
    // pick, which closes on a later turn, this click must close the picker at once, hence the
    // plain checks that follow.
    QTest::mouseClick(pickers, Qt::LeftButton, {}, QPoint(card.center().x(), card.bottom() + 40));
    QVERIFY(!f.state().anyPickerOpen());
    QVERIFY(!pickers->isVisible());
    QCOMPARE(f.writes(), before);
}

void TestCanvasView::pickersByKeyboard_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<int>("key");
    QTest::newRow("background swatch, Space") << "Background" << int(Qt::Key_Space);
    QTest::newRow("background swatch, Return") << "Background" << int(Qt::Key_Return);
    QTest::newRow("sticker, Space") << "Sticker" << int(Qt::Key_Space);
    QTest::newRow("sticker, Return") << "Sticker" << int(Qt::Key_Return);
}

void TestCanvasView::pickersByKeyboard()
{
    QFETCH(QString, opener);
    QFETCH(int, key);
    m = std::make_unique<CanvasFixture>();
    CanvasFixture& f = *m;
    f.view->activateWindow();
    // Keyboard focus belongs to the active window, so without this wait
    // QApplication::focusWidget() could be null or stale in the checks below.
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
    ToolButton* button = f.strip(opener);
    // The reason matters: focus that arrives by Tab counts as keyboard use, and the test expects
    // the focus mark to carry over to the picker's first choice.
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    CanvasPickers* pickers = f.view->pickers();
    QVERIFY(pickers->isVisible());
    // The picker takes the keyboard at its current choice (the white
    // background) or its first sticker, and shows the focus mark there.
    const QList<QAbstractButton*> choices =
        pickers->swatches() ? pickers->swatches()->swatches() : pickers->stickerButtons();
    // Background opens on its current swatch, index 1, and stickers open on index 0. One Tab moves
    // on by one, so the key press below picks swatch 2 or sticker 1, which are the values checked
    // after it.
    const int start = opener == u"Background" ? 1 : 0;
    QCOMPARE(QApplication::focusWidget(), choices.at(start));
    QVERIFY(Kit::showsFocusMark(choices.at(start)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), choices.at(start + 1));
    const int before = f.writes();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(f.writes(), before + 1);
    if (opener == u"Background")
        QCOMPARE(f.file().value("background").toInt(), 2);
    else
        QCOMPARE(f.state().selectedItem()->text, choices.at(1)->text());
    QTRY_VERIFY(!pickers->isVisible());
    // The keyboard goes back to the button that opened the picker.
    QCOMPARE(QApplication::focusWidget(), button);
}

void TestCanvasView::escapeClosesAPickerWithoutAChange()
{
    m = std::make_unique<CanvasFixture>();
    CanvasFixture& f = *m;
    f.view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
    // Taken before either half of the test, so one comparison at the end covers the picker opened
    // by mouse and the one opened by key.
    const int before = f.writes();
    // Opened with the mouse, the keyboard stays where it was; Escape still closes.
    QTest::mouseClick(f.strip("Sticker"), Qt::LeftButton);
    QVERIFY(f.view->pickers()->isVisible());
    // Also true when no widget has the focus, since isAncestorOf() gives false for null.
    QVERIFY(!f.view->pickers()->isAncestorOf(QApplication::focusWidget()));
    // The key goes to the view and not to the picker, because the focus never moved into the grid.
    QTest::keyClick(f.view.get(), Qt::Key_Escape);
    QVERIFY(!f.state().anyPickerOpen());
    QVERIFY(!f.view->pickers()->isVisible());
    // From the keyboard: Escape in the grid closes it and gives the keyboard back.
    f.strip("Background")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.strip("Background"), Qt::Key_Return);
    QVERIFY(f.view->pickers()->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!f.state().anyPickerOpen());
    QCOMPARE(QApplication::focusWidget(), f.strip("Background"));
    QCOMPARE(f.writes(), before);
}

void TestCanvasView::zoomButtonsStepAndFade()
{
    m = std::make_unique<CanvasFixture>();
    CanvasFixture& f = *m;
    ToolButton* in = f.strip("Zoom in");
    ToolButton* out = f.strip("Zoom out");
    // The canvas starts at zoom 1, the lowest value, so there is nothing to zoom out to.
    QVERIFY(!out->isEnabled());
    const int before = f.writes();
    // Each click multiplies by 1.5, starting from 1. The sixth would give 7.59375 × 1.5 =
    // 11.390625 and is held at the limit of 8, where both zoom-in buttons must switch off.
    for (double expected : {1.5, 2.25, 3.375, 5.0625, 7.59375, 8.0}) {
        QTest::mouseClick(in, Qt::LeftButton);
        QCOMPARE(f.state().zoom(), expected);
    }
    QVERIFY(!in->isEnabled());
    QVERIFY(!f.view->area()->pill()->zoomInButton()->isEnabled());
    // Zoomed in, the drawing outgrows the area and scrolls.
    QVERIFY(f.view->area()->scrollArea()->horizontalScrollBar()->maximum() > 0);
    // The button zoomed about the centre: the canvas centre is still there.
    const QPointF middle = f.view->area()->canvasPointAt(QPointF(f.view->area()->width() / 2.0, f.view->area()->height() / 2.0));
    // 540 is the middle of a canvas 1080 on a side. The 2 units of slack allow for scroll bars
    // that hold whole pixels only.
    QVERIFY2(std::abs(middle.x() - 540) < 2 && std::abs(middle.y() - 540) < 2,
             qPrintable(QString("%1,%2").arg(middle.x()).arg(middle.y())));
    for (int i = 0; i < 6; ++i)
        QTest::mouseClick(out, Qt::LeftButton);
    // With the same factor going down, five clicks take 8 to about 1.05, and the sixth would pass
    // below 1, so it has to stop there.
    QCOMPARE(f.state().zoom(), 1.0);
    QVERIFY(!out->isEnabled());
    // Zoom belongs to the view and is not saved, so twelve clicks leave the write count alone.
    QCOMPARE(f.writes(), before);
}

void TestCanvasView::pillTextAndHiding()
{
    m = std::make_unique<CanvasFixture>();
    CanvasFixture& f = *m;
    ZoomPill* pill = f.view->area()->pill();
    QVERIFY(!pill->isVisible());
    QTest::mouseClick(f.strip("Zoom in"), Qt::LeftButton);
    QVERIFY(pill->isShown());
    // The pill shows scale(), not zoom(): a scale of 0.347 reads "35%", even if the zoom is 1.5.
    const QString percent = QString::number(std::round(f.state().scale() * 100), 'f', 0) + "%";
    QCOMPARE(pill->percentButton()->text(), percent);
    QCOMPARE(pill->percentButton()->accessibleName(),
             "Zoom " + percent.chopped(1) + " percent. Fit the whole canvas");
    f.advance(1000);
    // This click starts the two seconds again. The pill is therefore still there 1999 ms later,
    // 2999 ms after it first appeared, and its time is up one millisecond after that.
    QTest::mouseClick(pill->zoomInButton(), Qt::LeftButton);
    f.advance(1999);
    QVERIFY(pill->isShown());
    f.advance(1);
    // The state drops the pill exactly on time, but the widget takes a little longer to disappear,
    // so its visibility is awaited on the next line.
    QVERIFY(!f.state().pillVisible());
    QTRY_VERIFY(!pill->isVisible());
    // The percentage fits the whole canvas again.
    f.state().showZoomPill();
    QTest::mouseClick(pill->percentButton(), Qt::LeftButton);
    QCOMPARE(f.state().zoom(), 1.0);
    // Raised while the element bar shows.
    const int low = pill->geometry().bottom();
    f.state().addElement("rect");
    // Adding an item selects it and brings up the element bar, for which the pill moves up 34
    // pixels. Drawing mode takes the bar away, and the pill must return to the very same place.
    QCOMPARE(pill->geometry().bottom(), low - 34);
    f.state().toggleDrawing();
    QCOMPARE(pill->geometry().bottom(), low);
}

void TestCanvasView::pinchZoomsThePanelOnly()
{
    m = std::make_unique<CanvasFixture>();
    CanvasFixture& f = *m;
    QVERIFY(f.view->pinch()->isInstalled());
    // The state refers to the monitor the view owns. That link is live only while the monitor is
    // installed, as the end of this test checks.
    QCOMPARE(f.state().pinchMonitor.data(), f.view->pinch());
    QWindow* window = f.view->windowHandle();
    const QPointF at(f.view->width() / 2.0, f.view->height() / 2.0);
    auto pinch = [&](QWindow* w, double m) {
        // Fed in at the window system level, so the gesture travels the application's normal event
        // path and the monitor can take it or pass it on. The call may only queue the event, so
        // processEvents() has to deliver it before the zoom is read.
        QWindowSystemInterface::handleGestureEventWithRealValue(w, 0, QPointingDevice::primaryPointingDevice(),
                                                                Qt::ZoomNativeGesture, m, at, w->mapToGlobal(at));
        QCoreApplication::processEvents();
    };
    // The gesture value is a relative change: 1 × (1 + 0.5) = 1.5.
    pinch(window, 0.5);
    QCOMPARE(f.state().zoom(), 1.5);
    QVERIFY(f.state().pillVisible());
    // Another window of the application: passed on.
    QWidget other;
    other.resize(100, 100);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    pinch(other.windowHandle(), 0.5);
    QCOMPARE(f.state().zoom(), 1.5);
    // Without a panel controller: passed on.
    f.model->panel = nullptr;
    pinch(window, 0.5);
    QCOMPARE(f.state().zoom(), 1.5);
    // Put back before the next pinch. That one would give 1.5 × (1 - 0.5) = 0.75 and is held at
    // the lowest zoom, 1.
    f.model->panel = &f.panel;
    pinch(window, -0.5);
    QCOMPARE(f.state().zoom(), 1.0);
    // Off screen, the monitor is gone.
    f.view->hide();
    QVERIFY(!f.view->pinch()->isInstalled());
    QVERIFY(!f.state().pinchMonitor);
}

void TestCanvasView::ctrlWheelZoomsAroundThePointer()
{
    m = std::make_unique<CanvasFixture>();
    CanvasFixture& f = *m;
    CanvasArea* area = f.view->area();
    QWidget* viewport = area->scrollArea()->viewport();
    // Zoomed in far enough that the canvas outgrows the area both ways
    // (while it fits one way, it stays centred that way).
    f.state().zoomIn();
    f.state().zoomIn();
    // Deliberately off centre: zooming about the middle of the area would move the canvas point
    // under this spot, and the check at the end would catch it.
    const QPointF at(area->width() * 0.3, area->height() * 0.4);
    const QPointF before = area->canvasPointAt(at);
    for (int i = 0; i < 10; ++i) {
        // 120 is one notch of a mouse wheel, and the empty pixel delta marks it as a wheel, not a
        // trackpad.
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    // Two button steps give 2.25 and ten notches multiply that by 1.1 each, about 5.84 in all.
    // This stays under the limit of 8, so the product can be compared without clamping.
    QVERIFY(std::abs(f.state().zoom() - 2.25 * std::pow(1.1, 10)) < 1e-9);
    const QPointF after = area->canvasPointAt(at);
    // Every step rounds the scroll position to whole pixels, so the point may drift a little.
    // Three canvas units is the most allowed over ten steps.
    QVERIFY2(QLineF(before, after).length() < 3, qPrintable(QString("%1,%2 -> %3,%4")
                                                                .arg(before.x()).arg(before.y())
                                                                .arg(after.x()).arg(after.y())));
}

void TestCanvasView::wheelPansBothAxes()
{
    m = std::make_unique<CanvasFixture>();
    CanvasFixture& f = *m;
    CanvasArea* area = f.view->area();
    QWidget* viewport = area->scrollArea()->viewport();
    QScrollBar* h = area->scrollArea()->horizontalScrollBar();
    QScrollBar* v = area->scrollArea()->verticalScrollBar();
    const QPointF at(50, 50);
    auto wheel = [&](QPoint pixels, QPoint angle, Qt::KeyboardModifiers mods) {
        QWheelEvent e(at, viewport->mapToGlobal(at), pixels, angle, Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &e);
    };
    // At the fit size nothing moves.
    wheel(QPoint(-30, -40), QPoint(-30, -40), {});
    QCOMPARE(h->value(), 0);
    f.state().zoomIn();
    f.state().zoomIn();
    // Zooming has already moved the bars, so later values are measured from here and not from 0.
    const int h0 = h->value();
    const int v0 = v->value();
    // A diagonal trackpad movement moves both bars at once.
    wheel(QPoint(-30, -40), QPoint(-30, -40), {});
    // A delta to the left or up raises the bar's value, hence the change of sign. The pixel delta
    // counts one to one and wins over the angle, which by the wheel's measure of 48 pixels for 120
    // would have given only 12 here.
    QCOMPARE(h->value(), h0 + 30);
    QCOMPARE(v->value(), v0 + 40);
    // A mouse wheel pans down; with Shift, sideways.
    wheel(QPoint(), QPoint(0, -120), {});
    QCOMPARE(v->value(), v0 + 40 + 48);
    wheel(QPoint(), QPoint(0, -120), Qt::ShiftModifier);
    QCOMPARE(h->value(), h0 + 30 + 48);
    // A middle-button drag pans too.
    CanvasSurface* surface = area->surface();
    // The surface is larger than the viewport and scrolled under it, so a point that is in view
    // has to be mapped into the surface's own coordinates.
    const QPoint p = surface->mapFrom(viewport, QPoint(100, 100));
    QTest::mousePress(surface, Qt::MiddleButton, {}, p);
    // Built by hand to say that the middle button is held while no button changes. Moving 20 left
    // and 10 up pulls the canvas along, so the bars rise by 20 and 10. The release at the same
    // spot adds nothing.
    QMouseEvent move(QEvent::MouseMove, p + QPoint(-20, -10), surface->mapToGlobal(p + QPoint(-20, -10)),
                     Qt::NoButton, Qt::MiddleButton, {});
    QApplication::sendEvent(surface, &move);
    QTest::mouseRelease(surface, Qt::MiddleButton, {}, p + QPoint(-20, -10));
    QCOMPARE(h->value(), h0 + 30 + 48 + 20);
    QCOMPARE(v->value(), v0 + 40 + 48 + 10);
}

void TestCanvasView::dropImportsTheFirstLocalFile()
{
    m = std::make_unique<CanvasFixture>();
    CanvasFixture& f = *m;
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QStringList paths;
    for (const QString& name : {"a.png", "b.png", "c.png"}) {
        paths << f.model.data.filePath(name);
        QVERIFY(picture.save(paths.last()));
    }
    // True means only that the drop was taken. The picture is read afterwards, so the item is
    // awaited below.
    QCOMPARE(f.view->files()->handleDrop({QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1]),
                                          QUrl::fromLocalFile(paths[2])}),
             true);
    QTRY_COMPARE(f.store().current().items.size(), 1);
    QCOMPARE(f.store().current().items[0].kind, QString("image"));
    QVERIFY(f.alerts.isEmpty());
    // Nothing dropped: refused.
    QVERIFY(!f.view->files()->handleDrop({}));
    // A web address is never fetched: the alert, and nothing added.
    f.view->files()->handleDrop({QUrl("https://example.com/picture.png")});
    QTRY_COMPARE(f.alerts.size(), 1);
    QCOMPARE(f.alerts[0].title, QString("That file isn't a picture Tindelle can open."));
    // A folder and a FIFO give the alert and read nothing.
    QDir().mkpath(f.model.data.filePath("folder.png"));
    f.view->files()->handleDrop({QUrl::fromLocalFile(f.model.data.filePath("folder.png"))});
    QTRY_COMPARE(f.alerts.size(), 2);
    const QString fifo = f.model.data.filePath("pipe.png");
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // here does. The file's type therefore has to be found out before it is opened, or the alert
    // awaited below would not come.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    f.view->files()->handleDrop({QUrl::fromLocalFile(fifo)});
    QTRY_COMPARE(f.alerts.size(), 3);
    // Still one item after the three refused drops, which also shows that the second and third
    // pictures of the first drop did not come in late.
    QCOMPARE(f.store().current().items.size(), 1);
    QVERIFY(!f.state().problem());
}

void TestCanvasView::titleMenuAndDelete()
{
    m = std::make_unique<CanvasFixture>();
    CanvasFixture& f = *m;
    f.state().addElement("rect");
    QMenu& menu = *f.view->titleMenu()->menu();
    // Emitted by hand so that whatever the menu does before it opens is done without putting it on
    // the screen, where it would take over the input.
    Q_EMIT menu.aboutToShow();
    QStringList texts;
    for (QAction* a : menu.actions())
        texts << (a->isSeparator() ? "|" : a->text());
    QCOMPARE(texts, QStringList({"Canvas 1", "|", "New Canvas", "Open Image File…", "Export Canvas…", "Delete Canvas…"}));
    menuAction(menu, "New Canvas")->trigger();
    QCOMPARE(f.store().docs().size(), 2);
    QCOMPARE(f.view->titleMenu()->title(), QString("Canvas 2"));
    // The rectangle was selected on Canvas 1, and the selection must not carry over to the new
    // canvas.
    QVERIFY(!f.state().selected());
    // The confirmation names the canvas; cancelled, nothing goes.
    QList<Alert> questions;
    bool answer = false;
    QStringList actions;
    bool asking = false;
    // Takes the place of the confirmation dialog, and its return value is the user's answer. It
    // holds the locals above by reference, so changing "answer" later changes the reply, and
    // askDelete() must not be called once this test body has ended.
    f.view->files()->setConfirmSink([&](const Alert& q, const QString& action) {
        questions.append(q);
        actions.append(action);
        // Read from inside the question, because confirmDelete is set only while it is being asked
        // and is false again when askDelete() returns.
        asking = f.state().confirmDelete;
        return answer;
    });
    f.view->files()->askDelete();
    QCOMPARE(questions.last(), Alert({"Delete “Canvas 2”?", "This can't be undone."}));
    QCOMPARE(actions.last(), QString("Delete Canvas"));
    QVERIFY(asking);
    QCOMPARE(f.store().docs().size(), 2);
    QVERIFY(!f.state().confirmDelete);
    answer = true;
    f.view->files()->askDelete();
    QCOMPARE(f.store().docs().size(), 1);
    // With the current canvas deleted, the remaining one takes its place, along with its title and
    // its rectangle.
    QCOMPARE(f.view->titleMenu()->title(), QString("Canvas 1"));
    // Renaming through the title.
    Q_EMIT f.view->titleMenu()->renamed("  Poster ");
    // The spaces around the new name are trimmed before it is stored.
    QCOMPARE(f.view->titleMenu()->title(), QString("Poster"));
    QCOMPARE(f.surface()->accessibleName(), QString("Poster, 1 item"));
}

void TestCanvasView::undrawableCanvasSaysSo_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::newRow("no size") << 0.0 << 0.0;
    QTest::newRow("a negative side") << 1080.0 << -300.0;
    // One more than the largest allowed side, so the row tests the limit right at its edge. Like
    // the row above, it keeps a valid width to show that one bad side is enough.
    QTest::newRow("beyond the largest side") << 1080.0 << kMaxCanvasSide + 1;
}

void TestCanvasView::undrawableCanvasSaysSo()
{
    QFETCH(double, width);
    QFETCH(double, height);
    m = std::make_unique<CanvasFixture>();
    CanvasFixture& f = *m;
    // The smallest panel: the size menu starts out past the strip's end.
    f.view->resize(230, 300);
    CanvasStrip* strip = f.view->strip();
    // In view and clear of the end arrows, which cover the edges while the
    // pointer is over the strip.
    const auto sizeMenuInView = [strip] {
        // Both rectangles are in the strip's coordinates. The usable part loses an arrow's width
        // at an end only while that arrow is visible: with two arrows of 20, a strip 230 wide
        // would have 190 left.
        const QRect menu(strip->sizeMenu()->mapTo(strip, QPoint(0, 0)), strip->sizeMenu()->size());
        const int arrow = strip->moreArrow()->width();
        return strip->rect()
            .adjusted(strip->earlierArrow()->isVisible() ? arrow : 0, 0, strip->moreArrow()->isVisible() ? -arrow : 0, 0)
            .contains(menu);
    };
    // Shows that the menu really starts out of view, without which the scrolling checked further
    // down would prove nothing.
    QTRY_VERIFY(!sizeMenuInView());
    f.state().addElement("rect");
    // The bar must be up beforehand, so that its absence further down is due to the bad size.
    QVERIFY(f.state().barShown());
    // Sets the size directly in the store, since the size menu offers only sizes that can be
    // drawn.
    f.store().update(false, [&](CanvasDoc& doc) {
        doc.width = width;
        doc.height = height;
    });
    // The menu the message names scrolls into view.
    QTRY_VERIFY(sizeMenuInView());
    // The message stands where the canvas would be; no drawing, element bar
    // or zoom percentage goes with it.
    CanvasArea* area = f.view->area();
    QVERIFY(area->undrawableMessage()->isVisible());
    QCOMPARE(area->undrawableMessage()->text(), CanvasViewModel::kUndrawableMessage);
    QVERIFY(!area->scrollArea()->isVisible());
    QVERIFY(!f.state().barShown());
    QVERIFY(!area->elementBar() || !area->elementBar()->isVisible());
    f.state().zoomIn();
    // Zooming in normally brings up the pill, but there is no scale to show for a canvas that
    // cannot be drawn.
    QVERIFY(!area->pill()->isVisible());
    // Paints at once instead of on a later turn, so the view has to get through a paint with a
    // zero, negative or oversized side.
    f.view->repaint();
    // A size from the menu brings the canvas back.
    menuAction(*f.view->strip()->sizeMenu()->menu(), "Square Post, 1080 × 1080")->trigger();
    QVERIFY(!area->undrawableMessage()->isVisible());
    QVERIFY(area->scrollArea()->isVisible());
    // The bar comes back without a new click, so the rectangle has stayed selected all along.
    QVERIFY(f.state().barShown());

    // Opened again on such a canvas, with the strip at its start: the menu shows.
    f.store().update(false, [&](CanvasDoc& doc) {
        doc.width = width;
        doc.height = height;
    });
    f.view->hide();
    // farthest() is the furthest the strip can scroll, so going back by that much reaches the
    // start from any position. The check on the next line does not wait, so the move has to be
    // immediate.
    strip->scrollBy(-strip->farthest(), false);
    QVERIFY(!sizeMenuInView());
    // Nothing about the canvas changes here, so showing the view must by itself be enough to bring
    // the menu into sight.
    f.view->show();
    QTRY_VERIFY(sizeMenuInView());
}

// Supplies main() with a QApplication, which widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCanvasView)
#include "tst_canvasview.moc"
