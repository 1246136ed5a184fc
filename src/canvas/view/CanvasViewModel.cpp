/*
 * Holds what the canvas view shows beyond the document itself (selection, pickers, text editing,
 * zoom, drag, bar position) and turns the user's actions into changes of the store's current
 * canvas. Document changes go through the store, and the view's own state through setters that
 * signal real changes. Steps that must wait for the current event to end go through later().
 * Reading an imported picture and writing an export run on two threads of their own, which post
 * results back to this model's thread; each must be joined before its next run and before the
 * model goes.
 */
#include "canvas/view/CanvasViewModel.h"

#include "canvas/CanvasExport.h"
#include "canvas/CanvasStore.h"
#include "canvas/view/CanvasFileCommands.h"
#include "canvas/view/CanvasStripChoices.h"
#include "canvas/view/CanvasZoom.h"
#include "core/PanelController.h"
#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QLineF>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Puts `item` in the place of the item of its id.
void replaceItem(CanvasDoc& doc, const CanvasItem& item)
{
    // An item that has gone from the canvas meanwhile is not put back: without a match nothing
    // changes.
    for (CanvasItem& old : doc.items) {
        if (old.id == item.id) {
            old = item;
            return;
        }
    }
}

} // namespace

// The model is the timer's context object, so a step still waiting when the model is destroyed is
// never run.
CanvasViewModel::CanvasViewModel(CanvasStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_schedule([this](int delayMs, std::function<void()> step) { QTimer::singleShot(delayMs, this, std::move(step)); })
{
}

const CanvasDoc& CanvasViewModel::current() const
{
    return m_store.current();
}

bool CanvasViewModel::loading() const
{
    return m_store.isLoading(m_store.current().id);
}

void CanvasViewModel::later(std::function<void()> step, int delayMs)
{
    m_schedule(delayMs, std::move(step));
}

// --- state ---------------------------------------------------------------------

bool CanvasViewModel::anyPickerOpen() const
{
    return m_pickingColor || m_pickingBackground || m_pickingOutline || m_pickingSticker.has_value();
}

// Like the setters below, returns early on an equal value, so listeners hear of real changes and a
// listener that sets the same value again cannot loop.
void CanvasViewModel::setAreaSize(QSizeF size)
{
    if (size == m_areaSize)
        return;
    m_areaSize = size;
    Q_EMIT areaSizeChanged();
}

double CanvasViewModel::fitScale() const
{
    const CanvasDoc& doc = current();
    return CanvasLayout::fitScale(m_areaSize, QSizeF(doc.width, doc.height));
}

// A zoom of 1 means the whole canvas fitted to the area: with a fit scale of 0.5, a zoom of 2
// draws one canvas point as one unit on screen.
double CanvasViewModel::scale() const
{
    return fitScale() * m_zoom;
}

// The test for drawing matters because beginDrag selects each new stroke: without it the bar would
// come up in the middle of the stroke.
bool CanvasViewModel::barShown() const
{
    return !m_drawing && drawable() && selectedItem().has_value();
}

bool CanvasViewModel::drawable() const
{
    return hasSaneSize(current());
}

void CanvasViewModel::setSelected(std::optional<QUuid> id)
{
    if (id == m_selected)
        return;
    m_selected = id;
    Q_EMIT selectionChanged();
}

void CanvasViewModel::setProblem(std::optional<QString> problem)
{
    if (problem == m_problem)
        return;
    m_problem = std::move(problem);
    Q_EMIT problemChanged();
}

void CanvasViewModel::setDrawing(bool drawing)
{
    if (drawing == m_drawing)
        return;
    m_drawing = drawing;
    Q_EMIT drawingChanged();
}

// Takes the state of all the pickers at once, so that switching from one to another is a single
// signal. The callers here open one at most and pass the rest as closed, which keeps two from
// being open together.
void CanvasViewModel::setPickers(bool color, bool background, bool outline, std::optional<StickerUse> sticker)
{
    if (color == m_pickingColor && background == m_pickingBackground && outline == m_pickingOutline
        && sticker == m_pickingSticker)
        return;
    m_pickingColor = color;
    m_pickingBackground = background;
    m_pickingOutline = outline;
    m_pickingSticker = sticker;
    Q_EMIT pickersChanged();
}

void CanvasViewModel::setEditing(std::optional<QUuid> id, bool focused)
{
    if (id == m_editingText && focused == m_textFocused)
        return;
    m_editingText = id;
    m_textFocused = focused;
    Q_EMIT editingChanged();
}

// --- shared operations ---------------------------------------------------------

std::optional<CanvasItem> CanvasViewModel::selectedItem() const
{
    // The selection is just an id and can outlive its item. The lookup then finds nothing, so
    // callers must test the result even when m_selected is set.
    if (!m_selected)
        return std::nullopt;
    for (const CanvasItem& item : current().items) {
        if (item.id == *m_selected)
            return item;
    }
    return std::nullopt;
}

// Runs `change` on the live item inside the store's update. With no selection the store is not
// touched at all; with a selected id that is no longer on the canvas the update runs but alters
// nothing.
void CanvasViewModel::updateSelected(bool save, const std::function<void(CanvasItem&)>& change)
{
    if (!m_selected)
        return;
    const QUuid id = *m_selected;
    m_store.update(save, [&](CanvasDoc& doc) {
        for (CanvasItem& item : doc.items) {
            if (item.id == id) {
                change(item);
                return;
            }
        }
    });
}

// Works in three steps: the item becomes the edited one now, the focus is claimed in a later step,
// and selecting the whole text is asked for in one after that, so listeners have reacted to each
// step before the next. The last step checks that something is still being edited.
void CanvasViewModel::beginEditing(std::optional<QUuid> id)
{
    if (!id)
        return;
    // A new session number makes a focus-loss step still waiting in setTextFocused void, so it
    // cannot end the editing begun here.
    ++m_editingSession;
    setEditing(id, m_textFocused);
    later([this] {
        setEditing(m_editingText, true);
        later([this] {
            if (m_editingText)
                Q_EMIT selectAllRequested();
        });
    });
}

// --- documents -------------------------------------------------------------------

void CanvasViewModel::newCanvas()
{
    // The selected id belongs to the canvas being left, so it goes before the store changes
    // canvases.
    setSelected(std::nullopt);
    m_store.newCanvas();
}

void CanvasViewModel::switchCanvas(const QUuid& id)
{
    setSelected(std::nullopt);
    m_store.setCurrentID(id);
}

void CanvasViewModel::rename(const QString& text)
{
    m_store.rename(text);
}

Trash::Result CanvasViewModel::deleteCanvas()
{
    const Trash::Result moved = m_store.deleteCurrent();
    // A canvas that could not be moved to the trash stays current, and so does its selection.
    if (moved)
        setSelected(std::nullopt);
    return moved;
}

void CanvasViewModel::openImage(PanelController* panel)
{
    if (!panel)
        return;
    // Said before the dialog: whatever is chosen could not be added yet.
    if (loading()) {
        setProblem(CanvasFileCommands::kStillLoading);
        return;
    }
    const std::optional<QString> path = panel->openFile(CanvasFileCommands::imageExtensions(),
                                                        CanvasFileCommands::kOpenMessage);
    if (path)
        importImage(*path);
}

void CanvasViewModel::importImage(const QString& path)
{
    // Nothing is read for a canvas that could not take it yet.
    if (loading()) {
        setProblem(CanvasFileCommands::kStillLoading);
        return;
    }
    // Pictures are read one at a time. Of three paths given in a row the first starts the thread
    // and the other two wait in the queue, where importRead picks them up. A joinable thread means
    // a read whose result has not been taken in yet.
    m_importQueue.append(path);
    if (!m_importThread.joinable())
        startImport();
}

// Needs a path in the queue and an import thread that has been joined: assigning to a std::thread
// that is still joinable ends the program.
void CanvasViewModel::startImport()
{
    const QString path = m_importQueue.takeFirst();
    // The thread posts to this model, which waits for it before it goes.
    m_importThread = std::thread([this, path] {
        // Shared, so that the posted call carries a pointer to the result and not a copy of the
        // picture.
        auto result = std::make_shared<CanvasPictures::ImportResult>(CanvasPictures::readImport(path));
        // A photo's file is tens of megabytes: written here too.
        std::optional<QString> stored;
        if (*result) {
            stored = m_store.storeImport(*result->picture);
            // The file's bytes have been handed to the store by now and need not travel on to the
            // model's thread. A picture that could not be stored is turned into a refusal, so
            // importRead has one kind of failure to handle.
            result->picture->png.clear();
            if (!stored) {
                result->picture.reset();
                result->refusal = CanvasPictures::Refusal::notStored;
            }
        }
        // Called from the import thread, this queues importRead on the model's thread, where the
        // document and the signals may be touched.
        QMetaObject::invokeMethod(this, [this, path, result, stored] { importRead(path, *result, stored); });
    });
}

void CanvasViewModel::importRead(const QString& path, const CanvasPictures::ImportResult& result,
                                 const std::optional<QString>& stored)
{
    // Joined here so that startImport below may assign the thread again. When finishImport
    // delivers this call, it has joined the thread already, hence the test.
    if (m_importThread.joinable())
        m_importThread.join();
    const CanvasStore::ImportOutcome outcome = m_store.addImport(result, stored);
    if (outcome) {
        setSelected(*outcome.item);
        setDrawing(false);
    } else {
        // The message has to give the reason the store settled on, which can differ from that of
        // the reading, so it replaces the one in a copy of the result.
        CanvasPictures::ImportResult refused = result;
        refused.refusal = outcome.refusal;
        setProblem(CanvasFileCommands::importProblem(path, refused));
    }
    // The next read starts whether this one succeeded or not. importFinished is sent for each
    // picture, not once for the whole queue.
    if (!m_importQueue.isEmpty())
        startImport();
    Q_EMIT importFinished();
}

void CanvasViewModel::finishImport()
{
    // Delivering the posted result runs importRead, which may start the next read in the queue.
    // The loop therefore goes on until the queue is empty, blocking the caller meanwhile.
    while (m_importThread.joinable()) {
        m_importThread.join();
        // The picture was posted before the thread ended.
        QCoreApplication::sendPostedEvents(this);
    }
}

void CanvasViewModel::exportCanvas(PanelController* panel)
{
    // Without the panel there is nobody to ask for a file: nothing happens.
    // A canvas still being read has nothing to give, and an export under way
    // shows its progress.
    if (!panel || loading() || m_exportProgress)
        return;
    // A copy, which the thread also works from: edits made during the dialog or the export do not
    // reach the file.
    const CanvasDoc doc = current();
    if (!CanvasExport::pictureSize(doc)) {
        setProblem(CanvasExport::kFailureMessage);
        return;
    }
    const std::optional<std::pair<QString, int>> chosen =
        panel->saveFile(FileNames::exportName(doc.name), CanvasFileCommands::exportFormats());
    if (!chosen)
        return;
    // Makes sure that the thread of an earlier export is joined before m_exportThread is assigned
    // below.
    finishExport();
    // The flag stays set after stopExport and would end the new export at once.
    m_stopExport = false;
    // Set before the thread starts, because a set progress is what marks an export as under way:
    // without it progress reports and the outcome are ignored.
    m_exportProgress = 0;
    Q_EMIT exportChanged();
    // Exactly the file the dialog confirmed: it gave the name its extension
    // before asking about replacing a file, so none is added here. Pictures
    // are read at full size on the export's thread too.
    // The thread posts to this model, which waits for it before it goes.
    m_exportThread = std::thread([this, doc, path = chosen->first, format = chosen->second] {
        const CanvasExport::Outcome outcome = CanvasExport::exportToFile(
            doc, m_store.exportPictures(doc), format, path, [this](double done) {
                // Reports arrive on the export's thread and are passed to the model's. The shown
                // progress never goes back: at 0.4 a report of 0.3 is dropped.
                QMetaObject::invokeMethod(this, [this, done] {
                    if (m_exportProgress && done > *m_exportProgress) {
                        m_exportProgress = done;
                        Q_EMIT exportChanged();
                    }
                });
            },
            [this] { return m_stopExport.load(std::memory_order_relaxed); });
        QMetaObject::invokeMethod(this, [this, outcome] { exportFinished(outcome); });
    });
}

void CanvasViewModel::exportFinished(CanvasExport::Outcome outcome)
{
    // An outcome with no export under way is ignored, so one export is closed just once.
    if (!m_exportProgress)
        return;
    // Posting the outcome is the thread's last step, so this wait is short. After finishExport
    // there is nothing left to join.
    if (m_exportThread.joinable())
        m_exportThread.join();
    // Cleared before the signal, so that listeners find the export over. Outcomes other than the
    // two failures below show no message.
    m_exportProgress.reset();
    if (outcome == CanvasExport::Outcome::notMade)
        setProblem(CanvasExport::kFailureMessage);
    else if (outcome == CanvasExport::Outcome::notSaved)
        setProblem(CanvasFileCommands::kNotSaved);
    Q_EMIT exportChanged();
}

// Blocks until the export is done, then delivers its waiting progress and outcome before
// returning, so exportFinished has run by then. An import's result waiting for this model is
// delivered along with them.
void CanvasViewModel::finishExport()
{
    if (m_exportThread.joinable())
        m_exportThread.join();
    // The outcome was posted before the thread ended.
    QCoreApplication::sendPostedEvents(this);
}

void CanvasViewModel::stopExport()
{
    // Quitting never waits for a picture: a 16,384-pixel one takes half a
    // minute, and a later start would find the folder still held meanwhile.
    m_stopExport = true;
    if (m_exportThread.joinable())
        m_exportThread.join();
}

// Both threads use this model and the store, so neither may outlive it. The export is told to
// stop, while an import runs to the end of its read. Results still posted are dropped with the
// object, and paths left in the queue are not read.
CanvasViewModel::~CanvasViewModel()
{
    stopExport();
    if (m_importThread.joinable())
        m_importThread.join();
}

// --- strip and pickers ------------------------------------------------------------

void CanvasViewModel::addElement(const QString& kind, const std::optional<QString>& text)
{
    const CanvasItem item = CanvasStripChoices::newItem(current(), kind, text, m_color);
    // Appended before it is selected, so that whoever follows the selection finds the item on the
    // canvas.
    m_store.update(true, [&](CanvasDoc& doc) { doc.items.append(item); });
    setSelected(item.id);
    setDrawing(false);
    if (kind == CanvasKind::text)
        beginEditing(item.id);
}

void CanvasViewModel::toggleDrawing()
{
    setDrawing(!m_drawing);
    // The selection goes both on entering and on leaving, so the stroke drawn last does not bring
    // up the bar when drawing ends.
    setSelected(std::nullopt);
}

void CanvasViewModel::toggleStickerPicker(StickerUse use)
{
    // The same use again closes the picker, while another use switches it: open for `add`, a call
    // with `add` closes it and a call with `change` leaves it open for `change`.
    setPickers(false, false, false, m_pickingSticker == use ? std::nullopt : std::optional(use));
}

void CanvasViewModel::toggleBackgroundPicker()
{
    setPickers(false, !m_pickingBackground, false, std::nullopt);
}

void CanvasViewModel::openColorPicker(const CanvasItem& item)
{
    // The current colour follows the item's, and it stays current afterwards: the next element or
    // stroke is made in it.
    if (item.color != m_color) {
        m_color = item.color;
        Q_EMIT colorChanged();
    }
    setPickers(true, false, false, std::nullopt);
}

void CanvasViewModel::openOutlinePicker()
{
    setPickers(false, false, true, std::nullopt);
}

void CanvasViewModel::closePickers()
{
    setPickers(false, false, false, std::nullopt);
}

// Used by the pick methods, so that a picker closes after the call that made the choice has
// returned, not in the middle of it.
void CanvasViewModel::closePickersLater()
{
    later([this] { closePickers(); });
}

void CanvasViewModel::setCanvasSize(double width, double height)
{
    // Changes the canvas alone: the items keep their places and sizes, even where they end up
    // outside it.
    m_store.update(true, [&](CanvasDoc& doc) {
        doc.width = width;
        doc.height = height;
    });
}

void CanvasViewModel::pickColor(std::optional<int> index)
{
    // No index means closing without a choice here, unlike in pickOutline and pickBackground,
    // where it removes the outline or the background. A chosen colour is kept for new elements
    // even when nothing is selected.
    if (index) {
        if (*index != m_color) {
            m_color = *index;
            Q_EMIT colorChanged();
        }
        updateSelected(true, [&](CanvasItem& item) { item.color = *index; });
    }
    closePickersLater();
}

void CanvasViewModel::pickOutline(std::optional<int> index)
{
    updateSelected(true, [&](CanvasItem& item) {
        item.outline = index ? std::optional<qint64>(*index) : std::nullopt;
    });
    closePickersLater();
}

void CanvasViewModel::pickBackground(std::optional<int> index)
{
    m_store.update(true, [&](CanvasDoc& doc) {
        doc.background = index ? std::optional<qint64>(*index) : std::nullopt;
    });
    closePickersLater();
}

void CanvasViewModel::pickSticker(const QString& emoji)
{
    // The use the picker was opened for decides whether the emoji replaces the selected item's
    // text or becomes a new item. It has to be read before the picker closes, which clears it.
    if (m_pickingSticker == StickerUse::change)
        updateSelected(true, [&](CanvasItem& item) { item.text = emoji; });
    else if (m_pickingSticker == StickerUse::add)
        addElement(CanvasKind::sticker, emoji);
    closePickersLater();
}

// --- zoom ----------------------------------------------------------------------------

void CanvasViewModel::setZoom(double zoom)
{
    // A pinch reported as not a number leaves the zoom alone.
    if (!CanvasZoom::isUsable(zoom) || zoom == m_zoom)
        return;
    m_zoom = zoom;
    Q_EMIT zoomChanged();
}

void CanvasViewModel::zoomIn()
{
    setZoom(CanvasZoom::zoomedIn(m_zoom));
    showZoomPill();
}

void CanvasViewModel::zoomOut()
{
    setZoom(CanvasZoom::zoomedOut(m_zoom));
    showZoomPill();
}

void CanvasViewModel::zoomToFit()
{
    setZoom(1);
    showZoomPill();
}

void CanvasViewModel::pinch(double magnification)
{
    setZoom(CanvasZoom::pinched(m_zoom, magnification));
    showZoomPill();
}

void CanvasViewModel::showZoomPill()
{
    // No percentage of a canvas that isn't drawn.
    if (!drawable())
        return;
    // Each call leaves its own timer running, told apart by number. After two quick zoom steps
    // with turns 5 and 6, the timer of 5 finds 6 and does nothing, so the pill stays for the full
    // time after the last step.
    const int turn = ++m_pillTurn;
    m_pillVisible = true;
    Q_EMIT pillChanged();
    // Only the newest request hides the pill.
    later(
        [this, turn] {
            if (m_pillTurn != turn || !m_pillVisible)
                return;
            m_pillVisible = false;
            Q_EMIT pillChanged();
        },
        CanvasZoom::kPillHideMs);
}

// --- direct manipulation --------------------------------------------------------------

void CanvasViewModel::dragChanged(QPointF start, QPointF current, double scale, bool shift)
{
    // A canvas drawn at no size takes no pointer input (its points would not
    // be numbers).
    if (!(scale > 0) || !std::isfinite(scale))
        return;
    // Pointer positions are divided by the scale to give canvas points. At scale 2, a drag from
    // (100, 60) to (140, 60) starts at (50, 30) and travels (20, 0).
    const QPointF s = start / scale;
    // The first call of a drag starts it. The hit radius is divided by the scale too, so the reach
    // around an item is the same on screen at any zoom. A start on empty canvas leaves m_drag
    // unset, and the call ends below.
    if (!m_drag)
        beginDrag(s, CanvasEditing::kHitRadius / scale);
    if (!m_drag)
        return;
    const QPointF q = current / scale;
    const QPointF d = q - s;
    // Except when drawing, every step is worked out from the item as it was at the start and the
    // whole travel since, so rounding does not add up and dragging back to the start restores the
    // item.
    const DragState drag = *m_drag;
    // Moving an item that has points shifts just its frame for now. The points stay as they are
    // and pointShift says how far off to draw them, until dragEnded moves them for good.
    if (drag.mode == CanvasEditing::Drag::move && drag.original.points) {
        const CanvasItem moved = CanvasEditing::movedFrame(drag.original, d);
        // Set before the change: whoever follows the canvas draws the points
        // this far off.
        m_drag->pointShift = QPointF(moved.x - drag.original.x, moved.y - drag.original.y);
        m_drag->travel = d;
        // Steps of a drag are not saved: dragEnded saves once for all of them.
        m_store.update(false, [&](CanvasDoc& doc) { replaceItem(doc, moved); });
        return;
    }
    m_store.update(false, [&](CanvasDoc& doc) {
        auto it = std::find_if(doc.items.begin(), doc.items.end(),
                               [&](const CanvasItem& item) { return item.id == drag.original.id; });
        // The item may have been removed during the drag, in which case there is nothing to
        // change.
        if (it == doc.items.end())
            return;
        switch (drag.mode) {
        case CanvasEditing::Drag::draw:
            // Goes on the live item, which holds the stroke so far; the drag's original has the
            // first point alone.
            if (it->points)
                it->points->append(CanvasEditing::strokePoint(q));
            break;
        case CanvasEditing::Drag::rotate: {
            CanvasItem turned = drag.original;
            turned.rotation = CanvasEditing::dragRotation(drag.original, s, q, shift);
            *it = turned;
            break;
        }
        default:
            *it = CanvasEditing::apply(drag.mode, drag.original, d.x(), d.y(), shift);
        }
    });
}

void CanvasViewModel::beginDrag(QPointF at, double tolerance)
{
    // A press on the drawing ends text editing, whatever it hits.
    if (m_editingText)
        setEditing(std::nullopt, false);
    if (m_drawing) {
        // The stroke starts with one point and a frame of 1 by 1, which is not fitted to the
        // points until dragEnded.
        CanvasItem stroke;
        stroke.id = QUuid::createUuid();
        stroke.kind = CanvasKind::draw;
        stroke.x = at.x();
        stroke.y = at.y();
        stroke.w = 1;
        stroke.h = 1;
        stroke.color = m_color;
        stroke.points = QList<CanvasPoint> {CanvasEditing::strokePoint(at)};
        // The drag is set first: whoever follows the canvas's change sees
        // the stroke as the item being dragged.
        m_drag = DragState {CanvasEditing::Drag::draw, stroke};
        m_store.update(false, [&](CanvasDoc& doc) { doc.items.append(stroke); });
        setSelected(stroke.id);
        return;
    }
    const std::optional<CanvasEditing::Hit> hit = CanvasEditing::hit(current(), m_selected, at, tolerance);
    if (!hit) {
        // Pressing on empty canvas clears the selection.
        setSelected(std::nullopt);
        return;
    }
    // Set before the selection, whose listeners may already ask what is being dragged.
    m_drag = DragState {hit->drag, hit->item};
    setSelected(hit->item.id);
}

void CanvasViewModel::dragEnded()
{
    if (m_drag && m_drag->pointShift) {
        // The points follow the frame now, once, exactly as a move of the
        // whole item would have put them.
        m_drag->pointShift.reset();
        const QPointF d = m_drag->travel;
        const CanvasItem original = m_drag->original;
        const CanvasItem moved = CanvasEditing::apply(CanvasEditing::Drag::move, original, d.x(), d.y(), false);
        m_store.update(false, [&](CanvasDoc& doc) { replaceItem(doc, moved); });
    }
    if (m_drag && m_drag->mode == CanvasEditing::Drag::draw) {
        const QUuid id = m_drag->original.id;
        m_store.update(false, [&](CanvasDoc& doc) {
            for (CanvasItem& item : doc.items) {
                if (item.id == id) {
                    // The frame kept its starting size while the points were added, so it is
                    // fitted to them now.
                    item = CanvasEditing::fittedToPoints(item);
                    return;
                }
            }
        });
    }
    // Ends the drag before saving. The save also happens when nothing was dragged, as after a
    // press on empty canvas.
    m_drag.reset();
    m_store.save(current());
}

void CanvasViewModel::handleDoubleClick(QPointF at, double scale)
{
    const std::optional<CanvasItem> item = selectedItem();
    // Relies on the selection made by the press before. Line-like items have neither the handle's
    // reset nor text editing here.
    if (!item || isLineLike(*item) || !(scale > 0) || !std::isfinite(scale))
        return;
    const QPointF p = at / scale;
    // The handle is placed for the unturned item and then turned with it about its centre. Its
    // distance of 14 and its reach of 11 are measured on screen: at scale 2 they are 7 and 5.5
    // canvas points.
    const QPointF handle =
        CanvasEditing::turned(CanvasEditing::rotateHandle(*item, 14 / scale), centreOf(*item), rotationOf(*item));
    if (QLineF(p, handle).length() <= 11 / scale) {
        // A double click on the handle removes the rotation and must not go on to open the text
        // for editing.
        updateSelected(true, [](CanvasItem& it) { it.rotation.reset(); });
        return;
    }
    if (item->kind == CanvasKind::text)
        beginEditing(m_selected);
}

// --- in-place text editing -----------------------------------------------------------

void CanvasViewModel::editText(const QString& text)
{
    // The item being edited takes the text, even when the element bar has
    // meanwhile selected another one (a duplicate, say).
    if (!m_editingText)
        return;
    const QUuid id = *m_editingText;
    // The item's whole text is replaced and saved at each change, so there is nothing left to
    // write when editing ends.
    m_store.update(true, [&](CanvasDoc& doc) {
        for (CanvasItem& item : doc.items) {
            if (item.id == id) {
                item.text = text;
                return;
            }
        }
    });
}

bool CanvasViewModel::roomForText(const QString& text)
{
    // Without an edited item editText ignores the text, so there is nothing to refuse. This method
    // does not change the item; it just asks the store and reports a full canvas.
    if (!m_editingText)
        return true;
    const bool fits = m_store.fitsWithText(*m_editingText, text);
    if (!fits)
        setProblem(CanvasFileCommands::kCanvasFull);
    return fits;
}

void CanvasViewModel::submitEditing()
{
    setEditing(std::nullopt, false);
}

void CanvasViewModel::endEditing()
{
    setEditing(std::nullopt, false);
}

void CanvasViewModel::setTextFocused(bool focused)
{
    setEditing(m_editingText, focused);
    if (focused || !m_editingText)
        return;
    // Focus that comes back within the turn keeps the editing going; and
    // editing begun again meanwhile (on this or another item) is not the
    // editing that lost the focus.
    const int session = m_editingSession;
    // The session is taken now and compared later. Focus lost in session 3 ends the editing if the
    // number is still 3; beginEditing makes it 4, and the step then does nothing.
    later([this, session] {
        if (!m_textFocused && session == m_editingSession)
            setEditing(std::nullopt, false);
    });
}

// --- element bar ------------------------------------------------------------------------

CanvasLayout::BarLimits CanvasViewModel::barLimits() const
{
    return CanvasLayout::barLimits(m_areaSize, m_barSize);
}

// Clamped when read, not when the area changes: the stored offset survives a smaller area, and the
// bar returns to its place when there is room again.
QSizeF CanvasViewModel::shownBarOffset() const
{
    return CanvasLayout::clampBarOffset(m_barOffset + m_barDrag, barLimits());
}

void CanvasViewModel::setBarSize(QSizeF size)
{
    if (size == m_barSize)
        return;
    m_barSize = size;
    Q_EMIT barChanged();
}

// Takes the whole travel since the drag began, not the last step, and leaves the stored offset
// alone until endBarDrag.
void CanvasViewModel::setBarDrag(QSizeF translation)
{
    if (translation == m_barDrag)
        return;
    m_barDrag = translation;
    Q_EMIT barChanged();
}

void CanvasViewModel::endBarDrag(QSizeF translation)
{
    // Clamped before it is stored, so a pull past the edge is not remembered. With an offset of 30
    // and a limit of 40, a drag by 20 stores 40, and the next drag back moves the bar at once.
    m_barOffset = CanvasLayout::clampBarOffset(m_barOffset + translation, barLimits());
    m_barDrag = QSizeF(0, 0);
    Q_EMIT barChanged();
}

void CanvasViewModel::duplicateSelected()
{
    const std::optional<CanvasItem> item = selectedItem();
    if (!item)
        return;
    const CanvasItem copy = CanvasEditing::duplicate(*item, current());
    // When the canvas is full nothing is added, and the original stays selected.
    if (!m_store.appendIfItFits(copy)) {
        setProblem(CanvasFileCommands::kCanvasFull);
        return;
    }
    setSelected(copy.id);
}

void CanvasViewModel::deleteSelected()
{
    if (!m_selected)
        return;
    const QUuid id = *m_selected;
    // The item goes first and the selection after it. In between selectedItem finds nothing, so a
    // listener to this update must cope with that.
    m_store.update(true, [&](CanvasDoc& doc) { doc.items.removeIf([&](const CanvasItem& item) { return item.id == id; }); });
    setSelected(std::nullopt);
}

void CanvasViewModel::rotateSelected()
{
    updateSelected(true, [](CanvasItem& item) { item = CanvasEditing::rotated90(item); });
}

void CanvasViewModel::moveSelected(int by)
{
    if (!m_selected)
        return;
    const QUuid id = *m_selected;
    // The selection is kept by id and not by place in the list, so it stays on the item after the
    // move.
    m_store.update(true, [&](CanvasDoc& doc) { CanvasEditing::moveItem(id, by, doc.items); });
}
