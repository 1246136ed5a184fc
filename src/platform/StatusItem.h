#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

// The status item: Tindelle's icon in the desktop's tray. A left click is
// reported as clicked(); a right click shows the menu, emptied and filled
// anew by the builder every time it is about to show.
//
// Trays here rarely say where the icon sits (the geometry is often empty, and
// there is no tray at all under Xvfb or offscreen), so the panel hangs from
// the best place known: the icon, else where it was clicked, else the top
// right of the screen's free area.
//
// The desktop's tray often starts after Tindelle (both are started at
// login), or only later. The icon is put in the tray whenever one appears:
// an XEmbed tray taking the screen's "_NET_SYSTEM_TRAY_S<n>" selection, or a
// status-notifier host registering with the watcher on the session bus.
// Qt settles once per run which of the two kinds its tray icon uses, when
// the icon is first made, so it is made only once a tray is there.
class StatusItem : public QObject
{
    Q_OBJECT
public:
    explicit StatusItem(QObject* parent = nullptr);
    ~StatusItem() override;

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& text);
    void setMenuBuilder(std::function<void(QMenu&)> builder);

    // The menu the tray shows on a right click.
    QMenu* menu() const { return m_menu.get(); }
    // A tray of either kind is there now.
    bool isTrayAvailable() const;
    // The icon is in a tray, or on its way there.
    bool isShown() const;

    // The desktop has no way to mark the icon as pressed; kept so the panel
    // and the item agree about it.
    void setHighlighted(bool on) { m_highlighted = on; }
    bool isHighlighted() const { return m_highlighted; }

    // Where the panel hangs from, in screen coordinates; nothing without any screen.
    std::optional<QRectF> anchor() const;
    // Where the icon was last clicked, as the tray reported it (tests set it
    // to stand for a click on a tray they do not have).
    void setLastClick(std::optional<QPoint> click) { m_lastClick = click; }

    // The rule behind anchor(): the icon's geometry when the tray reports one,
    // else the click position, else the top-right corner of the free area.
    static std::optional<QRectF> anchorFor(const QRect& trayGeometry, std::optional<QPoint> click,
                                           std::optional<QRect> availableArea);

Q_SIGNALS:
    void clicked();

private Q_SLOTS:
    // A tray may have appeared: the icon goes into it.
    void trayMayHaveChanged();

private:
    void rebuildMenu();
    void makeTrayIcon();

    class TrayWatch;
    std::unique_ptr<TrayWatch> m_watch;
    QSystemTrayIcon* m_tray = nullptr;
    QIcon m_icon;
    QString m_toolTip;
    std::unique_ptr<QMenu> m_menu;
    std::function<void(QMenu&)> m_builder;
    std::optional<QPoint> m_lastClick;
    bool m_highlighted = false;
};
