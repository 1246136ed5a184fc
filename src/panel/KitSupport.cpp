/*
 * Stores each widget's accessibility traits and the way it got focus as dynamic properties, so
 * widgets of different classes share this behaviour without a common base. Traits go in through
 * setAccessibleTraits; kitFactory then gives the widget a KitAccessible, which reads them again on
 * each query. One shared event filter records how focus arrived and turns Return into a press, and
 * showsFocusMark reads that record. chainTabOrder stands apart from this state and rewrites the
 * window's focus chain on request.
 */
#include "panel/KitSupport.h"

#include "panel/PanelPalette.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVariant>

#include <algorithm>

namespace {

const char* const kTraits = "tindelleAccessibleTraits";

struct StoredTraits {
    Kit::AccessibleTraits traits;
};

} // namespace

// The macro has to expand at global scope, so the unnamed namespace is closed before it and
// reopened after it.
Q_DECLARE_METATYPE(StoredTraits)

namespace {

// A widget without the property yields default traits, so callers need no check of their own.
Kit::AccessibleTraits traitsOf(const QWidget* w)
{
    const QVariant v = w->property(kTraits);
    return v.isValid() ? v.value<StoredTraits>().traits : Kit::AccessibleTraits {};
}

class KitAccessible : public QAccessibleWidget
{
public:
    explicit KitAccessible(QWidget* w)
        : QAccessibleWidget(w, roleFor(w))
    {
    }

    // Static because the constructor needs the role for its base class, before the object itself
    // exists.
    static QAccessible::Role roleFor(QWidget* w)
    {
        const auto t = traitsOf(w);
        if (t.role != QAccessible::NoRole)
            return t.role;
        return qobject_cast<QAbstractButton*>(w) ? QAccessible::Button : QAccessible::Client;
    }

    // Worked out afresh each time, so a role set after this interface was made still takes effect.
    QAccessible::Role role() const override { return roleFor(widget()); }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const auto t = traitsOf(widget());
        if (t.hidden)
            s.invisible = true;
        if (auto* b = qobject_cast<QAbstractButton*>(widget())) {
            if (b->isCheckable()) {
                s.checkable = true;
                s.checked = b->isChecked();
            }
            // Selection mirrors the checked state, so a button that is not checkable reports
            // selectable but not selected.
            if (t.selectable) {
                s.selectable = true;
                s.selected = b->isChecked();
            }
            s.pressed = b->isDown();
        }
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (traitsOf(widget()).hidden)
            return {};
        // Skips the base class's fallbacks, such as a label's buddy text: a control with no
        // accessible name reports an empty one.
        if (t == QAccessible::Name)
            return widget()->accessibleName();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        QStringList names = traitsOf(widget()).actions;
        if (qobject_cast<QAbstractButton*>(widget()))
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& name) override
    {
        if (!widget()->isEnabled())
            return;
        // The press action is settled here even for a widget that is no button, so a trait action
        // of the same name would not reach the slot below.
        if (name == pressAction()) {
            if (auto* b = qobject_cast<QAbstractButton*>(widget()))
                b->click();
            return;
        }
        // Names not listed in the traits are dropped. The slot is found by name at run time, so
        // the widget's class must declare accessibleAction(QString) as a slot or invokable method.
        if (traitsOf(widget()).actions.contains(name))
            QMetaObject::invokeMethod(widget(), "accessibleAction", Q_ARG(QString, name));
    }
};

const char* const kKeyboardFocus = "tindelleKeyboardFocus";

// Remembers whether a control's focus came from the keyboard, so the focus
// mark shows for keyboard users only: the window's activation hands the
// first control focus too, and a mouse user should not see a ring for it.
// Coming back to the window keeps what it was.
void noteFocusIn(QWidget* widget, Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        break;
    case Qt::MouseFocusReason:
        widget->setProperty(kKeyboardFocus, false);
        break;
    // Besides Tab and shortcuts this takes in Qt::OtherFocusReason, so a plain setFocus() from
    // code counts as keyboard focus too.
    default:
        widget->setProperty(kKeyboardFocus, true);
        break;
    }
}

// Notes how focus arrives, and makes Return press a kit button as Space
// does (Qt's plain buttons know only Space); a menu button opens its menu.
class KeyboardAccess : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn) {
            if (auto* widget = qobject_cast<QWidget*>(watched))
                noteFocusIn(widget, static_cast<QFocusEvent*>(event)->reason());
            // Not consumed, so the widget still handles its own focus event. The filter runs
            // first, so the record is already up to date by then.
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the number pad carries KeypadModifier, which is masked out. With Shift, Ctrl or
        // another modifier the key passes through untouched.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->isEnabled())
            return false;
        if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->menu())
            tool->showMenu();
        else
            button->click();
        // Consumes the key, so neither the button nor its parents act on the same Return again.
        return true;
    }
};

