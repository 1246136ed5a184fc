#include "canvas/CanvasEditing.h"
#include "canvas/CanvasFile.h"
#include "canvas/CanvasStyle.h"
#include "canvas/view/CanvasElementBar.h"
#include "canvas/view/CanvasFileCommands.h"
#include "canvas/view/CanvasTextEditor.h"
#include "CanvasFixture.h"
#include "core/SaveFailures.h"
#include "support/LongTexts.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QMenu>
#include <QToolButton>

#include <cmath>

namespace {

// The canvas as written to disk, once the writer is done.
CanvasDoc stored(CanvasFixture& f)
{
    f.store().finishWrites();
    const std::optional<CanvasDoc> doc =
        CanvasFile::decode(f.model.data.read("Canvas/" + DocumentId::text(f.store().currentID()) + ".json"));
    return doc.value_or(CanvasDoc {});
}

std::optional<CanvasItem> storedItem(CanvasFixture& f, const QUuid& id)
{
    for (const CanvasItem& item : stored(f).items) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

CanvasItem currentItem(CanvasFixture& f, const QUuid& id)
{
    for (const CanvasItem& item : f.store().current().items) {
        if (item.id == id)
            return item;
    }
    return {};
}

// A canvas point as a point of the drawing widget.
QPoint at(CanvasFixture& f, QPointF canvasPoint)
{
    return f.surface()->fromDrawing(canvasPoint * f.state().scale()).toPoint();
}

void press(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = {})
{
    QTest::mouseEvent(QTest::MousePress, w, Qt::LeftButton, mods, p);
}
void moveTo(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = {})
{
    // QTest::mouseMove carries no buttons or modifiers: the event is sent as
    // the desktop sends it during a drag.
    QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, mods);
    QApplication::sendEvent(w, &move);
}
void release(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = {})
{
    QTest::mouseEvent(QTest::MouseRelease, w, Qt::LeftButton, mods, p);
}
void doubleClick(QWidget* w, QPoint p)
{
    press(w, p);
    release(w, p);
    QTest::mouseEvent(QTest::MouseDClick, w, Qt::LeftButton, {}, p);
    release(w, p);
}

// Lets the deferred steps of the view model run (they go on the event loop).
void turns(int n = 3)
{
    for (int i = 0; i < n; ++i)
        QCoreApplication::processEvents();
}

QUuid addItem(CanvasFixture& f, const QString& kind)
{
    f.state().addElement(kind);
    turns();
    // A new text starts editing; these tests start it themselves.
    f.state().submitEditing();
    return *f.state().selected();
}

// A straight stroke of 30,000 points (with a turn, so its frame's centre
// counts), selected.
QUuid addStroke(CanvasFixture& f)
{
    CanvasItem stroke;
    stroke.id = QUuid::createUuid();
    stroke.kind = CanvasKind::draw;
    stroke.color = 3;
    stroke.rotation = 30;
    QList<CanvasPoint> points;
    for (int i = 0; i < 30'000; ++i)
        points.append({200 + i / 75.0, 300 + (i % 7) / 100.0, {}});
    stroke.points = points;
    stroke = CanvasEditing::fittedToPoints(stroke);
    f.store().update(true, [&](CanvasDoc& doc) { doc.items.append(stroke); });
    f.state().setSelected(stroke.id);
    turns();
    return stroke.id;
}

CanvasElementBar* bar(CanvasFixture& f)
{
    return f.view->area()->elementBar();
}

void click(QWidget* widget)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QRect(QPoint(), widget->size()).center());
}

// The largest canvas file in these tests: counting to 64 MB would take
// seconds of each.
constexpr qint64 kLargest = 2'000'000;

// Fills the current canvas up to `room` bytes below the largest file, with
// an item of a kind that draws nothing (a later version's, say): only its
// file size counts here.
void fillUpTo(CanvasFixture& f, qint64 room)
{
    CanvasItem filler;
    filler.id = QUuid::createUuid();
    filler.kind = QStringLiteral("later");
    filler.w = 300;
    filler.h = 40;
    filler.text = QString();
    f.store().update(false, [&](CanvasDoc& doc) { doc.items.append(filler); });
    // Each ASCII letter of a text takes one byte of the file.
    const qint64 used = CanvasFile::encode(f.store().current())->size();
    f.store().update(false, [&](CanvasDoc& doc) {
        doc.items.last().text = QString(qsizetype(kLargest - room - used), u'x');
    });
}

} // namespace

