/*
 * Shows one picker at a time and rebuilds it from scratch whenever the view model or the store
 * reports a change. A pick only calls the view model; what is shown comes back through the signals
 * that lead to rebuild, so this widget keeps no choice of its own. m_content doubles as the record
 * of whether a picker was open before, which decides who gets the keyboard. The card is a bare
 * child widget: its look is painted here, beneath it.
 */
#include "canvas/view/CanvasPickers.h"

#include "canvas/CanvasStore.h"
#include "canvas/CanvasStyle.h"
#include "canvas/view/CanvasStripChoices.h"
#include "canvas/view/CanvasViewModel.h"
#include "panel/Frost.h"
#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "panel/SwatchPicker.h"

#include <QApplication>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

constexpr int kCardTop = 4;
constexpr int kSticker = 28;
constexpr int kStickerGap = 4;
constexpr int kStickerColumns = 4;
constexpr int kStickerInset = 8;

QList<NamedColor> paletteColors()
{
    QList<NamedColor> colors;
    for (const CanvasPaletteEntry& entry : canvasPalette())
        colors.append({entry.name, entry.color});
    return colors;
}

// An index outside the palette gives no swatch at all, where the inspector's colour name is
// clamped instead. The range is checked before narrowing to int.
std::optional<int> swatchIndex(std::optional<qint64> index)
{
    if (!index || *index < 0 || *index >= kCanvasPaletteSize)
        return std::nullopt;
    return int(*index);
}

// One sticker: the emoji at 19 points in a 28-point square, all of it
// clickable, read out as the emoji itself.
class StickerButton : public QAbstractButton
{
public:
    StickerButton(const QString& emoji, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(emoji);
        setAccessibleName(emoji);
        Kit::takeTabFocus(this);
        setFixedSize(kSticker, kSticker);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        if (isDown())
            p.setOpacity(0.6);
        p.setFont(canvasStickerFont(19, logicalDpiY()));
        p.setPen(PanelPalette::primary(palette()));
        p.drawText(rect(), Qt::AlignCenter, text());
        if (Kit::showsFocusMark(this))
            Kit::paintFocusMark(p, QRectF(rect()), 6, palette());
    }
};

} // namespace

CanvasPickers::CanvasPickers(CanvasViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("canvas.pickers"));
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("canvas.pickerCard"));
    new QVBoxLayout(m_card);
    m_card->layout()->setContentsMargins(0, 0, 0, 0);
    connect(&model, &CanvasViewModel::pickersChanged, this, &CanvasPickers::rebuild);
    connect(&model, &CanvasViewModel::selectionChanged, this, &CanvasPickers::rebuild);
    connect(&model, &CanvasViewModel::colorChanged, this, &CanvasPickers::rebuild);
    // The background swatch is read from the current canvas, so a document change can alter the
    // picker too.
    connect(&model.store(), &CanvasStore::docsChanged, this, &CanvasPickers::rebuild);
    // Escape closes the open picker wherever the keyboard is in the panel;
    // the shortcut is live only while the pickers show.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, &model, &CanvasViewModel::closePickers);
    rebuild();
}

void CanvasPickers::rebuild()
{
    const bool open = m_model.anyPickerOpen();
    const bool wasOpen = m_content != nullptr;
    // A picker opened from the keyboard takes the keyboard, and gives it
    // back to the control that opened it when it closes; a mouse user's
    // focus stays where it was.
    QWidget* const focused = QApplication::focusWidget();
    // Read before anything is hidden, because hiding the focused widget makes Qt move the focus
    // and the answer would be lost.
    const bool keyboardInside = focused && m_card->isAncestorOf(focused) && Kit::showsFocusMark(focused);
    // Recorded only on the step from closed to open. A refresh, or a switch from one picker to
    // another, keeps the first opener.
    if (open && !wasOpen)
        m_opener = focused && Kit::showsFocusMark(focused) ? focused : nullptr;
    // The first case covers a rebuild while the keyboard is on a swatch or sticker: that button is
    // about to go, so its replacement must take over.
    const bool takeKeyboard = keyboardInside || (open && !wasOpen && m_opener);
    setVisible(open);
    if (m_content) {
        m_content->hide();
        // Deletion waits for the event loop, since a click on one of these very buttons may have
        // led here. Hiding it first keeps the old content out of sight and out of the layout until
        // then.
        m_content->deleteLater();
        m_content = nullptr;
    }
    // These point at or into the content just discarded and must not outlive it.
    m_swatches = nullptr;
    m_stickers.clear();
    if (!open) {
        // If the user has meanwhile moved the focus out of the card, it is left where it is. The
        // opener may also be gone by now, in which case the QPointer is null.
        if (keyboardInside && m_opener)
            m_opener->setFocus(Qt::TabFocusReason);
        m_opener = nullptr;
        return;
    }

    if (m_model.pickingSticker()) {
        m_content = new QWidget(m_card);
        auto* grid = new QGridLayout(m_content);
        grid->setContentsMargins(kStickerInset, kStickerInset, kStickerInset, kStickerInset);
        grid->setHorizontalSpacing(kStickerGap);
        grid->setVerticalSpacing(kStickerGap);
        const QStringList& stickers = CanvasStripChoices::stickers();
        for (int i = 0; i < stickers.size(); ++i) {
            auto* button = new StickerButton(stickers[i], m_content);
            connect(button, &QAbstractButton::clicked, this, [this, emoji = stickers[i]] { m_model.pickSticker(emoji); });
            // Filled row by row: with four columns, sticker 5 lands in row 1, column 1, counting
            // from 0.
            grid->addWidget(button, i / kStickerColumns, i % kStickerColumns);
            m_stickers.append(button);
        }
    } else if (m_model.pickingColor()) {
        m_swatches = new SwatchPicker(paletteColors(), swatchIndex(m_model.color()), std::nullopt,
                                      [this](std::optional<int> i) { m_model.pickColor(i); }, m_card);
        m_content = m_swatches;
    } else if (m_model.pickingOutline()) {
        // Without a selected item the picker still opens, with no swatch index and the "No
        // Outline" wording.
        const std::optional<CanvasItem> item = m_model.selectedItem();
        const QString none = item && item->kind == CanvasKind::image ? QStringLiteral("No Border")
                                                                      : QStringLiteral("No Outline");
        m_swatches = new SwatchPicker(paletteColors(), swatchIndex(item ? item->outline : std::nullopt), none,
                                      [this](std::optional<int> i) { m_model.pickOutline(i); }, m_card);
        m_content = m_swatches;
    } else {
        // Reached by elimination: a picker is open and it is none of the three above, so it is the
        // background.
        m_swatches = new SwatchPicker(paletteColors(), swatchIndex(m_model.current().background),
                                      QStringLiteral("Transparent"),
                                      [this](std::optional<int> i) { m_model.pickBackground(i); }, m_card);
        m_content = m_swatches;
    }
    m_card->layout()->addWidget(m_content);
    // Shown now, not on the layout's next turn, so it can take the keyboard.
    m_content->show();
    placeCard();
    raise();
    if (takeKeyboard)
        focusChoice();
}

