#pragma once

#include "canvas/CanvasDoc.h"
#include "canvas/CanvasExport.h"
#include "canvas/CanvasPictures.h"
#include "canvas/CanvasEditing.h"
#include "canvas/view/CanvasLayout.h"
#include "platform/Trash.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

class CanvasStore;
class PanelController;

// The canvas tool's state and every rule that changes it, without widgets:
// the selection, draw mode, the colour for new items, the drag in progress,
// the alerts, zoom and its pill, the open picker, the element bar's place,
// and the text being edited in place. The widgets feed it pointer and key
// input and follow its signals; every change to a canvas goes through the
// store, which writes the file.
//
// Steps that wait for a later turn of the event loop (closing a picker after
// a pick, focusing the text field, hiding the zoom pill) go through the
// scheduler, which tests replace to run them by hand.
class CanvasViewModel : public QObject
{
    Q_OBJECT
public:
    // What a pick in the sticker picker does.
    enum class StickerUse { add, change };

    // The drag in progress: its mode, and the item exactly as it was when the
    // drag began (every step starts again from it).
    struct DragState {
        CanvasEditing::Drag mode;
        CanvasItem original;
        // A stroke being moved: its frame follows the pointer at every step,
        // but its points (millions, maybe) stay where they are stored and are
        // drawn pointShift (the frame's move) off; they are moved by the
        // pointer's travel once, when the drag ends.
        std::optional<QPointF> pointShift;
        QPointF travel;
    };

    // Runs `step` after `delayMs` (0: on the next turn of the event loop).
    using Scheduler = std::function<void(int delayMs, std::function<void()> step)>;

    // The new-item colour a fresh view starts with (Blue).
    static constexpr qint64 kStartColor = 7;

    explicit CanvasViewModel(CanvasStore& store, QObject* parent = nullptr);
    // Stops an export under way (see stopExport).
    ~CanvasViewModel() override;

    CanvasStore& store() const { return m_store; }
    const CanvasDoc& current() const;
    void setScheduler(Scheduler scheduler) { m_schedule = std::move(scheduler); }

    // --- state -------------------------------------------------------------
    const std::optional<QUuid>& selected() const { return m_selected; }
    bool drawing() const { return m_drawing; }
    qint64 color() const { return m_color; }
    const std::optional<DragState>& drag() const { return m_drag; }
    // Read while the delete confirmation is up (the alert host sets it).
    bool confirmDelete = false;
    // Read while the alert of a delete the Trash refused is up.
    bool trashFailed = false;
    const std::optional<QString>& problem() const { return m_problem; }
    double zoom() const { return m_zoom; }
    bool pillVisible() const { return m_pillVisible; }
    int pillTurn() const { return m_pillTurn; }
    bool pickingColor() const { return m_pickingColor; }
    bool pickingBackground() const { return m_pickingBackground; }
    bool pickingOutline() const { return m_pickingOutline; }
    const std::optional<StickerUse>& pickingSticker() const { return m_pickingSticker; }
    bool anyPickerOpen() const;
    QSizeF barOffset() const { return m_barOffset; }
    QSizeF barDrag() const { return m_barDrag; }
    QSizeF barSize() const { return m_barSize; }
    const std::optional<QUuid>& editingText() const { return m_editingText; }
    bool textFocused() const { return m_textFocused; }
    // The installed pinch monitor, while the view is on screen.
    QPointer<QObject> pinchMonitor;

    // The canvas area's size, reported by its widget; the scales follow it.
    QSizeF areaSize() const { return m_areaSize; }
    void setAreaSize(QSizeF size);
    double fitScale() const;
    // Screen points per canvas point: fit × zoom.
    double scale() const;
    // The element bar shows while an item is selected and draw mode is off,
    // on a canvas that can be drawn.
    bool barShown() const;
    // Whether the current canvas's size can be drawn (above 0 and at most
    // kMaxCanvasSide a side); a file can hold any size. Where it can't, the
    // area says so instead of the drawing.
    bool drawable() const;
    static inline const QString kUndrawableMessage =
        QStringLiteral("This canvas's size can't be drawn. Choose another from the Canvas size menu.");
    // The current canvas is still being read from its file; the area says
    // so instead of the drawing.
    bool loading() const;
    static inline const QString kLoadingMessage = QStringLiteral("Loading…");

    void setSelected(std::optional<QUuid> id);
    void setProblem(std::optional<QString> problem);

    // --- shared operations -----------------------------------------------------
    // The first item of the current canvas with the selected id.
    std::optional<CanvasItem> selectedItem() const;
    // Applies `change` to the selected item of the current canvas (the
    // canvas is still written when `save` is set and no item has that id).
    void updateSelected(bool save, const std::function<void(CanvasItem&)>& change);
    // Starts in-place editing of a text item: the field takes the focus on
    // the next turn and selects its whole text on the turn after.
    void beginEditing(std::optional<QUuid> id);