// Direct manipulation through the drawing widget, the in-place text editor
// and the element bar: pointer input at points derived from the items'
// geometry, and what lands in the canvas file (and how often).
class TestCanvasManipulation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addingPastWhatCanBeSavedIsRefused_data();
    void addingPastWhatCanBeSavedIsRefused();
    void dragWritesOnceOnRelease_data();
    void dragWritesOnceOnRelease();
    void dragOverManyPhotosLeavesNoStalePicture_data();
    void dragOverManyPhotosLeavesNoStalePicture();
    void drawAStroke();
    void clickOnEmptyCanvas();
    void pressAfterALostReleaseStartsAfresh();
    void doubleClickEditsTextAndTypingWrites();
    void typingAfterDuplicateChangesTheEditedItem();
    void longTextsAreEditedInPlace_data();
    void longTextsAreEditedInPlace();
    void arrowsFollowTheTextsDirection_data();
    void arrowsFollowTheTextsDirection();
    void screenReadersReadTheEditedText();
    void editorLiesOverTheTurnedItem();
    void inspectorControlsWriteOnce_data();
    void inspectorControlsWriteOnce();
    void colourButtonsOnlyOpenPickers();
    void menusShowTheirCheckmarks();
    void barLayoutFollowsTheWidth();
    void handleMovesTheBarWithinItsRoom();
    void hugeStrokeCanvasAnswersWhileItIsDrawn();
};