QAccessibleInterface* kitFactory(const QString&, QObject* object)
{
    auto* w = qobject_cast<QWidget*>(object);
    // Returning null leaves the widget to Qt's other factories. Qt keeps the interface it has made
    // for an object, so the property must be there before the first query.
    if (!w || !w->property(kTraits).isValid())
        return nullptr;
    return new KitAccessible(w);
}

} // namespace

namespace Kit {

QString escapeMnemonic(const QString& text)
{
    QString out = text;
    // For example, "Cut & Paste" becomes "Cut && Paste". Escaping the result a second time would
    // double the signs again.
    out.replace(QLatin1Char('&'), QLatin1String("&&"));
    return out;
}

void setLabel(QWidget* widget, const QString& label)
{
    widget->setToolTip(label);
    widget->setAccessibleName(label);
}

QMenu* menu(QWidget* parent)
{
    auto* m = new QMenu(parent);
    // A menu is a window of its own, and windows do not inherit palette and font from their parent
    // unless this attribute is set.
    m->setAttribute(Qt::WA_WindowPropagation);
    return m;
}

void setAccessibleTraits(QWidget* widget, const AccessibleTraits& traits)
{
    // The static's initialiser runs once, so the factory is registered a single time however many
    // widgets get traits.
    static const bool installed = [] {
        QAccessible::installFactory(kitFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kTraits, QVariant::fromValue(StoredTraits {traits}));
}

void takeTabFocus(QWidget* widget)
{
    widget->setFocusPolicy(Qt::TabFocus);
    trackKeyboardFocus(widget);
}

void trackKeyboardFocus(QWidget* widget)
{
    // One filter serves all widgets because it holds no state: what it learns is stored on the
    // widget. It has no parent and lives until the program ends.
    static KeyboardAccess* const filter = new KeyboardAccess;
    // Repeated calls leave a single registration, so one Return does not press the button twice.
    widget->removeEventFilter(filter);
    widget->installEventFilter(filter);
}

void chainTabOrder(const QList<QWidget*>& parts)
{
    const auto first = std::find_if(parts.cbegin(), parts.cend(), [](QWidget* part) { return part != nullptr; });
    if (first == parts.cend())
        return;
    // Within a part, the order it already has (a tool strip puts its arrows
    // around its items) is kept: read it from the window's chain first.
    QHash<QWidget*, int> chainPosition;
    // The positions are copied before anything is relinked, because setTabOrder below changes the
    // very chain being read. The chain is a ring, so the walk ends on returning to the window. The
    // parts should share this window: a widget outside it has no position and sorts as -1.
    QWidget* const window = (*first)->window();
    QWidget* w = window;
    int index = 0;
    do {
        chainPosition.insert(w, index++);
        w = w->nextInFocusChain();
    } while (w && w != window);
    QWidget* previous = nullptr;
    for (QWidget* part : parts) {
        if (!part)
            continue;
        QList<QWidget*> stops;
        if (part->focusPolicy() & Qt::TabFocus)
            stops.append(part);
        for (QWidget* child : part->findChildren<QWidget*>())
            if (child->focusPolicy() & Qt::TabFocus)
                stops.append(child);
        std::stable_sort(stops.begin(), stops.end(), [&chainPosition](QWidget* a, QWidget* b) {
            return chainPosition.value(a, -1) < chainPosition.value(b, -1);
        });
        // `previous` carries over from part to part, which joins the last stop of one to the first
        // of the next. If part A has stops at positions 9 and 4 and part B one at 2, the order
        // becomes 4, 9, 2.
        for (QWidget* stop : std::as_const(stops)) {
            if (previous)
                QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
}

bool showsFocusMark(const QWidget* widget)
{
    return widget->hasFocus() && widget->property(kKeyboardFocus).toBool();
}

void paintFocusMark(QPainter& painter, const QRectF& rect, double radius, const QPalette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A control may be painting itself faded; the ring stays at full strength, and restore()
    // brings the old opacity back.
    painter.setOpacity(1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(PanelPalette::accent(palette), 1.5));
    // The pen is centred on its path, so insetting by half its 1.5 width keeps the stroke within
    // `rect`. A 22 by 22 rect gives a 20.5 ring, whose radius is capped at 10.25. The lower bound
    // of 0 covers a rect narrower than the pen, where the ring's width turns negative.
    const QRectF ring = rect.adjusted(0.75, 0.75, -0.75, -0.75);
    const double r = std::max(0.0, std::min({radius, ring.width() / 2, ring.height() / 2}));
    painter.drawRoundedRect(ring, r, r);
    painter.restore();
}

void setAccessibleHidden(QWidget* widget, bool hidden)
{
    // Reads, changes and writes back, so the role and actions already set survive. A widget
    // without traits gains the property here, even when `hidden` is false.
    AccessibleTraits t = traitsOf(widget);
    t.hidden = hidden;
    setAccessibleTraits(widget, t);
}

} // namespace Kit
