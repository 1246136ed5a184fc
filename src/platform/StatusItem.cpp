/*
 * Keeps a tray icon with its menu on desktops where the tray may start late or never. The
 * constructor builds the menu, then the watch, then the icon if a tray answers; afterwards X11
 * messages and session-bus signals both end in trayMayHaveChanged(), which asks again before it
 * makes or shows the icon. Icon, tooltip and last click are held in the item itself, so they can
 * be set before a tray icon exists, and anchor() works without one.
 */
#include "platform/StatusItem.h"

#include <QAbstractNativeEventFilter>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// Null on any platform but xcb; TrayWatch then skips its X11 half and relies on the bus.
xcb_connection_t* xcbConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* c, const QByteArray& name)
{
    // The 0 asks the server to create the atom if it is new, so a tray that starts later gets the
    // same number and its message compares equal.
    const auto cookie = xcb_intern_atom(c, 0, quint16(name.size()), name.constData());
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

} // namespace

// Tells the item when a tray may have come or gone: an XEmbed tray announces
// itself with a MANAGER message to the root window (Qt listens on the root
// for structure changes, so the message reaches us), a status-notifier host
// through the watcher on the session bus.
class StatusItem::TrayWatch : public QAbstractNativeEventFilter
{
public:
    explicit TrayWatch(StatusItem* item)
        : m_item(item)
        , m_x(xcbConnection())
    {
        if (m_x) {
            // The screen Qt puts its windows on, as DISPLAY names it.
            char* host = nullptr;
            int display = 0;
            int screen = 0;
            // A null name means DISPLAY: ":0.1" gives screen 1 and the atom _NET_SYSTEM_TRAY_S1. A
            // failed parse returns 0 and falls back to screen 0.
            if (!xcb_parse_display(nullptr, &host, &display, &screen))
                screen = 0;
            std::free(host);
            m_trayAtom = internAtom(m_x, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen));
            m_managerAtom = internAtom(m_x, "MANAGER");
            qApp->installNativeEventFilter(this);
        }
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            auto* services =
                new QDBusServiceWatcher(kWatcherService, bus, QDBusServiceWatcher::WatchForRegistration, item);
            QObject::connect(services, &QDBusServiceWatcher::serviceRegistered, item,
                             [item] { item->trayMayHaveChanged(); });
            // The watcher can be running with no host yet, so the host's own signal is heard too.
            // SLOT() finds the method by name at run time: a rename would still compile, and the
            // call would be lost.
            bus.connect(kWatcherService, kWatcherPath, kWatcherService, QStringLiteral("StatusNotifierHostRegistered"),
                        item, SLOT(trayMayHaveChanged()));
        }
    }
    ~TrayWatch() override
    {
        if (m_x)
            qApp->removeNativeEventFilter(this);
    }
    TrayWatch(const TrayWatch&) = delete;
    TrayWatch& operator=(const TrayWatch&) = delete;

    bool xembedTray() const
    {
        if (!m_x || m_trayAtom == XCB_ATOM_NONE || xcb_connection_has_error(m_x))
            return false;
        // A running XEmbed tray owns this selection; no owner means no tray. This waits for the X
        // server's answer.
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(m_x, xcb_get_selection_owner(m_x, m_trayAtom), nullptr);
        const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
        std::free(reply);
        return owned;
    }

    static bool notifierHost()
    {
        // The registration is checked before the property is read, so an absent watcher is not
        // called. A failed read gives an invalid variant, which counts as false.
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kWatcherService))
            return false;
        QDBusInterface watcher(kWatcherService, kWatcherPath, kWatcherService, bus);
        return watcher.property("IsStatusNotifierHostRegistered").toBool();
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks events sent by another client, as MANAGER is: 33 arrives as 161, and
        // the mask brings it back to 33.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (client->type == m_managerAtom && client->format == 32 && client->data.data32[1] == m_trayAtom) {
            // Handled once Qt has seen the message too.
            QMetaObject::invokeMethod(m_item, &StatusItem::trayMayHaveChanged, Qt::QueuedConnection);
        }
        // False lets Qt handle the event as well.
        return false;
    }