// Near the largest file a canvas may have, whatever would push it past is
// refused before it happens, with the reason: a canvas too large to save
// would lose every later change. What still fits goes in.
void TestCanvasManipulation::addingPastWhatCanBeSavedIsRefused_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<qint64>("room");
    QTest::addColumn<bool>("refused");
    QTest::newRow("duplicate a long stroke") << "duplicate stroke" << qint64(100'000) << true;
    QTest::newRow("duplicate a rectangle") << "duplicate rect" << qint64(100'000) << false;
    QTest::newRow("open a picture") << "picture" << qint64(50) << true;
    QTest::newRow("paste into a text") << "paste" << qint64(10'000) << true;
    QTest::newRow("paste into a text with room") << "paste" << qint64(30'000) << false;
}

void TestCanvasManipulation::addingPastWhatCanBeSavedIsRefused()
{
    QFETCH(QString, action);
    QFETCH(qint64, room);
    QFETCH(bool, refused);
    CanvasFixture f;
    f.store().setMaxFileBytes(kLargest);
    QApplication::setActiveWindow(f.view.get());
    const QUuid stroke = addStroke(f); // about 600 KB of the file
    const QUuid rect = addItem(f, "rect");
    const QUuid text = addItem(f, "text");
    fillUpTo(f, room);
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(f.model.data.filePath("red.png")));
    // The edits so far are on disk first: only what the action leaves counts.
    f.store().finishWrites();
    const QStringList files = QDir(f.model.data.filePath("Canvas")).entryList(QDir::Files);
    const CanvasDoc before = f.store().current();
    const int writes = f.writes();

    if (action.startsWith("duplicate")) {
        f.state().setSelected(action.endsWith("stroke") ? stroke : rect);
        f.state().duplicateSelected();
    } else if (action == "picture") {
        f.view->files()->importImage(f.model.data.filePath("red.png"));
        f.state().finishImport();
    } else {
        f.state().beginEditing(text);
        turns();
        CanvasTextEditor* editor = f.surface()->textEditor();
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClick(editor, Qt::Key_End);
        QApplication::clipboard()->setText(QString(20'000, u'y'));
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        f.state().submitEditing();
    }
    turns();
    if (refused) {
        QCOMPARE(f.alerts, QList<Alert>({{CanvasFileCommands::kCanvasFull, {}}}));
        QVERIFY(f.store().current() == before);
        QCOMPARE(f.writes(), writes);
        // No picture copied in for an item that never came.
        QCOMPARE(QDir(f.model.data.filePath("Canvas")).entryList(QDir::Files).join(u", "), files.join(u", "));
    } else {
        QCOMPARE(f.alerts, QList<Alert>());
        QVERIFY(f.store().current() != before);
        // Written, all of it.
        QVERIFY(f.writes() > writes);
        f.store().finishWrites();
        QCOMPARE(f.model->saves->failing().size(), 0);
        QCOMPARE(QFileInfo(f.model.data.filePath("Canvas/" + DocumentId::text(f.store().currentID()) + ".json")).size(),
                 CanvasFile::fileBytes(f.store().current()));
    }
}

void TestCanvasManipulation::dragWritesOnceOnRelease_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("handle");
    QTest::addColumn<bool>("shift");
    QTest::newRow("body moves") << "rect" << "body" << false;
    QTest::newRow("corner resizes") << "rect" << "corner" << false;
    QTest::newRow("rotate handle turns") << "rect" << "rotate" << false;
    QTest::newRow("rotate with shift snaps to 15") << "rect" << "rotate" << true;
    QTest::newRow("line start point") << "line" << "start" << false;
    QTest::newRow("line end point") << "line" << "corner" << false;
    // Its points stay put during the drag and are moved once at the release,
    // to exactly where a move of the whole item puts them.
    QTest::newRow("long stroke moves") << "stroke"
                                       << "body" << false;
}

void TestCanvasManipulation::dragWritesOnceOnRelease()
{
    QFETCH(QString, kind);
    QFETCH(QString, handle);
    QFETCH(bool, shift);
    CanvasFixture f;
    const QUuid id = kind == "stroke" ? addStroke(f) : addItem(f, kind);
    const CanvasItem original = currentItem(f, id);
    const double scale = f.state().scale();
    QPointF from = centreOf(original);
    if (handle == "corner")
        from = CanvasEditing::resizeHandle(original);
    else if (handle == "start")
        from = QPointF(original.x, original.y);
    else if (handle == "rotate")
        from = CanvasEditing::rotateHandle(original, 14 / scale);
    const Qt::KeyboardModifiers mods = shift ? Qt::ShiftModifier : Qt::NoModifier;
    QWidget* s = f.surface();
    const QPoint p0 = at(f, from);
    const QPoint p1 = p0 + QPoint(37, 23);
    const int writes = f.writes();
    press(s, p0, mods);
    moveTo(s, p0 + QPoint(10, 4), mods);
    moveTo(s, p1, mods);
    // In memory on every step, on disk only at the release.
    QVERIFY(currentItem(f, id) != original);
    // A stroke's points are not rewritten by a step.
    if (kind == "stroke")
        QCOMPARE(currentItem(f, id).points->constData(), original.points->constData());
    QCOMPARE(storedItem(f, id), original);
    release(s, p1, mods);
    QCOMPARE(f.writes(), writes + 1);
    const CanvasItem result = *storedItem(f, id);
    QCOMPARE(result, currentItem(f, id));

    const QPointF s0 = f.surface()->toDrawing(p0) / scale;
    const QPointF s1 = f.surface()->toDrawing(p1) / scale;
    const QPointF d = s1 - s0;
    if (handle == "body") {
        QCOMPARE(result, CanvasEditing::apply(CanvasEditing::Drag::move, original, d.x(), d.y(), false));
    } else if (handle == "corner") {
        QCOMPARE(result, CanvasEditing::apply(CanvasEditing::Drag::resize, original, d.x(), d.y(), false));
    } else if (handle == "start") {
        QCOMPARE(result, CanvasEditing::apply(CanvasEditing::Drag::resizeStart, original, d.x(), d.y(), false));
    } else {
        QCOMPARE(result.rotation, CanvasEditing::dragRotation(original, s0, s1, shift));
        QVERIFY(result.rotation);
        if (shift)
            QCOMPARE(std::fmod(*result.rotation, 15.0), 0.0);
    }
}

void TestCanvasManipulation::dragOverManyPhotosLeavesNoStalePicture_data()
{
    QTest::addColumn<int>("photos");
    for (const int n : {12, 20, 50})
        QTest::addRow("%d photos", n) << n;
}

void TestCanvasManipulation::dragOverManyPhotosLeavesNoStalePicture()
{
    QFETCH(int, photos);
    CanvasFixture f;
    // 12-megapixel photos, cheap to make: one JPEG of one colour, under
    // every name.
    const QColor green(40, 160, 90);
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(green);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(photo.save(&buffer, "jpeg", 50));
    }
    const int columns = int(std::ceil(std::sqrt(photos)));
    const double side = 1080.0 / columns;
    f.store().update(true, [&](CanvasDoc& doc) {
        for (int i = 0; i < photos; ++i) {
            const QString name = QStringLiteral("photo%1.jpg").arg(i);
            f.model.data.write(QStringLiteral("Canvas/") + name, jpeg);
            CanvasItem item;
            item.id = QUuid::createUuid();
            item.kind = CanvasKind::image;
            item.x = (i % columns) * side;
            item.y = (i / columns) * side;
            item.w = side;
            item.h = side;
            item.image = name;
            doc.items.append(item);
        }
    });
    const QUuid rect = addItem(f, QStringLiteral("rect"));
    const CanvasItem original = currentItem(f, rect);
    CanvasSurface* s = f.surface();
    const auto settled = [&] {
        f.store().waitForPictures();
        QCoreApplication::processEvents();
        s->raster().finish();
        QCoreApplication::processEvents();
        return !s->raster().isRendering();
    };
    const auto colourAt = [&](QPointF canvasPoint) {
        return s->grab().toImage().pixelColor(at(f, canvasPoint));
    };
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 30;
    };
    // The photos fill in once decoded.
    QTRY_VERIFY_WITH_TIMEOUT(settled() && near(colourAt({5, 5}), green), 20'000);

    // A drag of 40 points to the right.
    const QPoint p0 = at(f, centreOf(original));
    const QPoint p1 = p0 + QPoint(40, 0);
    press(s, p0);
    moveTo(s, p0 + QPoint(20, 0));
    moveTo(s, p1);
    release(s, p1);
    const CanvasItem moved = currentItem(f, rect);
    QVERIFY(moved.x > original.x);
    // Right after the release: the rectangle shows where it went, and the
    // photo shows where it was, once, with no copy of it left behind.
    QVERIFY(settled());
    const QColor fill = paletteColor(original.color);
    const QPointF left(original.x + (moved.x - original.x) / 2, original.y + original.h / 2);
    QVERIFY2(near(colourAt(left), green), qPrintable(colourAt(left).name()));
    const QPointF right(moved.x + moved.w - (moved.x - original.x) / 2, moved.y + moved.h / 2);
    QVERIFY2(near(colourAt(right), fill), qPrintable(colourAt(right).name()));

    // Idle: nothing is drawn or decoded again.
    const int renders = s->raster().renderCount();
    const int reads = f.store().pictureReads();
    QTest::qWait(300);
    QVERIFY(settled());
    QCOMPARE(s->raster().renderCount(), renders);
    QCOMPARE(f.store().pictureReads(), reads);
    QVERIFY(reads <= 2 * photos);
}

void TestCanvasManipulation::drawAStroke()
{
    CanvasFixture f;
    f.strip("Draw")->click();
    const int writes = f.writes();
    const int items = f.store().current().items.size();
    QWidget* s = f.surface();
    const QPoint p0 = at(f, {100, 50});
    press(s, p0);
    for (int i = 1; i <= 8; ++i)
        moveTo(s, p0 + QPoint(5 * i, 5 * i));
    release(s, p0 + QPoint(40, 40));
    QCOMPARE(f.writes(), writes + 1);
    const CanvasDoc doc = stored(f);
    QCOMPARE(doc.items.size(), items + 1);
    const CanvasItem stroke = doc.items.last();
    QCOMPARE(stroke.kind, QString("draw"));
    // The press itself is the drag's first change: its point comes twice.
    QCOMPARE(stroke.points->size(), 10);
    const QPointF first = stroke.points->first().toPointF();
    const QPointF last = stroke.points->last().toPointF();
    // Kept to thousandths of a point.
    QVERIFY(QLineF(first, f.surface()->toDrawing(p0) / f.state().scale()).length() < 1e-3);
    QCOMPARE(QRectF(stroke.x, stroke.y, stroke.w, stroke.h), QRectF(first, last));
    QCOMPARE(f.state().selected(), stroke.id);
    // Draw mode shows the stroke's marks but no bar.
    QVERIFY(!bar(f)->isVisible());
}

void TestCanvasManipulation::clickOnEmptyCanvas()
{
    CanvasFixture f;
    const QUuid id = addItem(f, "rect");
    const CanvasItem original = currentItem(f, id);
    QVERIFY(bar(f)->isVisible());
    const int writes = f.writes();
    // A click on the item: selected, not moved, written once.
    press(f.surface(), at(f, centreOf(original)));
    release(f.surface(), at(f, centreOf(original)));
    QCOMPARE(f.writes(), writes + 1);
    QCOMPARE(storedItem(f, id), original);
    // A click on empty canvas clears the selection, written once more.
    press(f.surface(), at(f, {20, 20}));
    release(f.surface(), at(f, {20, 20}));
    QCOMPARE(f.writes(), writes + 2);
    QCOMPARE(f.state().selected(), std::nullopt);
    QVERIFY(!bar(f)->isVisible());
    QCOMPARE(storedItem(f, id), original);
}

void TestCanvasManipulation::pressAfterALostReleaseStartsAfresh()
{
    CanvasFixture f;
    const QUuid id = addItem(f, "rect");
    const CanvasItem original = currentItem(f, id);
    QWidget* s = f.surface();
    const QPoint p0 = at(f, centreOf(original));
    const int writes = f.writes();
    press(s, p0);
    moveTo(s, p0 + QPoint(30, 0));
    // The panel hides mid-drag: the release never comes.
    f.view->hide();
    QCOMPARE(f.writes(), writes + 1);
    QVERIFY(!f.state().drag());
    const CanvasItem moved = *storedItem(f, id);
    QVERIFY(moved.x > original.x);
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    // The next press starts its own drag from where the item now is.
    const QPoint p1 = at(f, {20, 20});
    press(s, p1);
    moveTo(s, p1 + QPoint(50, 50));
    release(s, p1 + QPoint(50, 50));
    QCOMPARE(f.writes(), writes + 2);
    QCOMPARE(storedItem(f, id), moved);
}

void TestCanvasManipulation::doubleClickEditsTextAndTypingWrites()
{
    CanvasFixture f;
    QApplication::setActiveWindow(f.view.get());
    const QUuid id = addItem(f, "text");
    turns();
    QVERIFY(!f.state().editingText());
    const CanvasItem item = currentItem(f, id);
    doubleClick(f.surface(), at(f, centreOf(item)));
    turns();
    QCOMPARE(f.state().editingText(), id);
    CanvasTextEditor* editor = f.surface()->textEditor();
    QTRY_VERIFY(editor->hasFocus());
    QTRY_COMPARE(editor->buffer().selectedText(), QString("Text"));
    const int writes = f.writes();
    QTest::keyClicks(editor, "Hello");
    QCOMPARE(f.writes(), writes + 5);
    QCOMPARE(storedItem(f, id)->text, QString("Hello"));
    // Return ends editing at once.
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(!f.state().editingText());
    QVERIFY(!f.surface()->textEditor()->isVisible());

    // A long text is kept whole (a line edit cuts at 32,767 by default).
    f.state().beginEditing(id);
    turns();
    const QString longText(40'000, QLatin1Char('w'));
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "x");
    QApplication::clipboard()->setText(longText);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(storedItem(f, id)->text->size(), longText.size() + 1);
}

void TestCanvasManipulation::typingAfterDuplicateChangesTheEditedItem()
{
    CanvasFixture f;
    QApplication::setActiveWindow(f.view.get());
    const QUuid id = addItem(f, "text");
    f.state().beginEditing(id);
    turns();
    CanvasTextEditor* editor = f.surface()->textEditor();
    QTRY_VERIFY(editor->hasFocus());
    click(bar(f)->control("Duplicate"));
    const QUuid copy = *f.state().selected();
    QVERIFY(copy != id);
    QCOMPARE(f.state().editingText(), id);
    QVERIFY(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, "!");
    QCOMPARE(storedItem(f, id)->text, QString("Text!"));
    QCOMPARE(storedItem(f, copy)->text, QString("Text"));
}

void TestCanvasManipulation::longTextsAreEditedInPlace_data()
{
    QTest::addColumn<QString>("text");
    for (const auto& [name, text] : longEditedTexts())
        QTest::newRow(name) << text;
}

// Typing, moving, selecting, deleting and undoing in a long text reach the
// item and the file exactly, and no step works on the whole text: no text
// field holds it, caret steps read around the caret only, and an input
// method is told of a window of it.
// The editor draws its text itself, so it tells screen readers of it
// itself: the text (in the ranges asked for), the caret and the selection,
// and a caret or selection set by them reaches the editor.
void TestCanvasManipulation::screenReadersReadTheEditedText()
{
    CanvasFixture f;
    QApplication::setActiveWindow(f.view.get());
    const QUuid id = addItem(f, "text");
    const QString text = QStringLiteral("Hello world ") + QString(100'000, u'x');
    f.state().updateSelected(true, [&](CanvasItem& it) { it.text = text; });
    turns();
    doubleClick(f.surface(), at(f, centreOf(currentItem(f, id))));
    turns();
    CanvasTextEditor* editor = f.surface()->textEditor();
    QTRY_VERIFY(editor->hasFocus());
    QTRY_COMPARE(editor->buffer().selectedText().size(), text.size());

    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(editor);
    QVERIFY(reader);
    QCOMPARE(reader->role(), QAccessible::EditableText);
    QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("The selected text"));
    QVERIFY(reader->state().editable);
    QAccessibleTextInterface* textReader = reader->textInterface();
    QVERIFY(textReader);
    QCOMPARE(textReader->characterCount(), text.size());
    QCOMPARE(textReader->text(0, 11), QStringLiteral("Hello world"));
    QCOMPARE(textReader->selectionCount(), 1);
    int start = -1, end = -1;
    textReader->selection(0, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, text.size());

    textReader->setCursorPosition(5);
    QCOMPARE(editor->buffer().caret(), 5);
    QCOMPARE(textReader->selectionCount(), 0);
    QVERIFY(textReader->characterRect(5).isValid());
    QTest::keyClicks(editor, QStringLiteral(","));
    QCOMPARE(textReader->text(0, 12), QStringLiteral("Hello, world"));
    QCOMPARE(textReader->cursorPosition(), 6);
    textReader->setSelection(0, 0, 6);
    QCOMPARE(editor->buffer().selectedText(), QStringLiteral("Hello,"));
}

void TestCanvasManipulation::longTextsAreEditedInPlace()
{
    QFETCH(QString, text);
    CanvasFixture f;
    QApplication::setActiveWindow(f.view.get());
    const QUuid id = addItem(f, "text");
    f.state().updateSelected(true, [&](CanvasItem& it) { it.text = text; });
    turns();
    doubleClick(f.surface(), at(f, centreOf(currentItem(f, id))));
    turns();
    CanvasTextEditor* editor = f.surface()->textEditor();
    const CanvasTextBuffer& buffer = editor->buffer();
    QTRY_VERIFY(editor->hasFocus());
    QTRY_COMPARE(buffer.selectedText().size(), text.size());
    QVERIFY(editor->findChildren<QWidget*>().isEmpty());
    buffer.takeExamined();
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(editor, k, mods);
        const qsizetype examined = buffer.takeExamined();
        QVERIFY2(examined <= 4 * CanvasTextBuffer::kWindow, qPrintable(QString::number(examined)));
        QVERIFY(editor->inputMethodQuery(Qt::ImSurroundingText).toString().size()
                <= 2 * CanvasTextEditor::kSurroundingChars + 2);
    };

    key(Qt::Key_Home);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    const qsizetype caret = buffer.caret();
    QVERIFY(caret > 0);
    key(Qt::Key_Z);
    const QString typed = text.left(caret) + u'z' + text.mid(caret);
    QCOMPARE(currentItem(f, id).text.value_or(QString()), typed);
    QCOMPARE(storedItem(f, id)->text.value_or(QString()), typed);
    // Painted as far as it can be seen.
    QVERIFY(!editor->grab().isNull());

    key(Qt::Key_Right, Qt::ShiftModifier);
    const QString selected = buffer.selectedText();
    QCOMPARE(selected, typed.mid(caret + 1, selected.size()));
    key(Qt::Key_Delete);
    QCOMPARE(currentItem(f, id).text.value_or(QString()),
             typed.left(caret + 1) + typed.mid(caret + 1 + selected.size()));
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(currentItem(f, id).text.value_or(QString()), text);
    QCOMPARE(storedItem(f, id)->text, text);

    // An input method composes at the end (nothing is written meanwhile),
    // then commits.
    key(Qt::Key_End);
    QInputMethodEvent compose(QStringLiteral("e"), {});
    QApplication::sendEvent(editor, &compose);
    QVERIFY(!editor->grab().isNull());
    QCOMPARE(currentItem(f, id).text.value_or(QString()), text);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("\u00e9"));
    QApplication::sendEvent(editor, &commit);
    QCOMPARE(editor->inputMethodQuery(Qt::ImTextBeforeCursor).toString().right(1), QStringLiteral("\u00e9"));
    // A correction replaces text before the caret, as far back as it says.
    QInputMethodEvent correct;
    correct.setCommitString(QStringLiteral("\u00e8"), -1, 1);
    QApplication::sendEvent(editor, &correct);
    QCOMPARE(currentItem(f, id).text.value_or(QString()), text + QStringLiteral("\u00e8"));

    // The lines beyond the frame show while editing, as the drawing shows
    // them, and a click on one places the caret there.
    const QRectF frame = editor->frame();
    QVERIFY(editor->geometry().bottom() > frame.bottom() + frame.height());
    const QPoint below =
        editor->mapFrom(f.surface(), QPointF(frame.center().x(), frame.bottom() + frame.height()).toPoint());
    QTest::mouseClick(editor, Qt::LeftButton, {}, below);
    QCOMPARE(f.state().editingText(), id);
    QVERIFY(buffer.caret() > 0);
    QVERIFY(buffer.caret() < text.size());
    key(Qt::Key_Return);
    QVERIFY(!f.state().editingText());
    QCOMPARE(storedItem(f, id)->text, text + QStringLiteral("\u00e8"));
}

