/*
 * Builds a tool strip whose buttons and size menu pass each click straight to the canvas model,
 * and mirrors the model's state back onto the buttons. A click changes no button here: the model's
 * signals lead to refresh(), which reads the state anew and sets the marks and the zoom limits.
 * Buttons are found again by their label, so the constructor adds them before the first refresh().
 * Separately, store changes and the strip being shown lead to a check that scrolls the size menu
 * into view when the canvas can't be drawn.
 */
#include "canvas/view/CanvasStrip.h"

#include "canvas/CanvasDoc.h"
#include "canvas/CanvasStore.h"
#include "canvas/view/CanvasStripChoices.h"
#include "canvas/view/CanvasViewModel.h"
#include "canvas/view/CanvasZoom.h"
#include "panel/KitSupport.h"
#include "panel/ToolButton.h"
#include "panel/ToolMenuStyle.h"

#include <QMenu>
#include <QTimer>

#include <algorithm>

// The model is kept by reference and used by later clicks and refreshes, so it must outlive the
// strip.
CanvasStrip::CanvasStrip(CanvasViewModel& model, std::function<void()> openImage, QWidget* parent)
    : ToolStrip(false, QStringLiteral("tools"), parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("canvas.strip"));
    // The inner lambda holds its own copy of the kind, since the parameter is gone by the time of
    // a click.
    auto add = [this](const QLatin1String& kind) { return [this, kind] { m_model.addElement(kind); }; };
    addButton(QStringLiteral("photo"), QStringLiteral("Image"), std::move(openImage));
    addButton(QStringLiteral("square"), QStringLiteral("Rectangle"), add(CanvasKind::rect));
    addButton(QStringLiteral("circle"), QStringLiteral("Ellipse"), add(CanvasKind::ellipse));
    addButton(QStringLiteral("triangle"), QStringLiteral("Triangle"), add(CanvasKind::triangle));
    addButton(QStringLiteral("minus"), QStringLiteral("Line"), add(CanvasKind::line));
    addButton(QStringLiteral("arrow.right"), QStringLiteral("Arrow"), add(CanvasKind::arrow));
    addButton(QStringLiteral("paintbrush.pointed"), QStringLiteral("Draw"), [this] { m_model.toggleDrawing(); });
    addButton(QStringLiteral("textformat"), QStringLiteral("Text"), add(CanvasKind::text));
    addButton(QStringLiteral("face.smiling"), QStringLiteral("Sticker"),
              [this] { m_model.toggleStickerPicker(CanvasViewModel::StickerUse::add); });
    addItem(new ToolDivider);

    m_sizeMenu = new ToolMenu(QStringLiteral("aspectratio"), {}, QStringLiteral("Canvas size"));
    m_sizeMenu->setObjectName(QStringLiteral("canvas.sizeMenu"));
    for (const CanvasStripChoices::SizePreset& preset : CanvasStripChoices::sizePresets()) {
        const double w = preset.width;
        const double h = preset.height;
        m_sizeMenu->menu()->addAction(Kit::escapeMnemonic(preset.name), this, [this, w, h] { m_model.setCanvasSize(w, h); });
    }
    addItem(m_sizeMenu, QStringLiteral("Canvas size"));
    addButton(QStringLiteral("rectangle.fill"), QStringLiteral("Background"), [this] { m_model.toggleBackgroundPicker(); });
    addItem(new ToolDivider);
    addButton(QStringLiteral("minus.magnifyingglass"), QStringLiteral("Zoom out"), [this] { m_model.zoomOut(); });
    addButton(QStringLiteral("plus.magnifyingglass"), QStringLiteral("Zoom in"), [this] { m_model.zoomIn(); });

    // One loop can connect these signals only while they share a signature: the braced list needs
    // a single pointer type.
    for (auto signal : {&CanvasViewModel::drawingChanged, &CanvasViewModel::pickersChanged, &CanvasViewModel::zoomChanged})
        connect(&model, signal, this, &CanvasStrip::refresh);
    // The signals report changes only, so the starting state is read here.
    refresh();
    // The message for a canvas whose size can't be drawn sends the user to
    // the size menu: on a narrow panel the strip scrolls to it.
    connect(&model.store(), &CanvasStore::docsChanged, this, &CanvasStrip::showSizeMenuWhenNeeded);
    connect(&model.store(), &CanvasStore::currentIDChanged, this, &CanvasStrip::showSizeMenuWhenNeeded);
}

void CanvasStrip::showSizeMenuWhenNeeded()
{
    if (m_model.drawable() || !isVisible())
        return;
    // After the layout this turn has caused; clear of the end arrows too,
    // which cover an item at the edge while the pointer is over the strip.
    QTimer::singleShot(0, this, [this] {
        // With an arrow 20 wide, a strip 200 wide at offset 0 and the menu at x 300, 40 wide, the
        // span to show is 280 to 360. It ends past 200, so the target becomes 160.
        const double arrow = moreArrow()->width();
        const double left = m_sizeMenu->x() - arrow;
        const double right = m_sizeMenu->x() + m_sizeMenu->width() + arrow;
        double to = offset();
        if (left < to)
            to = left;
        else if (right > to + width())
            to = right - width();
        // scrollBy takes a distance, so the current offset is subtracted after clamping. A menu
        // already in view gives 0 unless the clamp moves the target.
        scrollBy(std::clamp(to, 0.0, farthest()) - offset(), true);
    });
}

void CanvasStrip::showEvent(QShowEvent* event)
{
    ToolStrip::showEvent(event);
    // The check gives up while the strip is hidden, so a canvas that became undrawable in that
    // time is caught here.
    showSizeMenuWhenNeeded();
}

// The label doubles as the key refresh() looks up, so it must be unique and match there. The
// action must not be empty: calling an empty std::function throws.
ToolButton* CanvasStrip::addButton(const QString& symbol, const QString& label, std::function<void()> action)
{
    auto* button = new ToolButton(symbol, {}, label, false);
    connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    m_buttons.insert(label, button);
    addItem(button, label);
    return button;
}

void CanvasStrip::refresh()
{
    // A label missing from the map would give a null pointer here, so renaming a button means
    // changing both places.
    m_buttons.value(QStringLiteral("Draw"))->setOn(m_model.drawing());
    m_buttons.value(QStringLiteral("Sticker"))->setOn(m_model.pickingSticker() == CanvasViewModel::StickerUse::add);
    m_buttons.value(QStringLiteral("Background"))->setOn(m_model.pickingBackground());
    // The comparisons are strict: exactly at a limit, that direction's button is disabled and
    // faded.
    const bool canOut = m_model.zoom() > CanvasZoom::kMinZoom;
    const bool canIn = m_model.zoom() < CanvasZoom::kMaxZoom;
    ToolButton* out = m_buttons.value(QStringLiteral("Zoom out"));
    ToolButton* in = m_buttons.value(QStringLiteral("Zoom in"));
    out->setEnabled(canOut);
    out->setOpacity(canOut ? 1 : 0.35);
    in->setEnabled(canIn);
    in->setOpacity(canIn ? 1 : 0.35);
}
