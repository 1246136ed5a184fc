#include "todo/view/TodoRow.h"

#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "panel/SymbolButton.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "platform/WallClock.h"
#include "todo/ReminderText.h"
#include "todo/TodoStore.h"
#include "todo/TodoText.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr int kTextHeight = 16;
constexpr int kChipGap = 1;
constexpr int kEditorPadX = 5;
constexpr int kEditorPadY = 2;
constexpr double kEditorRadius = 6;
// The editor takes the focus a moment after it appears, once it is on screen.
constexpr int kFocusDelayMs = 50;

QDateTime now()
{
    return WallClock::now().toUTC();
}

} // namespace

// --- ReminderChip

ReminderChip::ReminderChip(QWidget* parent)
    : QAbstractButton(parent)
{
    Kit::setAccessibleTraits(this, {});
    Kit::takeTabFocus(this);
    setFont(chipFont());
}

QFont ReminderChip::chipFont()
{
    return Fonts::rounded(9, QFont::Medium);
}

int ReminderChip::chipHeight()
{
    static const int height = std::max(12, QFontMetrics(chipFont()).height());
    return height;
}

void ReminderChip::setMoment(const QDateTime& moment)
{
    const QString text = ReminderText::chip(moment, now());
    const QString label = QStringLiteral("Reminder at ") + ReminderText::full(moment);
    setToolTip(label);
    setAccessibleName(label);
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QSize ReminderChip::sizeHint() const
{
    return {Icons::sideForPointSize(8) + 2 + fontMetrics().horizontalAdvance(m_text) + 1, chipHeight()};
}

void ReminderChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (isDown())
        p.setOpacity(0.7);
    const QColor accent = PanelPalette::accent(palette());
    const int side = Icons::sideForPointSize(8);
    Icons::paint(p, QRectF(0, 0, side, height()), QStringLiteral("bell.fill"), 8, accent);
    p.setPen(accent);
    p.setFont(font());
    p.drawText(QRect(side + 2, 0, width() - side - 2, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fontMetrics().elidedText(m_text, Qt::ElideRight, width() - side - 2));
    if (Kit::showsFocusMark(this))
        Kit::paintFocusMark(p, QRectF(rect()), 4, palette());
}

// --- RowEditor

RowEditor::RowEditor(QWidget* parent)
    : PieceEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFont(Fonts::rounded(11));
    setPlaceholderText(QStringLiteral("To do"));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    setViewportMargins(kEditorPadX, kEditorPadY, kEditorPadX, kEditorPadY);
    // The row draws the rounded field behind the text.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
    connect(this, &QPlainTextEdit::textChanged, this, &RowEditor::heightWanted);
}

int RowEditor::wantedHeight() const
{
    const QFontMetrics fm(font());
    const int width = std::max(1, this->width() - 2 * kEditorPadX);
    // A text longer than a row's line can show fills all the lines: measuring
    // it would lay it all out.
    if (document()->characterCount() > TodoText::kShownLength || document()->blockCount() > 1)
        return kMaxLines * fm.lineSpacing() + 2 * kEditorPadY;
    const QString text = toPlainText().isEmpty() ? QStringLiteral(" ") : toPlainText();
    const int textHeight =
        fm.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap | Qt::TextWrapAnywhere, text).height();
    const int lines = std::clamp((textHeight + fm.lineSpacing() - 1) / fm.lineSpacing(), 1, kMaxLines);
    return lines * fm.lineSpacing() + 2 * kEditorPadY;
}

void RowEditor::keyPressEvent(QKeyEvent* event)
{
    // Return ends the editing; a line break has no place in a to-do. Escape
    // leaves too, and (like every way out) keeps what was typed.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->accept();
        clearFocus();
        Q_EMIT finished();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void RowEditor::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    // The editor's own context menu and the window losing activation take the
    // focus only for a while: editing goes on when it comes back.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    Q_EMIT finished();
}

// --- TodoRow