void TestCanvasManipulation::arrowsFollowTheTextsDirection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("caret"); // from the start of the text
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");
    QTest::newRow("Right reads on in English") << "hello world" << int(Qt::Key_Right) << 0 << 1;
    QTest::newRow("Ctrl+Right skips a word in English")
        << "hello world" << int(Qt::Key_Right) << int(Qt::ControlModifier) << 6;
    QTest::newRow("Left reads on in Hebrew") << hebrew << int(Qt::Key_Left) << 0 << 1;
    QTest::newRow("Right goes back in Hebrew") << hebrew << int(Qt::Key_Right) << 0 << 0;
    QTest::newRow("Ctrl+Left skips a word in Hebrew") << hebrew << int(Qt::Key_Left) << int(Qt::ControlModifier) << 5;
    QTest::newRow("Shift+End selects to the end") << "hello world" << int(Qt::Key_End) << int(Qt::ShiftModifier) << 11;
}

void TestCanvasManipulation::arrowsFollowTheTextsDirection()
{
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, caret);
    CanvasFixture f;
    QApplication::setActiveWindow(f.view.get());
    const QUuid id = addItem(f, "text");
    f.state().updateSelected(true, [&](CanvasItem& it) { it.text = text; });
    f.state().beginEditing(id);
    turns();
    CanvasTextEditor* editor = f.surface()->textEditor();
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_Home);
    QTest::keyClick(editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(editor->buffer().caret(), caret);
    QCOMPARE(editor->buffer().anchor(), modifiers == Qt::ShiftModifier ? 0 : caret);
}

