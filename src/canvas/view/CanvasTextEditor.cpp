/*
 * Edits one text item in place on the drawing, at the item's own turn and zoom. Keys, input
 * methods, the mouse and screen readers change a shared text buffer and then go through apply(),
 * which writes changed text to the view model, moves the widget and repaints. Signals from the
 * model and store arrive at refresh(), which takes over the edited item or hides the widget. Lines
 * are laid out on demand in canvas points, and toWidget() carries them to the screen for painting
 * and hit tests. Buffer positions and laid-out positions differ while an input method is
 * composing.
 */
#include "canvas/view/CanvasTextEditor.h"

#include "canvas/CanvasStore.h"
#include "canvas/CanvasStyle.h"
#include "canvas/CanvasTextLayout.h"
#include "canvas/view/CanvasViewModel.h"
#include "panel/PanelPalette.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Room around the turned frame for the caret and the selection's edges.
constexpr double kMargin = 4;

// The keys that move the caret (and with Shift select), as the desktop
// binds them.
struct CaretKey {
    QKeySequence::StandardKey key;
    enum By { character, word, toEnd } by;
    // For characters and words this is the side the key names, which handleKey still weighs
    // against the text's direction. For toEnd, true is the end and false the start.
    bool next;
    bool select;
};

const CaretKey* caretKey(QKeyEvent* event)
{
    using K = QKeySequence;
    // Static because the caller gets a pointer into the table. Line and block keys share toEnd, so
    // a desktop that binds either kind gets the same move.
    static constexpr CaretKey kKeys[] = {
        {K::MoveToNextChar, CaretKey::character, true, false},
        {K::MoveToPreviousChar, CaretKey::character, false, false},
        {K::SelectNextChar, CaretKey::character, true, true},
        {K::SelectPreviousChar, CaretKey::character, false, true},
        {K::MoveToNextWord, CaretKey::word, true, false},
        {K::MoveToPreviousWord, CaretKey::word, false, false},
        {K::SelectNextWord, CaretKey::word, true, true},
        {K::SelectPreviousWord, CaretKey::word, false, true},
        {K::MoveToStartOfLine, CaretKey::toEnd, false, false},
        {K::MoveToStartOfBlock, CaretKey::toEnd, false, false},
        {K::MoveToEndOfLine, CaretKey::toEnd, true, false},
        {K::MoveToEndOfBlock, CaretKey::toEnd, true, false},
        {K::SelectStartOfLine, CaretKey::toEnd, false, true},
        {K::SelectStartOfBlock, CaretKey::toEnd, false, true},
        {K::SelectEndOfLine, CaretKey::toEnd, true, true},
        {K::SelectEndOfBlock, CaretKey::toEnd, true, true},
    };
    for (const CaretKey& k : kKeys) {
        if (event->matches(k.key))
            return &k;
    }
    return nullptr;
}

// The keys a line edit keeps from the window's shortcuts while it has the
// keyboard; the editor keeps the same.
bool isEditingKey(QKeyEvent* event)
{
    if (caretKey(event))
        return true;
    for (QKeySequence::StandardKey key :
         {QKeySequence::Copy, QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
          QKeySequence::SelectAll, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord}) {
        if (event->matches(key))
            return true;
    }
    // Keypad keys count as their plain twins. Any other modifier except Shift leaves the key to
    // the window's shortcuts, unless a standard key matched above.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier && mods != Qt::ShiftModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Backspace:
    case Qt::Key_Left:
    case Qt::Key_Right: return true;
    // Qt numbers its non-character keys from Key_Escape upwards, so this keeps letters, digits and
    // signs, and leaves Escape, Tab and the function keys to the window.
    default: return event->key() < Qt::Key_Escape;
    }
}

