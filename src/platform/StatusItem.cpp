#include "platform/StatusItem.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

StatusItem::StatusItem(QObject* parent)
    : QObject(parent)
    , m_tray(new QSystemTrayIcon(this))
    , m_menu(std::make_unique<QMenu>())
{
    m_menu->setObjectName(QStringLiteral("status.menu"));
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusItem::rebuildMenu);
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Each left click counts, a double click as a second one.
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
            return;
        m_lastClick = QCursor::pos();
        Q_EMIT clicked();
    });
}

StatusItem::~StatusItem()
{
    m_tray->setContextMenu(nullptr);
}

void StatusItem::setIcon(const QIcon& icon)
{
    m_tray->setIcon(icon);
    // Without a tray, showing the icon only earns a warning; the panel still
    // opens from the launch options.
    if (isTrayAvailable())
        m_tray->show();
}

void StatusItem::setToolTip(const QString& text)
{
    m_tray->setToolTip(text);
}

void StatusItem::setMenuBuilder(std::function<void(QMenu&)> builder)
{
    m_builder = std::move(builder);
    rebuildMenu();
}

bool StatusItem::isTrayAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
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
    return anchorFor(m_tray->geometry(), m_lastClick, area);
}

std::optional<QRectF> StatusItem::anchorFor(const QRect& trayGeometry, std::optional<QPoint> click,
                                            std::optional<QRect> availableArea)
{
    if (trayGeometry.isValid() && !trayGeometry.isEmpty())
        return QRectF(trayGeometry);
    if (click)
        return QRectF(QPointF(*click), QSizeF(0, 0));
    if (availableArea)
        return QRectF(QPointF(availableArea->x() + availableArea->width(), availableArea->y()), QSizeF(0, 0));
    return std::nullopt;
}