void TestCanvasManipulation::editorLiesOverTheTurnedItem()
{
    CanvasFixture f;
    QApplication::setActiveWindow(f.view.get());
    const QUuid id = addItem(f, "text");
    f.state().updateSelected(true, [](CanvasItem& it) { it.rotation = 30; });
    f.state().zoomIn();
    f.state().beginEditing(id);
    turns();
    CanvasTextEditor* editor = f.surface()->textEditor();
    QVERIFY(editor->isVisible());
    const CanvasItem item = currentItem(f, id);
    const double scale = f.state().scale();
    QCOMPARE(editor->rotation(), 30.0);
    QCOMPARE(editor->frame(), QRectF(f.surface()->fromDrawing(QPointF(item.x, item.y) * scale), QSizeF(item.w, item.h) * scale));
    // The font is 0.78 of the frame's height on screen.
    const QFont font = canvasFont(item, item.h * 0.78 * scale, editor->logicalDpiY());
    QCOMPARE(editor->textFont(), font);
    // A click on the turned text places the caret; one beside it goes to the drawing.
    const QPointF inText = CanvasEditing::turned(QPointF(item.x + item.h, centreOf(item).y()), centreOf(item), 30);
    QTest::mouseClick(editor, Qt::LeftButton, {}, editor->mapFrom(f.surface(), at(f, inText)));
    QCOMPARE(f.state().editingText(), id);
    QVERIFY(editor->buffer().caret() > 0);
    QVERIFY(editor->buffer().caret() < 4);
    // Beside the text, the press goes to the drawing: editing ends.
    const QPointF outside = CanvasEditing::turned(QPointF(item.x + item.w / 4, item.y - 10 / scale), centreOf(item), 30);
    QVERIFY(editor->geometry().contains(at(f, outside)));
    // The renderer leaves the edited item out meanwhile.
    QCOMPARE(f.surface()->raster().scene().hideLive, true);
    QTest::mouseClick(editor, Qt::LeftButton, {}, editor->mapFrom(f.surface(), at(f, outside)));
    QVERIFY(!f.state().editingText());
}

