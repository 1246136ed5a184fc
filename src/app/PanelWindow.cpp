#include "app/PanelWindow.h"

#include "app/PanelView.h"
#include "panel/KitSupport.h"
#include "platform/AllDesktops.h"
#include "platform/Appearance.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QRegion>
#include <QResizeEvent>
#include <QShowEvent>

TindellePanel::TindellePanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TindellePanel"));
    // A window named Tindelle, so a screen reader announces the panel as it
    // opens (as a plain widget it would be an unnamed filler).
    Kit::setAccessibleTraits(this, {.role = QAccessible::Window});
    setWindowTitle(QStringLiteral("Tindelle"));
    setAccessibleName(QStringLiteral("Tindelle"));
    // Wayland always composites: there the corners are painted translucent.
    // On X11 a compositor may be missing (Xvfb, plain window managers), and a
    // translucent window would show black corners: a mask cuts them instead.
    // The offscreen platform keeps no masks at all.
    const QString platform = QGuiApplication::platformName();
    const bool composited = platform.startsWith(QLatin1String("wayland"));
    m_useMask = platform == QLatin1String("xcb");
    if (composited)
        setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(!composited);
    applyScheme();
    // Following the system, the panel changes with the desktop.
    connect(&Appearance::instance(), &Appearance::changed, this, [this] {
        if (!m_appearance)
            applyScheme();
    });
}

void TindellePanel::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    delete m_content;
    m_content = content;
    if (m_content) {
        m_content->setParent(this);
        m_content->show();
        applyScheme();
    }
    layoutContent();
}

void TindellePanel::setContentSize(const QSize& size)
{
    if (m_contentSize == size)
        return;
    m_contentSize = size;
    layoutContent();
}

void TindellePanel::setOpensUpward(bool upward)
{
    if (m_upward == upward)
        return;
    m_upward = upward;
    layoutContent();
    updateMask();
}

void TindellePanel::setAppearance(std::optional<ColorScheme> scheme)
{
    m_appearance = scheme;
    applyScheme();
}

ColorScheme TindellePanel::effectiveScheme() const
{
    if (m_appearance)
        return *m_appearance;
    return Appearance::instance().systemDark() ? ColorScheme::dark : ColorScheme::light;
}

void TindellePanel::applyScheme()
{
    const ColorScheme scheme = effectiveScheme();
    setPalette(scheme == ColorScheme::dark ? darkPalette() : lightPalette());
    setProperty(kSchemeProperty, scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    // The root view sets palettes of its own, so it is told outright.
    if (m_content) {
        QEvent change(QEvent::ThemeChange);
        QCoreApplication::sendEvent(m_content, &change);
    }
}

QPalette TindellePanel::lightPalette()
{
    QPalette p(QColor(0xEE, 0xEE, 0xF0), QColor(0xF6, 0xF6, 0xF7));
    p.setColor(QPalette::WindowText, QColor(0x1D, 0x1D, 0x1F));
    p.setColor(QPalette::Text, QColor(0x1D, 0x1D, 0x1F));
    p.setColor(QPalette::ButtonText, QColor(0x1D, 0x1D, 0x1F));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xF4, 0xF4, 0xF5));
    p.setColor(QPalette::PlaceholderText, QColor(0x1D, 0x1D, 0x1F, 0x70));
    p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xF0));
    p.setColor(QPalette::ToolTipText, Qt::black);
    return p;
}

QPalette TindellePanel::darkPalette()
{
    QPalette p(QColor(0x3A, 0x3A, 0x3C), QColor(0x26, 0x26, 0x28));
    p.setColor(QPalette::WindowText, QColor(0xF2, 0xF2, 0xF7));
    p.setColor(QPalette::Text, QColor(0xF2, 0xF2, 0xF7));
    p.setColor(QPalette::ButtonText, QColor(0xF2, 0xF2, 0xF7));
    p.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x20));
    p.setColor(QPalette::AlternateBase, QColor(0x2A, 0x2A, 0x2C));
    p.setColor(QPalette::PlaceholderText, QColor(0xF2, 0xF2, 0xF7, 0x70));
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0x3A, 0x3A, 0x3C));
    p.setColor(QPalette::ToolTipText, QColor(0xF2, 0xF2, 0xF7));
    return p;
}

void TindellePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContent();
    updateMask();
}

void TindellePanel::showEvent(QShowEvent* event)
{
    // Sent before the window is mapped: the last moment the window manager
    // still reads the desktop hints. The tray's panel stays with the user
    // on every virtual desktop.
    if (!event->spontaneous())
        AllDesktops::join(windowHandle());
    QWidget::showEvent(event);
}

void TindellePanel::layoutContent()
{
    if (!m_content)
        return;
    const QSize full = m_contentSize.isValid() ? m_contentSize : size();
    // Anchored to the bottom edge: the top part stays hidden above the
    // window. Growing upward, anchored to the top edge instead.
    m_content->setGeometry(0, m_upward ? 0 : height() - full.height(), full.width(), full.height());
}

QRegion TindellePanel::roundedShape(const QSize& size, bool opensUpward)
{
    return QRegion(PanelView::shape(QSizeF(size), opensUpward).toFillPolygon().toPolygon());
}

void TindellePanel::updateMask()
{
    if (m_useMask)
        setMask(roundedShape(size(), m_upward));
}
