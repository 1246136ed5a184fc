#include "panel/KitSupport.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QMenu>
#include <QVariant>

namespace {

const char* const kTraits = "tindelleAccessibleTraits";

struct StoredTraits {
    Kit::AccessibleTraits traits;
};

} // namespace

Q_DECLARE_METATYPE(StoredTraits)

namespace {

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

    static QAccessible::Role roleFor(QWidget* w)
    {
        const auto t = traitsOf(w);
        if (t.role != QAccessible::NoRole)
            return t.role;
        return qobject_cast<QAbstractButton*>(w) ? QAccessible::Button : QAccessible::Client;
    }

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
        if (name == pressAction()) {
            if (auto* b = qobject_cast<QAbstractButton*>(widget()))
                b->click();
            return;
        }
        if (traitsOf(widget()).actions.contains(name))
            QMetaObject::invokeMethod(widget(), "accessibleAction", Q_ARG(QString, name));
    }
};

QAccessibleInterface* kitFactory(const QString&, QObject* object)
{
    auto* w = qobject_cast<QWidget*>(object);
    if (!w || !w->property(kTraits).isValid())
        return nullptr;
    return new KitAccessible(w);
}

} // namespace

namespace Kit {

QString escapeMnemonic(const QString& text)
{
    QString out = text;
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
    m->setAttribute(Qt::WA_WindowPropagation);
    return m;
}

void setAccessibleTraits(QWidget* widget, const AccessibleTraits& traits)
{
    static const bool installed = [] {
        QAccessible::installFactory(kitFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kTraits, QVariant::fromValue(StoredTraits {traits}));
}

void setAccessibleHidden(QWidget* widget, bool hidden)
{
    AccessibleTraits t = traitsOf(widget);
    t.hidden = hidden;
    setAccessibleTraits(widget, t);
}

} // namespace Kit