void TestCanvasManipulation::inspectorControlsWriteOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("entry"); // −1: a click
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value"); // "absent" for none
    QTest::newRow("rounded corners") << "rect" << "Rounded corners" << -1 << "rounded" << "true";
    QTest::newRow("line thickness thick") << "line" << "Thickness" << 2 << "thickness" << "thick";
    QTest::newRow("line thickness medium is absent") << "line" << "Thickness" << 1 << "thickness" << "absent";
    QTest::newRow("stroke dashed") << "arrow" << "Dashed" << -1 << "dashed" << "true";
    QTest::newRow("bold off") << "text" << "Bold" << -1 << "bold" << "false";
    QTest::newRow("italic on") << "text" << "Italic" << -1 << "italic" << "true";
    QTest::newRow("alignment center") << "text" << "Alignment, Left" << -1 << "align" << "center";
    QTest::newRow("font serif") << "text" << "Font, Rounded" << 2 << "font" << "serif";
    QTest::newRow("font rounded is absent") << "text" << "Font, Rounded" << 0 << "font" << "absent";
    QTest::newRow("text larger") << "text" << "Larger" << -1 << "h" << "152.928";
    QTest::newRow("sticker smaller") << "sticker" << "Smaller" << -1 << "w" << "201.96";
    QTest::newRow("rotate 90") << "rect" << "Rotate 90°, now 0°" << -1 << "rotation" << "90";
    QTest::newRow("delete") << "rect" << "Delete" << -1 << "items" << "0";
    QTest::newRow("duplicate") << "ellipse" << "Duplicate" << -1 << "items" << "2";
    QTest::newRow("bring forward on top") << "triangle" << "Bring forward" << -1 << "items" << "1";
    QTest::newRow("send backward") << "triangle" << "Send backward" << -1 << "items" << "1";
}