private:
    StatusItem* m_item;
    xcb_connection_t* m_x;
    xcb_atom_t m_trayAtom = XCB_ATOM_NONE;
    xcb_atom_t m_managerAtom = XCB_ATOM_NONE;
};

StatusItem::StatusItem(QObject* parent)
    : QObject(parent)
    , m_menu(std::make_unique<QMenu>())
{
    m_menu->setObjectName(QStringLiteral("status.menu"));
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusItem::rebuildMenu);
    // Must precede isTrayAvailable(), which goes through m_watch.
    m_watch = std::make_unique<TrayWatch>(this);
    if (isTrayAvailable())
        makeTrayIcon();
}

StatusItem::~StatusItem()
{
    // The tray icon is a child object, deleted by ~QObject after m_menu is gone, so it lets go of
    // the menu here.
    m_watch.reset();
    if (m_tray)
        m_tray->setContextMenu(nullptr);
}

// Expects m_tray to be null, as both callers ensure. The icon is made but not shown; setIcon() or
// trayMayHaveChanged() does that.
void StatusItem::makeTrayIcon()
{
    m_tray = new QSystemTrayIcon(this);
    m_tray->setIcon(m_icon);
    m_tray->setToolTip(m_toolTip);
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Each left click counts, a double click as a second one.
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
            return;
        // Stored before the signal, so a directly connected slot that calls anchor() gets this
        // click.
        m_lastClick = QCursor::pos();
        Q_EMIT clicked();
    });
}

void StatusItem::trayMayHaveChanged()
{
    if (!isTrayAvailable())
        return;
    if (!m_tray)
        makeTrayIcon();
    // Once in a tray, Qt follows that tray's restarts itself.
    if (!m_icon.isNull() && !m_tray->isVisible())
        m_tray->show();
}

void StatusItem::setIcon(const QIcon& icon)
{
    m_icon = icon;
    if (!m_tray)
        return;
    m_tray->setIcon(icon);
    // Without a tray, showing the icon only earns a warning; the panel still
    // opens from the launch options.
    if (isTrayAvailable())
        m_tray->show();
}

void StatusItem::setToolTip(const QString& text)
{
    m_toolTip = text;
    if (m_tray)
        m_tray->setToolTip(text);
}

void StatusItem::setMenuBuilder(std::function<void(QMenu&)> builder)
{
    m_builder = std::move(builder);
    rebuildMenu();
}

bool StatusItem::isTrayAvailable() const
{
    // Asked afresh on each call; the bus only when no XEmbed tray is found.
    return m_watch->xembedTray() || TrayWatch::notifierHost();
}

bool StatusItem::isShown() const
{
    return m_tray && m_tray->isVisible();
}

void StatusItem::rebuildMenu()
{
    m_menu->clear();
    if (m_builder)
        m_builder(*m_menu);
}

std::optional<QRectF> StatusItem::anchor() const
{
    std::optional<QRect> area;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    return anchorFor(m_tray ? m_tray->geometry() : QRect(), m_lastClick, area);
}

std::optional<QRectF> StatusItem::anchorFor(const QRect& trayGeometry, std::optional<QPoint> click,
                                            std::optional<QRect> availableArea)
{
    if (trayGeometry.isValid() && !trayGeometry.isEmpty())
        return QRectF(trayGeometry);
    if (click)
        return QRectF(QPointF(*click), QSizeF(0, 0));
    // x + width, since QRect::right() is one less: an area at (0, 27), 1920 wide, gives the point
    // (1920, 27).
    if (availableArea)
        return QRectF(QPointF(availableArea->x() + availableArea->width(), availableArea->y()), QSizeF(0, 0));
    return std::nullopt;
}