TodoRow::TodoRow(TodoStore& store, const TodoItem& item, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_item(item)
{
    Kit::setAccessibleTraits(this, {.role = QAccessible::ListItem});
    setMouseTracking(false);
    setAttribute(Qt::WA_Hover);
    setFont(Fonts::rounded(11));

    m_check = new SymbolButton(QStringLiteral("circle"), 12, SymbolButton::Tint::secondary, {kBox, kBox}, this);
    connect(m_check, &QAbstractButton::clicked, this, [this] { m_store.toggle(m_item.id); });

    m_bell = new SymbolButton(QStringLiteral("bell"), 9.5, SymbolButton::Tint::secondary,
                              {Icons::sideForPointSize(9.5) + 2, kBox}, this);
    m_bell->setLabels(QStringLiteral("Remind me"), QStringLiteral("Remind me"));
    m_bell->hide();
    connect(m_bell, &QAbstractButton::clicked, this, [this] { openReminderMenu(m_bell); });

    m_delete = new SymbolButton(QStringLiteral("xmark"), 8.5, SymbolButton::Tint::secondary,
                                {Icons::sideForPointSize(8.5) + 2, kBox}, this);
    m_delete->hide();
    connect(m_delete, &QAbstractButton::clicked, this, [this] { m_store.deleteItem(m_item.id); });

    m_chip = new ReminderChip(this);
    m_chip->hide();
    connect(m_chip, &QAbstractButton::clicked, this, [this] { openReminderMenu(m_chip); });

    // Tab goes from the item to its controls as they read: the check box, the
    // chip under the text, then the bell and the cross on the right.
    QWidget::setTabOrder(m_check, m_chip);
    QWidget::setTabOrder(m_chip, m_bell);
    QWidget::setTabOrder(m_bell, m_delete);
    Kit::trackKeyboardFocus(this);
    installEventFilter(this);
    for (QWidget* control : QList<QWidget*> {m_check, m_bell, m_delete, m_chip})
        control->installEventFilter(this);
    setTabStop(false);
    // The chip leaves out the date of a reminder due today: another day
    // changes what it reads.
    connect(&WallClock::instance(), &WallClock::dayChanged, this, &TodoRow::refresh);

    refresh();
}

TodoRow::~TodoRow()
{
    if (m_editor)
        m_editor->disconnect(this);
}

void TodoRow::setItem(const TodoItem& item)
{
    if (item == m_item)
        return;
    m_item = item;
    refresh();
}

void TodoRow::refresh()
{
    m_check->setSymbol(m_item.done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                       m_item.done ? SymbolButton::Tint::accent : SymbolButton::Tint::secondary);
    // The check box has a label for assistive technology and no help text.
    m_check->setLabels(QString(), m_item.done ? QStringLiteral("Done") : QStringLiteral("Not done"));
    const QString shortText = TodoText::beginning(m_item.text);
    m_delete->setLabels(QStringLiteral("Delete"), QStringLiteral("Delete ") + shortText);
    if (m_item.remind)
        m_chip->setMoment(*m_item.remind);
    setAccessibleName(shortText);
    relayout();
    update();
}

void TodoRow::setTabStop(bool stop)
{
    const Qt::FocusPolicy policy = stop ? Qt::TabFocus : Qt::NoFocus;
    for (QWidget* w : QList<QWidget*> {this, m_check, m_bell, m_delete, m_chip})
        if (w->focusPolicy() != policy)
            w->setFocusPolicy(policy);
}

bool TodoRow::hasKeyboard() const
{
    // The window's focus widget, not the application's: while the bell's
    // menu is open, or the window is inactive, the row keeps its controls.
    const QWidget* focus = window()->focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

bool TodoRow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const bool keyboard = hasKeyboard();
        if (keyboard != m_keyboard) {
            m_keyboard = keyboard;
            relayout();
            update();
        } else if (watched == this) {
            update(); // the focus mark
        }
        if (event->type() == QEvent::FocusIn && keyboard)
            Q_EMIT keyboardEntered();
    } else if (event->type() == QEvent::KeyPress && watched != this) {
        // Up and Down move between rows from the row's controls too (a
        // button would take them as its own).
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)
            && !(key->modifiers() & ~Qt::KeypadModifier)) {
            Q_EMIT stepRequested(key->key() == Qt::Key_Up ? -1 : 1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TodoRow::keyPressEvent(QKeyEvent* event)
{
    if (m_editing || (event->modifiers() & ~Qt::KeypadModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        Q_EMIT stepRequested(-1);
        break;
    case Qt::Key_Down:
        Q_EMIT stepRequested(1);
        break;
    case Qt::Key_Space:
        if (event->isAutoRepeat())
            break;
        if (hasFocus())
            m_store.toggle(m_item.id);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        if (hasFocus() && !m_item.done) {
            m_editByKeyboard = true;
            startEditing();
        }
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TodoRow::setDragged(bool dragged)
{
    if (dragged == m_dragged)
        return;
    m_dragged = dragged;
    update();
}

int TodoRow::naturalHeight(const TodoItem& item)
{
    int height = kPadding + kTextHeight + kPadding;
    if (item.remind)
        height += kChipGap + ReminderChip::chipHeight();
    return height;
}

int TodoRow::wantedHeight() const
{
    if (!m_editing || !m_editor)
        return naturalHeight(m_item);
    return kPadding + std::max(kTextHeight, m_editor->wantedHeight()) + kPadding;
}

QFont TodoRow::textFont() const
{
    QFont f = font();
    f.setStrikeOut(m_item.done);
    return f;
}

QRect TodoRow::textRect() const
{
    const int x = kLeading + kBox + kSpacing;
    int right = width() - kTrailing;
    if (m_delete->isVisibleTo(this))
        right = m_delete->x() - kSpacing;
    if (m_bell->isVisibleTo(this))
        right = m_bell->x() - kSpacing;
    return QRect(x, kPadding, std::max(0, right - x), kTextHeight);
}

QString TodoRow::shownText() const
{
    // Eliding measures every character it is given: the beginning is always
    // wider than the row, and the cut after it already ends in "…".
    return QFontMetrics(textFont()).elidedText(TodoText::beginning(m_item.text), Qt::ElideRight, textRect().width());
}

void TodoRow::relayout()
{
    const bool tools = (m_hovering || m_keyboard) && !m_editing;
    m_delete->setVisible(tools);
    m_bell->setVisible(tools && !m_item.done && !m_item.remind);
    m_chip->setVisible(m_item.remind.has_value() && !m_editing);

    m_check->move(kLeading, kPadding);
    int right = width() - kTrailing;
    if (m_delete->isVisibleTo(this)) {
        m_delete->move(right - m_delete->width(), kPadding);
        right = m_delete->x() - kSpacing;
    }
    if (m_bell->isVisibleTo(this)) {
        m_bell->move(right - m_bell->width(), kPadding);
        right = m_bell->x() - kSpacing;
    }
    const int x = kLeading + kBox + kSpacing;
    const int columnWidth = std::max(0, right - x);
    if (m_chip->isVisibleTo(this)) {
        m_chip->setGeometry(x, kPadding + kTextHeight + kChipGap, std::min(m_chip->sizeHint().width(), columnWidth),
                            ReminderChip::chipHeight());
    }
    if (m_editor) {
        // The wanted height depends on the width: settle the width first.
        m_editor->resize(columnWidth, m_editor->height());
        m_editor->setGeometry(x, kPadding, columnWidth, std::max(kTextHeight, m_editor->wantedHeight()));
    }
}

void TodoRow::resizeEvent(QResizeEvent*)
{
    relayout();
}

void TodoRow::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    relayout();
    update();
}

void TodoRow::syncHover()
{
    setHovering(isVisible() && rect().contains(mapFromGlobal(QCursor::pos())));
}

void TodoRow::startEditing()
{
    if (m_item.done || m_editing)
        return;
    m_editing = true;
    m_editor = new RowEditor(this);
    // Width first, then the text with the caret at its end: a long text is
    // laid out once, and only where the editor shows it.
    relayout();
    m_editor->setItemText(m_item.text);
    m_openedText = m_editor->itemText();
    m_editor->moveCursor(QTextCursor::End);
    // Tab leaves the editor for the row's check box, not the window's end
    // where a new widget joins the Tab order.
    QWidget::setTabOrder(this, m_editor);
    connect(m_editor, &RowEditor::finished, this, &TodoRow::finishEditing);
    connect(m_editor, &RowEditor::heightWanted, this, [this] {
        relayout();
        update();
        Q_EMIT heightChanged();
    });
    relayout();
    m_editor->show();
    // Scrolled once it has its size: the end of a long text is in sight.
    m_editor->ensureCursorVisible();
    update();
    Q_EMIT heightChanged();
    QTimer::singleShot(kFocusDelayMs, m_editor, [editor = m_editor] { editor->setFocus(Qt::OtherFocusReason); });
}

void TodoRow::finishEditing()
{
    if (!m_editing)
        return;
    const QString text = m_editor ? m_editor->itemText() : m_item.text;
    m_editing = false;
    // Editing begun from the keyboard hands it back to the row, unless it
    // went on elsewhere (Tab out of the editor).
    const bool refocus = m_editByKeyboard && (!QApplication::focusWidget() || QApplication::focusWidget() == m_editor);
    m_editByKeyboard = false;
    if (m_editor) {
        m_editor->disconnect(this);
        m_editor->hide();
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    relayout();
    update();
    Q_EMIT heightChanged();
    if (refocus)
        setFocus(Qt::OtherFocusReason);
    // Last: the store's change may reach this row again at once. An item
    // another program removed under the editor comes back, as the editor
    // held it to the end.
    if (m_orphaned) {
        TodoItem item = m_item;
        if (text != m_openedText && !text.trimmed().isEmpty())
            item.text = text.trimmed();
        Q_EMIT putBack(item);
        return;
    }
    // Closed unchanged, the editor writes nothing: the rename would store
    // the text trimmed, and another program's change to the item since the
    // editor opened would be overwritten with the old text.
    if (text == m_openedText)
        return;
    m_store.rename(m_item.id, text);
}

void TodoRow::fillReminderMenu(QMenu& menu)
{
    TodoStore* store = &m_store;
    const QUuid id = m_item.id;
    menu.addAction(QStringLiteral("Remind Me in 10 Minutes"), this,
                   [store, id] { store->setReminder(id, now().addSecs(600)); });
    menu.addAction(QStringLiteral("Remind Me in 1 Hour"), this,
                   [store, id] { store->setReminder(id, now().addSecs(3600)); });
    menu.addAction(QStringLiteral("Remind Me At…"), this, [this] { Q_EMIT pickTime(m_item); });
    if (m_item.remind) {
        menu.addSeparator();
        menu.addAction(QStringLiteral("No Reminder"), this, [store, id] { store->setReminder(id, std::nullopt); });
    }
}

void TodoRow::openReminderMenu(QWidget* anchor)
{
    QMenu* menu = Kit::menu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillReminderMenu(*menu);
    // Opened from the keyboard, the menu starts on its first entry.
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    if (Kit::showsFocusMark(anchor))
        menu->setActiveAction(menu->actions().value(0));
}

bool TodoRow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
        // After a drop the application sends enter and leave by where the
        // rows were when the button went up, not where they are now: the list
        // looks at the pointer itself for every row.
        Q_EMIT pointerMoved();
        break;
    default:
        break;
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (!m_editing && textRect().contains(help->pos()))
            QToolTip::showText(help->globalPos(), TodoText::beginning(m_item.text), this, textRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void TodoRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_dragged) {
        p.setPen(Qt::NoPen);
        p.setBrush(PanelPalette::withOpacity(PanelPalette::accent(palette()), 0.12));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 0.5, -1, -0.5), 5, 5);
    }
    if (m_editing && m_editor) {
        const QRectF field = QRectF(m_editor->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(PanelPalette::textBackground(palette()));
        p.setPen(QPen(PanelPalette::accent(palette()), 1));
        p.drawRoundedRect(field, kEditorRadius, kEditorRadius);
        return;
    }
    p.setPen(m_item.done ? PanelPalette::secondary(palette()) : PanelPalette::primary(palette()));
    p.setFont(textFont());
    p.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
    if (Kit::showsFocusMark(this))
        Kit::paintFocusMark(p, QRectF(rect()).adjusted(1, 0.5, -1, -0.5), 5, palette());
}

void TodoRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_editing) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressAt = event->globalPosition().toPoint();
    m_dragging = false;
}

void TodoRow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = event->globalPosition().toPoint();
    if (!m_dragging && (at - *m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
        Q_EMIT dragStarted(this, at);
    }
    if (m_dragging)
        Q_EMIT dragMoved(at);
}

void TodoRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressAt) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressAt.reset();
    if (m_dragging) {
        m_dragging = false;
        Q_EMIT dragEnded(event->globalPosition().toPoint());
        return;
    }
    if (textRect().contains(event->position().toPoint()))
        startEditing();
}