void TestCanvasManipulation::inspectorControlsWriteOnce()
{
    QFETCH(QString, kind);
    QFETCH(QString, control);
    QFETCH(int, entry);
    QFETCH(QString, field);
    QFETCH(QString, value);
    CanvasFixture f;
    const QUuid id = addItem(f, kind);
    if (kind == "text") // the view as a user has it: the editor closed
        turns();
    QWidget* widget = bar(f)->control(control);
    QVERIFY2(widget, qPrintable(control));
    QCOMPARE(widget->accessibleName(), control);
    const int writes = f.writes();
    if (entry < 0) {
        click(widget);
    } else {
        auto* menu = qobject_cast<QToolButton*>(widget);
        QVERIFY(menu && menu->menu());
        menu->menu()->actions().at(entry)->trigger();
    }
    QCOMPARE(f.writes(), writes + 1);
    const CanvasDoc doc = stored(f);
    if (field == "items") {
        QCOMPARE(doc.items.size(), value.toInt());
        return;
    }
    const CanvasItem item = *storedItem(f, id);
    QVariant got;
    if (field == "rounded" && item.rounded)
        got = *item.rounded;
    else if (field == "thickness" && item.thickness)
        got = *item.thickness;
    else if (field == "dashed" && item.dashed)
        got = *item.dashed;
    else if (field == "bold" && item.bold)
        got = *item.bold;
    else if (field == "italic" && item.italic)
        got = *item.italic;
    else if (field == "align" && item.align)
        got = *item.align;
    else if (field == "font" && item.font)
        got = *item.font;
    else if (field == "rotation" && item.rotation)
        got = *item.rotation;
    else if (field == "h")
        got = item.h;
    else if (field == "w")
        got = item.w;
    if (value == "absent")
        QVERIFY2(!got.isValid(), qPrintable(got.toString()));
    else if (got.typeId() == QMetaType::Double)
        QVERIFY2(std::abs(got.toDouble() - value.toDouble()) < 1e-3, qPrintable(got.toString()));
    else
        QCOMPARE(got.toString(), value);
}

void TestCanvasManipulation::colourButtonsOnlyOpenPickers()
{
    CanvasFixture f;
    addItem(f, "rect");
    f.state().updateSelected(true, [](CanvasItem& it) { it.color = 3; });
    const int writes = f.writes();
    QWidget* fill = bar(f)->control("Fill");
    QCOMPARE(fill->accessibleName(), QString("Fill, %1").arg(CanvasInspector::colourName(3)));
    QCOMPARE(bar(f)->control("Outline")->accessibleName(), QString("Outline, None"));
    QVERIFY(!bar(f)->control("Outline width")->isEnabled());
    click(fill);
    QVERIFY(f.state().pickingColor());
    QCOMPARE(f.state().color(), 3);
    click(bar(f)->control("Fill")); // opens, never toggles
    QVERIFY(f.state().pickingColor());
    click(bar(f)->control("Outline"));
    QVERIFY(f.state().pickingOutline());
    QVERIFY(!f.state().pickingColor());
    QCOMPARE(f.writes(), writes);
}

