#include "panel/TypedText.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace {

void send(const QList<QWidget*>& widgets)
{
    // Settling may rebuild a row or close an editor: a widget gone by the
    // time its turn comes is passed over.
    QList<QPointer<QWidget>> guarded;
    guarded.reserve(widgets.size());
    for (QWidget* widget : widgets)
        guarded.append(widget);
    for (const QPointer<QWidget>& widget : std::as_const(guarded)) {
        if (!widget)
            continue;
        QEvent event(TypedText::settleEvent());
        QCoreApplication::sendEvent(widget, &event);
    }
}

} // namespace

QEvent::Type TypedText::settleEvent()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void TypedText::settle(QWidget* root)
{
    if (!root)
        return;
    // findChildren lists parents before their children.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    std::reverse(widgets.begin(), widgets.end());
    widgets.append(root);
    send(widgets);
}

void TypedText::settleEverywhere()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        settle(window);
}