// Whether a key's text is typed into the text, as a line edit decides it:
// printable characters (a surrogate pair too), formatting marks such as a
// joiner, private-use characters; nothing with Ctrl alone held.
bool isTypedText(QKeyEvent* event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    // Tested before the modifiers, so a joiner entered with Ctrl and Shift held is still typed.
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Only these exact combinations are turned away. Ctrl with Alt passes, which matters where
    // AltGr is reported as that pair and produces ordinary characters.
    if (mods == Qt::ControlModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    // Half of a surrogate pair is not printable by itself, so an emoji outside the basic plane is
    // recognised by looking at both halves.
    return c.isPrint() || c.category() == QChar::Other_PrivateUse
           || (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

} // namespace

// What a screen reader is told of the text being edited: the text itself,
// the caret and the selection, read from the buffer in the ranges asked for
// (a long text is never handed over whole unless it is asked for whole).
class CanvasTextEditorAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit CanvasTextEditorAccessible(CanvasTextEditor* editor)
        : QAccessibleWidget(editor, QAccessible::EditableText)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt reaches the text methods through this cast; without it a screen reader would find
        // only the plain widget interface.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return buffer().text();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // There is at most one selection, so any index but 0 reports the empty range 0 to 0.
        // Offsets count UTF-16 units of the buffer and leave out an unfinished composition.
        if (selectionIndex == 0 && buffer().hasSelection()) {
            *startOffset = int(buffer().selectionStart());
            *endOffset = int(buffer().selectionEnd());
        }
    }
    int selectionCount() const override { return buffer().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override
    {
        editor()->m_buffer.setCaret(buffer().caret());
        editor()->apply(false);
    }
    void setSelection(int, int startOffset, int endOffset) override
    {
        // Offsets come from another program and may lie outside the text, so they are clamped
        // first. Passing false to apply repaints and informs the input method without writing the
        // item's text.
        editor()->m_buffer.setSelection(clamped(startOffset), clamped(endOffset));
        editor()->apply(false);
    }
    int cursorPosition() const override { return int(buffer().caret()); }
    void setCursorPosition(int position) override
    {
        editor()->m_buffer.setCaret(clamped(position));
        editor()->apply(false);
    }
    QString text(int startOffset, int endOffset) const override
    {
        // In a text of 5 units, a request for 3 to 99 becomes 3 to 5 and gives the last two; a
        // reversed or empty range gives an empty string.
        const qsizetype from = clamped(startOffset), to = clamped(endOffset);
        return to > from ? buffer().text().mid(from, to - from) : QString();
    }
    int characterCount() const override { return int(buffer().text().size()); }
    QRect characterRect(int offset) const override
    {
        // The box is the caret's at this offset, not the width of the character. An offset whose
        // line is not laid out gives an empty rectangle, and on a turned item the result is the
        // upright box around the turned caret.
        const std::optional<QRectF> box = editor()->caretBox(editor()->toLaid(clamped(offset)));
        if (!box)
            return {};
        const QRect local = editor()->toWidget().mapRect(*box).toAlignedRect();
        return QRect(editor()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        // A point beside both the frame and the text has no offset, reported as -1.
        const std::optional<qsizetype> at = editor()->cursorAt(editor()->mapFromGlobal(point));
        return at ? int(*at) : -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    CanvasTextEditor* editor() const { return static_cast<CanvasTextEditor*>(widget()); }
    const CanvasTextBuffer& buffer() const { return editor()->m_buffer; }
    qsizetype clamped(int offset) const { return std::clamp<qsizetype>(offset, 0, buffer().text().size()); }
};

namespace {

QAccessibleInterface* textEditorFactory(const QString&, QObject* object)
{
    // Qt offers objects of other classes to this factory as well; returning null leaves them to
    // the other factories.
    if (auto* editor = qobject_cast<CanvasTextEditor*>(object))
        return new CanvasTextEditorAccessible(editor);
    return nullptr;
}

} // namespace

CanvasTextEditor::CanvasTextEditor(CanvasViewModel& model, QWidget* surface)
    : QWidget(surface)
    , m_model(model)
{
    setObjectName(QStringLiteral("canvas.textEditor"));
    setAccessibleName(QStringLiteral("The selected text"));
    // The static initialiser runs at the first construction only, so later editors do not install
    // the factory again.
    static const bool accessible = [] {
        QAccessible::installFactory(&textEditorFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    // The I-beam shows over the text only; beside it, the drawing's pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Stays hidden until refresh finds an item being edited.
    hide();

    connect(&model, &CanvasViewModel::editingChanged, this, &CanvasTextEditor::refresh);
    connect(&model, &CanvasViewModel::zoomChanged, this, &CanvasTextEditor::refresh);
    connect(&model, &CanvasViewModel::areaSizeChanged, this, &CanvasTextEditor::refresh);
    connect(&model, &CanvasViewModel::selectAllRequested, this, &CanvasTextEditor::selectAll);
    connect(&model.store(), &CanvasStore::docsChanged, this, &CanvasTextEditor::refresh);
    connect(&model.store(), &CanvasStore::currentIDChanged, this, &CanvasTextEditor::refresh);
}

CanvasTextEditor::~CanvasTextEditor() = default;

void CanvasTextEditor::setOrigin(QPointF origin)
{
    // The surface calls this on every relayout, so an unchanged origin returns before the work of
    // a refresh.
    if (origin == m_origin)
        return;
    m_origin = origin;
    refresh();
}

void CanvasTextEditor::selectAll()
{
    m_buffer.selectAll();
    apply(false);
}

std::optional<CanvasItem> CanvasTextEditor::editedItem() const
{
    // The id is looked up in the current canvas only. If the user has moved to another canvas, or
    // the item is gone, nothing matches and refresh hides the editor.
    const std::optional<QUuid>& id = m_model.editingText();
    if (!id)
        return std::nullopt;
    for (const CanvasItem& item : m_model.current().items) {
        if (item.id == *id)
            return item;
    }
    return std::nullopt;
}

void CanvasTextEditor::refresh()
{
    const std::optional<CanvasItem> item = editedItem();
    const double scale = m_model.scale();
    // Written as a negated comparison so that NaN fails too. Later code divides by the scale, so
    // zero or infinity must not get past here.
    if (!item || !(scale > 0) || !std::isfinite(scale)) {
        // Giving up the keyboard runs focusOutEvent, which tells the model that the text no longer
        // has it.
        if (hasFocus())
            clearFocus();
        m_preedit.clear();
        hide();
        return;
    }
    // A frame with a negative width or height is turned the right way round, as the font size and
    // the widget's geometry are taken from it.
    const QRectF f = frameOf(*item).normalized();
    // Laid out in canvas points, as the renderer lays the item out, and
    // shown at the zoom: the lines break where the drawing's do.
    const QFont laidFont = canvasFont(*item, std::max(0.01, f.height() * 0.78), logicalDpiY());
    // Whatever the item shows, as its text or as the way it lays it out,
    // is laid out again; a write of the text typed here changes nothing.
    CanvasItem unchanged = *item;
    // Taking over the old text hides a text difference from the comparison, leaving the frame,
    // colour, alignment and the like. The text itself is checked against the buffer further down.
    unchanged.text = m_item.text;
    if (!(unchanged == m_item) || laidFont != m_laidFont)
        m_layout.reset();
    m_item = *item;
    m_scale = scale;
    // The frame in the surface's coordinates. With origin (20, 30) and scale 0.5, an item at (100,
    // 50) of 200 × 40 lands at (70, 55) and measures 100 × 20.
    m_frame = QRectF(m_origin + f.topLeft() * scale, f.size() * scale);
    m_laidFont = laidFont;
    // The font at its size on screen, given to the input method; the lines use m_laidFont. A frame
    // 100 high has a laid size of 78, and 39 here at scale 0.5.
    m_font = canvasFont(*item, std::max(1.0, f.height() * 0.78 * scale), logicalDpiY());
    m_rotation = rotationOf(*item);
    const QString text = item->text.value_or(QString());
    // After typing, the item's text comes back equal to the buffer's, and the buffer must then be
    // left alone so that the caret and selection stay put. Only a text changed from elsewhere is
    // loaded.
    if (m_buffer.text() != text) {
        m_buffer.setText(text);
        m_layout.reset();
    }
    // Needs the frame, scale, rotation and font set above, since it lays the text out and maps it
    // to the surface.
    place();
    show();
    raise();
    // The model may ask for the keyboard before the widget is shown, so the request is met here.
    if (m_model.textFocused() && !hasFocus())
        setFocus(Qt::OtherFocusReason);
    update();
}

void CanvasTextEditor::place()
{
    // Over the frame and the lines that show beyond it (a text longer than
    // its frame runs on above and below it, as the renderer draws it), as
    // far as the drawing goes.
    const QRectF shown = textRect() | itemRect();
    // toWidget() is relative to the widget's present position, and adding pos() back cancels that.
    // The result is in the surface's coordinates wherever the widget stood before.
    QRectF turned = (toWidget() * QTransform::fromTranslate(pos().x(), pos().y())).mapRect(shown);
    turned.adjust(-kMargin, -kMargin, kMargin, kMargin);
    QRect bounds = turned.toAlignedRect();
    if (parentWidget())
        bounds &= parentWidget()->rect();
    // Text wholly outside the surface would leave an empty rectangle; one pixel at the frame's
    // centre keeps the geometry valid.
    if (bounds.isEmpty())
        bounds = QRect(m_frame.center().toPoint(), QSize(1, 1));
    setGeometry(bounds);
}

qsizetype CanvasTextEditor::laidEnd() const
{
    // Layout goes only as far as the canvas can show, so this end can come before the end of the
    // text. caretBox compares against it before looking for a line.
    const QTextLayout& laid = layout();
    if (laid.lineCount() == 0)
        return 0;
    const QTextLine last = laid.lineAt(laid.lineCount() - 1);
    return last.textStart() + last.textLength();
}

QRectF CanvasTextEditor::itemRect() const
{
    // Dividing by the scale undoes the zoom in m_frame, so the item's box in canvas points has its
    // top left corner at 0, 0. This is the space the layout, the caret and the hit tests work in.
    return QRectF(QPointF(0, 0), m_frame.size() / m_scale);
}

QRectF CanvasTextEditor::textRect() const
{
    return layout().boundingRect().translated(m_layoutOrigin);
}

// --- laying out ----------------------------------------------------------------------

QString CanvasTextEditor::laidText() const
{
    // The composition is spliced in at the caret for display only and does not enter the buffer:
    // "helo" with the caret at 3 and "l" being composed is laid out as "hello".
    const QString& text = m_buffer.text();
    if (!m_preedit.isEmpty())
        return QStringView(text).left(m_buffer.caret()) + m_preedit + QStringView(text).mid(m_buffer.caret());
    // An empty item lays out the placeholder, which also gives the caret a line to stand on.
    return text.isEmpty() ? kPlaceholder : text;
}

qsizetype CanvasTextEditor::toLaid(qsizetype at) const
{
    // Turns a buffer position into one in the laid-out text. With the caret at 3 and two units
    // being composed, 3 stays 3, before the composition, while 4 becomes 6.
    return at > m_buffer.caret() ? at + m_preedit.size() : at;
}

qsizetype CanvasTextEditor::fromLaid(qsizetype at) const
{
    // The way back from toLaid. Positions inside the composition have no place in the buffer and
    // fall to the caret: with the caret at 3 and two units composed, 4 and 5 give 3, and 6 gives
    // 4.
    if (at <= m_buffer.caret())
        return at;
    return std::max(m_buffer.caret(), at - m_preedit.size());
}

const QTextLayout& CanvasTextEditor::layout() const
{
    // Kept until someone resets m_layout. Any change to the text, the composition, the font or the
    // item's look must do so, or painting and hit tests go on using the old lines.
    if (m_layout)
        return *m_layout;
    // As the renderer lays the item out, and as far as it can be seen.
    CanvasTextLayout::Laid& laid = m_laid;
    // A key changes the lines little: the next layout takes as much at once.
    const qsizetype before = laid.chars;
    laid = {};
    const QSizeF size = itemRect().size();
    m_layout = CanvasTextLayout::layOut(laidText(), m_laidFont, const_cast<CanvasTextEditor*>(this), size.width(),
                                        CanvasTextLayout::reach(m_model.current(), m_item), laid, before);
    const CanvasAlign align = alignOf(m_item);
    double left = 0;
    if (align == CanvasAlign::center)
        left = size.width() / 2 - laid.width / 2;
    else if (align == CanvasAlign::right)
        left = size.width() - laid.width;
    CanvasTextLayout::alignLines(*m_layout, laid, size.width(),
                                 align == CanvasAlign::center  ? Qt::AlignHCenter
                                 : align == CanvasAlign::right ? Qt::AlignRight
                                                               : Qt::AlignLeft);
    // Centred on the frame's height, and negative when the text is taller: 60 of text in a frame
    // of 40 starts at -10 and runs out equally above and below.
    m_layoutOrigin = QPointF(left, size.height() / 2 - laid.height / 2);
    return *m_layout;
}

QTransform CanvasTextEditor::toWidget() const
{
    // Qt applies the last call first: scale to screen size, move the frame's centre to the origin,
    // turn, then move to the centre's place in the widget. An item of 200 × 40 at scale 0.5 takes
    // its centre (100, 20) to (50, 10), then to (0, 0), so the turn leaves it in place. The result
    // holds only for the current pos(), so it must be asked for again after the widget moves.
    const QPointF c = m_frame.center() - QPointF(pos());
    return QTransform()
        .translate(c.x(), c.y())
        .rotate(m_rotation)
        .translate(-m_frame.width() / 2, -m_frame.height() / 2)
        .scale(m_scale, m_scale);
}

void CanvasTextEditor::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is drawn in canvas points; the transform adds the zoom and the turn.
    p.setTransform(toWidget());
    const QColor ink = paletteColor(m_item.color);
    const QTextLayout& laid = layout();
    // Only the lines in view are drawn: each emoji drawn is a picture
    // inflated from PNG.
    const QRectF clip = toWidget().inverted().mapRect(QRectF(event->rect()));
    const bool placeholder = m_buffer.text().isEmpty() && m_preedit.isEmpty();
    if (placeholder) {
        p.setPen(PanelPalette::withOpacity(ink, CanvasTextLayout::kPlaceholderOpacity));
        CanvasTextLayout::draw(laid, m_laid, &p, m_layoutOrigin, {}, clip);
    } else {
        QList<QTextLayout::FormatRange> formats;
        if (m_buffer.hasSelection()) {
            QTextLayout::FormatRange range;
            // Both ends go through toLaid because a composition pushes along whatever follows the
            // caret.
            range.start = int(toLaid(m_buffer.selectionStart()));
            range.length = int(toLaid(m_buffer.selectionEnd()) - range.start);
            range.format.setBackground(PanelPalette::withOpacity(PanelPalette::accent(palette()), 0.35));
            range.format.setForeground(ink);
            formats.append(range);
        }
        if (!m_preedit.isEmpty()) {
            QTextLayout::FormatRange range;
            // The composition begins exactly at the buffer's caret, so this position needs no
            // mapping.
            range.start = int(m_buffer.caret());
            range.length = int(m_preedit.size());
            range.format.setFontUnderline(true);
            formats.append(range);
        }
        p.setPen(ink);
        CanvasTextLayout::draw(laid, m_laid, &p, m_layoutOrigin, formats, clip);
    }
    // A position in the laid-out text: the start of the composition plus the caret's place within
    // it. While the placeholder shows, the caret stands before its first letter.
    const qsizetype caret = placeholder ? 0 : m_buffer.caret() + m_preeditCaret;
    // A text of line breaks alone shows nothing of itself: the placeholder
    // stands on the caret's line, where typing goes.
    if (m_preedit.isEmpty() && CanvasTextLayout::onlyLineBreaks(m_buffer.text())) {
        if (const std::optional<QRectF> box = caretBox(caret)) {
            // The hint has its own measurements, so the ones in m_laid, which belong to the edited
            // text, are not overwritten.
            CanvasTextLayout::Laid shown;
            const std::unique_ptr<QTextLayout> hint = CanvasTextLayout::layOut(
                kPlaceholder, m_laidFont, this, itemRect().width(), CanvasTextLayout::reach(m_model.current(), m_item),
                shown);
            CanvasTextLayout::alignLines(*hint, shown, itemRect().width(),
                                         alignOf(m_item) == CanvasAlign::center  ? Qt::AlignHCenter
                                         : alignOf(m_item) == CanvasAlign::right ? Qt::AlignRight
                                                                                 : Qt::AlignLeft);
            double left = 0;
            if (alignOf(m_item) == CanvasAlign::center)
                left = itemRect().width() / 2 - shown.width / 2;
            else if (alignOf(m_item) == CanvasAlign::right)
                left = itemRect().width() - shown.width;
            p.setPen(PanelPalette::withOpacity(ink, CanvasTextLayout::kPlaceholderOpacity));
            // Takes its height from the caret's line and its side from the item's alignment.
            CanvasTextLayout::draw(*hint, shown, &p, QPointF(left, box->top()), {}, clip);
        }
    }
    // A selection takes the caret's place, and without the keyboard neither this caret nor typing
    // is active.
    if (hasFocus() && !m_buffer.hasSelection()) {
        if (const std::optional<QRectF> box = caretBox(caret))
            p.fillRect(*box, PanelPalette::accent(palette()));
    }
}

std::optional<qsizetype> CanvasTextEditor::cursorAt(QPointF widgetPoint) const
{
    bool invertible = false;
    const QPointF q = toWidget().inverted(&invertible).map(widgetPoint);
    // The margin is 4 screen points at any zoom, so at scale 0.5 it is 8 canvas points.
    const double margin = kMargin / m_scale;
    const QRectF frame = itemRect().adjusted(-margin, -margin, margin, margin);
    // Text that runs beyond its frame still counts as a hit. Everywhere else there is no position,
    // which lets the mouse handlers pass the event to the drawing.
    if (!invertible || !(frame.contains(q) || textRect().contains(q)))
        return std::nullopt;
    // The lines then show the placeholder or a composition, neither of which has positions in the
    // buffer.
    if (m_buffer.text().isEmpty())
        return 0;
    const QTextLayout& laid = layout();
    if (laid.lineCount() == 0)
        return 0;
    const QPointF at = q - m_layoutOrigin;
    for (int i = 0; i < laid.lineCount(); ++i) {
        const QTextLine line = laid.lineAt(i);
        // Takes the first line whose bottom lies below the point. A point above the text therefore
        // falls to the first line, and one below it to the last.
        if (at.y() < line.y() + line.height() || i == laid.lineCount() - 1)
            return fromLaid(line.xToCursor(at.x() - line.x()));
    }
    return 0;
}

std::optional<QRectF> CanvasTextEditor::caretBox(qsizetype caret) const
{
    // The caret where it can be seen (a caret past the lines laid out is
    // as far off the canvas as their text), two screen points wide.
    const QTextLayout& laid = layout();
    if (caret > laidEnd())
        return std::nullopt;
    const QTextLine line = laid.lineForTextPosition(int(caret));
    if (!line.isValid())
        return std::nullopt;
    // Dividing by the scale keeps the width steady on screen: at scale 0.5 it is 4 canvas points,
    // placed half on each side of the cursor.
    const double width = 2 / m_scale;
    const double x = line.cursorToX(int(caret)) - width / 2;
    return QRectF(m_layoutOrigin + QPointF(x, line.y()), QSizeF(width, line.height()));
}

QRectF CanvasTextEditor::caretRect() const
{
    const bool placeholder = m_buffer.text().isEmpty() && m_preedit.isEmpty();
    const qsizetype caret = placeholder ? 0 : m_buffer.caret() + m_preeditCaret;
    // A caret without a laid-out line falls back to the item's frame, so the input method's window
    // still opens near the text.
    return toWidget().mapRect(caretBox(caret).value_or(itemRect()));
}

// --- keys and input methods ------------------------------------------------------------

void CanvasTextEditor::apply(bool changed)
{
    // The stale layout goes first because place measures the text, and the buffer is already final
    // when the model hears of it, so a refresh set off by the write finds equal text. A caller may
    // also have reset the layout itself, as a composition does, and then the widget is placed anew
    // although changed is false.
    if (changed)
        m_layout.reset();
    // The lines may now reach elsewhere.
    if (!m_layout)
        place();
    if (changed) {
        // Written into the item being edited, even when the element bar has
        // meanwhile selected another one.
        m_model.editText(m_buffer.text());
    }
    update();
    // Makes the input method ask again for the caret and the text around it, which may both have
    // moved.
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    if (QAccessible::isActive() && isVisible()) {
        QAccessibleTextCursorEvent moved(this, int(m_buffer.caret()));
        QAccessible::updateAccessibility(&moved);
    }
}

bool CanvasTextEditor::event(QEvent* event)
{
    // Qt sends this event before it tries shortcuts. Accepting it makes the key arrive as an
    // ordinary key press, so that a letter or Delete edits the text instead of setting off a
    // window command.
    if (event->type() == QEvent::ShortcutOverride && isEditingKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void CanvasTextEditor::keyPressEvent(QKeyEvent* event)
{
    // An ignored key travels on to the parent widget.
    if (!handleKey(event))
        event->ignore();
}

bool CanvasTextEditor::handleKey(QKeyEvent* event)
{
    // Both Enter keys finish the edit, whatever modifiers are held, and put no line break in the
    // text. This path leaves before apply, as nothing in the buffer has changed.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_model.submitEditing();
        return true;
    }
    CanvasTextBuffer& b = m_buffer;
    // Left and Right go by the direction the text reads in.
    const bool ahead = !b.rightToLeft();
    QClipboard* clipboard = QGuiApplication::clipboard();
    bool changed = false;
    if (event->matches(QKeySequence::Undo))
        changed = b.undo();
    else if (event->matches(QKeySequence::Redo))
        changed = b.redo();
    else if (event->matches(QKeySequence::SelectAll))
        b.selectAll();
    else if (event->matches(QKeySequence::Copy)) {
        // Without a selection the key is still consumed, but the clipboard keeps what it had.
        if (b.hasSelection())
            clipboard->setText(b.selectedText());
    } else if (event->matches(QKeySequence::Cut)) {
        if (b.hasSelection()) {
            clipboard->setText(b.selectedText());
            changed = b.removeSelection();
        }
    } else if (event->matches(QKeySequence::Paste)) {
        const QString pasted = clipboard->text();
        // Room is checked for the text as it would become: pasting "X" over "bc" in "abcd" asks
        // about "aXd". If it does not fit, the buffer is untouched. An empty clipboard does
        // something only when there is a selection to replace.
        changed = (!pasted.isEmpty() || b.hasSelection())
                  && m_model.roomForText(b.text().left(b.selectionStart()) + pasted + b.text().mid(b.selectionEnd()))
                  && b.insert(pasted);
    } else if (const CaretKey* move = caretKey(event)) {
        // "Next" characters and words lie the way the text reads; the ends
        // of a line are its start and end.
        const bool forward = move->by == CaretKey::toEnd ? move->next : move->next == ahead;
        // In right-to-left text ahead is false, so the key for the next character gives forward
        // false and moves back through the text, which is still to the right on screen. Previous
        // gives true. In left-to-right text both keep their own direction.
        if (move->by == CaretKey::character)
            b.moveChar(forward, move->select);
        else if (move->by == CaretKey::word)
            b.moveWord(forward, move->select);
        else
            b.moveToEnd(forward, move->select);
    } else if (event->matches(QKeySequence::DeleteStartOfWord))
        changed = b.removeWordBack();
    else if (event->matches(QKeySequence::DeleteEndOfWord))
        changed = b.removeWordForward();
    else if (event->matches(QKeySequence::Delete))
        changed = b.removeForward();
    else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)))
        changed = b.removeBack();
    else if (isTypedText(event))
        changed = b.type(event->text());
    else
        return false;
    // Reached by every key handled above except Enter, changed or not, because a caret move must
    // be shown as well.
    apply(changed);
    return true;
}

void CanvasTextEditor::inputMethodEvent(QInputMethodEvent* event)
{
    bool changed = false;
    // The commit is handled before the new composition, since it moves the caret at which that
    // composition will be shown.
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        // The replacement's start counts from the caret: with the caret at 5, a start of -2 and a
        // length of 2 replace positions 3 to 5. A plain commit is treated as typing.
        if (event->replacementStart() != 0 || event->replacementLength() > 0)
            changed = m_buffer.replace(m_buffer.caret() + event->replacementStart(), event->replacementLength(),
                                       event->commitString());
        else
            changed = m_buffer.type(event->commitString());
    }
    const QString preedit = event->preeditString();
    // The composition is part of the laid-out text, so a different one needs new lines even when
    // the buffer is the same.
    if (preedit != m_preedit)
        m_layout.reset();
    m_preedit = preedit;
    // The caret stands at the end of the composition unless a Cursor attribute below places it
    // elsewhere.
    m_preeditCaret = int(preedit.size());
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor)
            m_preeditCaret = std::clamp(a.start, 0, int(preedit.size()));
        else if (a.type == QInputMethodEvent::Selection && preedit.isEmpty())
            m_buffer.setSelection(a.start, qsizetype(a.start) + a.length);
    }
    apply(changed);
    event->accept();
}