void TestCanvasManipulation::menusShowTheirCheckmarks()
{
    CanvasFixture f;
    addItem(f, "line");
    f.state().updateSelected(true, [](CanvasItem& it) { it.thickness = "thick"; });
    auto* menu = qobject_cast<QToolButton*>(bar(f)->control("Thickness"));
    QList<QAction*> entries = menu->menu()->actions();
    QCOMPARE(entries.size(), 3);
    QVERIFY(entries[2]->isChecked() && !entries[1]->isChecked());
    entries[1]->trigger();
    menu = qobject_cast<QToolButton*>(bar(f)->control("Thickness"));
    entries = menu->menu()->actions();
    QVERIFY(entries[1]->isChecked() && !entries[2]->isChecked());
    // A key outside the list checks nothing.
    f.state().updateSelected(true, [](CanvasItem& it) { it.thickness = "huge"; });
    menu = qobject_cast<QToolButton*>(bar(f)->control("Thickness"));
    for (QAction* action : menu->menu()->actions())
        QVERIFY(!action->isChecked());
}

void TestCanvasManipulation::barLayoutFollowsTheWidth()
{
    CanvasFixture f;
    addItem(f, "text");
    turns();
    CanvasElementBar* b = bar(f);
    QVERIFY(b->isVisible());
    QVERIFY(!b->twoRows());
    QCOMPARE(f.state().barSize(), QSizeF(b->cardSize()));
    const int oneRowHeight = b->cardSize().height();
    // A narrow panel offers less room than the text item's bar needs.
    f.view->resize(300, 600);
    QTRY_VERIFY(b->twoRows());
    QVERIFY(b->cardSize().height() > oneRowHeight);
    QCOMPARE(f.state().barSize(), QSizeF(b->cardSize()));
    QVERIFY(b->cardSize().width() <= f.view->area()->width() - 8);
    // The actions lie below the controls.
    QVERIFY(b->actionWidgets().first()->y() > b->controlWidgets().first()->y());
    // A rectangle's bar still fits in one row there.
    addItem(f, "rect");
    QVERIFY(!b->twoRows());
}

void TestCanvasManipulation::handleMovesTheBarWithinItsRoom()
{
    CanvasFixture f;
    addItem(f, "rect");
    QWidget* handle = bar(f)->handle();
    QCOMPARE(handle->accessibleName(), QString("Move the bar"));
    const QPoint h = QRect(QPoint(), handle->size()).center();
    const auto dragBy = [&](QPoint by) {
        QTest::mouseEvent(QTest::MousePress, handle, Qt::LeftButton, {}, h);
        moveTo(handle, h + by / 2);
        moveTo(handle, h + by);
        QTest::mouseEvent(QTest::MouseRelease, handle, Qt::LeftButton, {}, h + by);
    };
    const CanvasLayout::BarLimits limits = f.state().barLimits();
    const QPoint rest = bar(f)->pos();
    dragBy({0, 500});
    QCOMPARE(f.state().barOffset(), QSizeF(0, 0));
    QCOMPARE(bar(f)->pos(), rest);
    dragBy({0, -5000});
    QCOMPARE(f.state().barOffset(), QSizeF(0, -limits.y));
    dragBy({-5000, 0});
    QCOMPARE(f.state().barOffset(), QSizeF(-limits.x, -limits.y));
    QCOMPARE(bar(f)->pos(), rest + QPoint(int(std::lround(-limits.x)), int(std::lround(-limits.y))));
    // Less than 10 points is no drag.
    dragBy({6, 0});
    QCOMPARE(f.state().barOffset(), QSizeF(-limits.x, -limits.y));
}

void TestCanvasManipulation::hugeStrokeCanvasAnswersWhileItIsDrawn()
{
    CanvasFixture f;
    // One stroke of 3,000,000 points zig-zagging across the whole canvas:
    // no point lies near the one before, so none can be thinned away and
    // drawing it all takes far longer than this test.
    CanvasItem stroke;
    stroke.id = QUuid::createUuid();
    stroke.kind = CanvasKind::draw;
    stroke.color = 7;
    QList<CanvasPoint> points;
    constexpr int kPoints = 3'000'000;
    points.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i)
        points.append({i % 2 ? 1070.0 : 10.0, 10 + 1060.0 * i / kPoints, {}});
    stroke.points = std::move(points);
    stroke = CanvasEditing::fittedToPoints(stroke);
    f.store().newUnsavedCanvas({stroke});

    // The tool shows the canvas and paints while the drawing is made on the side.
    QCOMPARE(f.surface()->accessibleName(), QStringLiteral("Canvas 2, 1 item"));
    QVERIFY(f.surface()->raster().isRendering());
    QVERIFY(!f.view->grab().isNull());
    QApplication::processEvents();

    // A click on the stroke selects it, and the drawing is still under way.
    QTest::mouseClick(f.surface(), Qt::LeftButton, {}, at(f, {540, 540}));
    QCOMPARE(f.state().selected(), stroke.id);
    QVERIFY(f.surface()->raster().isRendering());
    QVERIFY(!f.view->grab().isNull());
    // A zoom step, too.
    f.state().zoomIn();
    QVERIFY(f.surface()->raster().isRendering());
    QVERIFY(!f.view->grab().isNull());
}

QTEST_MAIN(TestCanvasManipulation)
#include "tst_canvasmanipulation.moc"
