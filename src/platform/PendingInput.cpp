#include "platform/PendingInput.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace {

// A round trip: once the display has answered, everything it sent before
// the answer has been read from the connection.
void syncWithDisplay()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || xcb_connection_has_error(c))
        return;
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace

namespace PendingInput {

void handle(int limitMs)
{
    if (!qGuiApp)
        return;
    const QDeadlineTimer deadline(limitMs);
    // Twice: Qt's reader thread takes a moment to pass on what the round
    // trip brought in, and a key handled may bring more work of its own.
    for (int pass = 0; pass < 2 && !deadline.hasExpired(); ++pass) {
        syncWithDisplay();
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers,
                                        int(std::max<qint64>(1, deadline.remainingTime())));
    }
}

} // namespace PendingInput