// Sticker buttons are not checkable, so the sticker grid starts at its first button; only swatches
// can have a current choice.
void CanvasPickers::focusChoice()
{
    // The current choice when there is one, else the first button.
    QList<QAbstractButton*> buttons = m_swatches ? m_swatches->swatches() : m_stickers;
    if (buttons.isEmpty())
        return;
    QAbstractButton* target = buttons.first();
    for (QAbstractButton* button : buttons) {
        if (button->isChecked()) {
            target = button;
            break;
        }
    }
    target->setFocus(Qt::TabFocusReason);
}

void CanvasPickers::placeCard()
{
    if (!m_content)
        return;
    // The sticker grid is 4 × 28 + 3 × 4 + 2 × 8 = 140 wide, so in a 400-wide page its card starts
    // at x = 130.
    const QSize size = m_content->sizeHint();
    m_card->setGeometry((width() - size.width()) / 2, kCardTop, size.width(), size.height());
    // The card's background and shadow are painted by this widget, so moving the card alone would
    // leave them behind.
    update();
}

void CanvasPickers::resizeEvent(QResizeEvent*)
{
    placeCard();
}

void CanvasPickers::paintCard(QPainter& p, const QRectF& card, const QPalette& palette)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow: black at 0.15, blurred over 4 points, 1 point down.
    p.setBrush(Qt::NoBrush);
    // Four one-pixel rings, each a pixel further out, with weights 4, 3, 2 and 1 out of 10. Their
    // opacities of 0.06, 0.045, 0.03 and 0.015 add up to 0.15.
    for (int i = 1; i <= 4; ++i) {
        p.setPen(QPen(QColor::fromRgbF(0, 0, 0, float(0.15 * (5 - i) / 10)), 1));
        p.drawRoundedRect(card.adjusted(-i + 0.5, -i + 1.5, i - 0.5, i + 0.5), kCardRadius + i, kCardRadius + i);
    }
    QPainterPath shape;
    shape.addRoundedRect(card, kCardRadius, kCardRadius);
    // The desktop gives no blur behind the card: the kit's opaque glass
    // stands in for it, under the window colour at 0.55.
    QColor fill = palette.color(QPalette::Window);
    fill.setAlphaF(0.55f);
    // The order matters: the opaque glass would cover the tint if it came second, and the hairline
    // goes on last so neither fill hides it.
    p.fillPath(shape, Frost::glass(palette));
    p.fillPath(shape, fill);
    p.setPen(QPen(PanelPalette::withOpacity(PanelPalette::primary(palette), 0.15), 1));
    p.drawPath(shape);
    p.restore();
}

void CanvasPickers::paintEvent(QPaintEvent*)
{
    if (!m_content)
        return;
    QPainter p(this);
    const QRectF card = QRectF(m_card->geometry());
    // Half a pixel in on each side, so the one-pixel hairline falls wholly within the card's
    // bounds.
    paintCard(p, card.adjusted(0.5, 0.5, -0.5, -0.5), palette());
}

// Presses in the card's gaps, such as between two stickers, bubble up to here as well, hence the
// geometry test. The event stays accepted, so the page underneath does not get the press.
void CanvasPickers::mousePressEvent(QMouseEvent* event)
{
    // The scrim: a click anywhere off the card closes the picker.
    if (!m_card->geometry().contains(event->position().toPoint()))
        m_model.closePickers();
}