    // --- documents -------------------------------------------------------------
    void newCanvas();
    void switchCanvas(const QUuid& id);
    void rename(const QString& text);
    Trash::Result deleteCanvas();
    // The picture flows; without a panel controller they do nothing.
    void openImage(PanelController* panel);
    // The picture is read and re-encoded on a thread of its own (a large
    // photo takes seconds) and added when it is ready; files picked
    // meanwhile follow in turn. What went wrong comes back as a problem.
    void importImage(const QString& path);
    bool importing() const { return m_importThread.joinable(); }
    // Waits for the imports under way and takes them up (tests).
    void finishImport();
    // Asks for the file, then draws and writes it on a thread of its own;
    // the outcome comes back as a problem, if any. One export at a time.
    void exportCanvas(PanelController* panel);
    // How far the export under way got (0 to 1); nothing while none runs.
    std::optional<double> exportProgress() const { return m_exportProgress; }
    // Waits for the export under way and takes up its outcome (tests).
    void finishExport();
    // The run is ending: the export under way stops within a band, its
    // unfinished picture removed, and this returns once its thread is gone.
    void stopExport();
    static inline const QString kExportingMessage = QStringLiteral("Exporting…");

    // --- strip and pickers ------------------------------------------------------
    void addElement(const QString& kind, const std::optional<QString>& text = std::nullopt);
    void toggleDrawing();
    void toggleStickerPicker(StickerUse use);
    void toggleBackgroundPicker();
    void openColorPicker(const CanvasItem& item);
    void openOutlinePicker();
    void closePickers();
    void closePickersLater();
    void setCanvasSize(double width, double height);
    // Picks in the open picker; each closes the pickers on the next turn.
    void pickColor(std::optional<int> index);
    void pickOutline(std::optional<int> index);
    void pickBackground(std::optional<int> index);
    void pickSticker(const QString& emoji);

    // --- zoom ------------------------------------------------------------------
    void zoomIn();
    void zoomOut();
    void zoomToFit();
    // A pinch (or the desktop's Ctrl+wheel) of magnification m: zoom × (1 + m).
    void pinch(double magnification);
    void showZoomPill();

    // --- direct manipulation ----------------------------------------------------
    // One change of the drag on the drawing: positions in the drawing's own
    // screen coordinates. The first change of a press begins the drag.
    void dragChanged(QPointF start, QPointF current, double scale, bool shift);
    void beginDrag(QPointF at, double tolerance);
    // The release: finishes a stroke and writes the current canvas once.
    void dragEnded();
    void handleDoubleClick(QPointF at, double scale);

    // --- in-place text editing --------------------------------------------------
    // The text typed into the field; written into the item being edited.
    void editText(const QString& text);
    // Whether the item being edited may take `text` with the canvas still
    // saved; if not, the problem says why (a paste is refused up front).
    bool roomForText(const QString& text);
    void submitEditing();
    void endEditing();
    void setTextFocused(bool focused);

    // --- element bar -------------------------------------------------------------
    CanvasLayout::BarLimits barLimits() const;
    // The bar's offset as shown: the settled offset plus the drag in
    // progress, kept inside the limits.
    QSizeF shownBarOffset() const;
    void setBarSize(QSizeF size);
    // A drag on the bar's handle: its translation so far, then at the release.
    void setBarDrag(QSizeF translation);
    void endBarDrag(QSizeF translation);
    // The five actions; each writes the current canvas once.
    void duplicateSelected();
    void deleteSelected();
    void rotateSelected();
    // One layer towards the top (+1) or the bottom (−1).
    void moveSelected(int by);

Q_SIGNALS:
    void selectionChanged();
    void drawingChanged();
    void colorChanged();
    void problemChanged();
    // An import has been taken up (or refused).
    void importFinished();
    void zoomChanged();
    void pillChanged();
    void pickersChanged();
    void barChanged();
    void editingChanged();
    void areaSizeChanged();
    // The in-place field is to select its whole text (the second deferred step).
    void selectAllRequested();
    void exportChanged();

private:
    void later(std::function<void()> step, int delayMs = 0);
    void setZoom(double zoom);
    void setDrawing(bool drawing);
    void setPickers(bool color, bool background, bool outline, std::optional<StickerUse> sticker);
    void setEditing(std::optional<QUuid> id, bool focused);

    CanvasStore& m_store;
    Scheduler m_schedule;
    QSizeF m_areaSize;

    std::optional<QUuid> m_selected;
    bool m_drawing = false;
    qint64 m_color = kStartColor;
    std::optional<DragState> m_drag;
    std::optional<QString> m_problem;
    double m_zoom = 1;
    bool m_pillVisible = false;
    int m_pillTurn = 0;
    bool m_pickingColor = false;
    bool m_pickingBackground = false;
    bool m_pickingOutline = false;
    std::optional<StickerUse> m_pickingSticker;
    QSizeF m_barOffset {0, 0};
    QSizeF m_barDrag {0, 0};
    QSizeF m_barSize {0, 0};
    std::optional<QUuid> m_editingText;
    bool m_textFocused = false;
    // Counts beginEditing calls, so a focus-loss check ends only its own editing.
    int m_editingSession = 0;

    void exportFinished(CanvasExport::Outcome outcome);
    std::optional<double> m_exportProgress;
    std::thread m_exportThread;
    std::atomic<bool> m_stopExport = false;

    void startImport();
    void importRead(const QString& path, const CanvasPictures::ImportResult& result,
                    const std::optional<QString>& stored);
    QStringList m_importQueue;
    std::thread m_importThread;
};