QVariant CanvasTextEditor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // An input method is told of a window of text around the caret: it never
    // needs the whole of a long text, and it asks after every keystroke.
    const QString& text = m_buffer.text();
    const qsizetype caret = m_buffer.caret();
    // If kSurroundingChars were 100, a caret at 250 in a text of 1000 would give the window 150 to
    // 350 and a cursor position of 100 within it.
    qsizetype from = std::max<qsizetype>(0, caret - kSurroundingChars);
    qsizetype to = std::min(text.size(), caret + kSurroundingChars);
    // A window must not cut a surrogate pair in two, so an edge that falls between the halves
    // moves outwards by one.
    if (from > 0 && text[from].isLowSurrogate())
        --from;
    if (to < text.size() && to > 0 && text[to].isLowSurrogate())
        ++to;
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle: return caretRect();
    case Qt::ImFont: return m_font;
    // Counted from the window's start, to agree with the surrounding text returned below; only the
    // absolute position counts from the start of the whole text.
    case Qt::ImCursorPosition: return int(caret - from);
    // An anchor outside the window is reported at its nearer edge, and the current selection is
    // cut to the window in the same way.
    case Qt::ImAnchorPosition: return int(std::clamp(m_buffer.anchor(), from, to) - from);
    case Qt::ImAbsolutePosition: return qlonglong(caret);
    case Qt::ImSurroundingText: return text.mid(from, to - from);
    case Qt::ImTextBeforeCursor: return text.mid(from, caret - from);
    case Qt::ImTextAfterCursor: return text.mid(caret, to - caret);
    case Qt::ImCurrentSelection: {
        const qsizetype start = std::clamp(m_buffer.selectionStart(), from, to);
        return text.mid(start, std::clamp(m_buffer.selectionEnd(), from, to) - start);
    }
    case Qt::ImMaximumTextLength: return QVariant();
    case Qt::ImHints: return int(inputMethodHints());
    default: return QWidget::inputMethodQuery(query);
    }
}

// --- focus and the mouse --------------------------------------------------------------------

void CanvasTextEditor::focusInEvent(QFocusEvent* event)
{
    // Keeps the model's flag in step with the real focus, as refresh reads it to decide whether to
    // take the keyboard.
    m_model.setTextFocused(true);
    QWidget::focusInEvent(event);
    update();
}

void CanvasTextEditor::focusOutEvent(QFocusEvent* event)
{
    // A composition left unfinished is the input method's to commit or drop.
    m_model.setTextFocused(false);
    QWidget::focusOutEvent(event);
    update();
}

void CanvasTextEditor::mousePressEvent(QMouseEvent* event)
{
    const std::optional<qsizetype> at = cursorAt(event->position());
    // Beside the turned text: the press belongs to the drawing below.
    if (!at || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (event->modifiers() & Qt::ShiftModifier) {
        m_buffer.setSelection(m_anchor, *at);
    } else {
        // Remembers the fixed end of the selection, so a drag can extend it to either side of the
        // press.
        m_anchor = *at;
        m_buffer.setCaret(*at);
    }
    // Marks the drag as the editor's own: until the release, moves extend the selection and are
    // not used for the pointer's shape.
    m_selecting = true;
    apply(false);
}

void CanvasTextEditor::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_selecting) {
        if (cursorAt(event->position()))
            setCursor(Qt::IBeamCursor);
        else
            unsetCursor();
        return;
    }
    // When the pointer leaves the frame and the text there is no position, and the selection stays
    // as it last was until the pointer returns.
    if (const std::optional<qsizetype> at = cursorAt(event->position())) {
        m_buffer.setSelection(m_anchor, *at);
        apply(false);
    }
}

void CanvasTextEditor::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_selecting) {
        // A release without a press taken here belongs to the surface, which got the press and has
        // a drag to end.
        event->ignore();
        return;
    }
    m_selecting = false;
}

void CanvasTextEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!cursorAt(event->position())) {
        event->ignore();
        return;
    }
    // Selects the whole text, not a word. m_selecting stays false, so moving before the second
    // release does not shrink the selection; that release passes to the surface, which drops it
    // when it has no press under way.
    selectAll();
}
