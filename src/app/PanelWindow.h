#pragma once

#include "core/Tone.h"

#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <optional>

// The floating panel window: frameless, above other windows, never closed by
// losing focus (so not a popup). It clips its content, which is always laid
// out at the panel's full size and anchored to the window's bottom edge: while
// the window is shorter, only the bottom of the content shows, and as the
// window grows downward the panel seems to slide out from under the tray,
// dock first. Nothing is laid out again while it slides.
class TindellePanel : public QWidget
{
    Q_OBJECT
public:
    explicit TindellePanel(QWidget* parent = nullptr);

    // Takes ownership of the root view.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    // The full size the content is laid out at.
    void setContentSize(const QSize& size);
    // Opening above the tray (at the bottom of the screen) the window grows
    // upward: the content then hangs from its top edge, so the panel seems
    // to rise out of the tray, header first.
    void setOpensUpward(bool upward);
    bool opensUpward() const { return m_upward; }

    // The appearance the panel is drawn in, as the window property
    // "colorScheme": "light" or "dark". The content is sent a ThemeChange
    // event whenever it may have changed, and inherits the matching palette.
    static constexpr const char* kSchemeProperty = "colorScheme";

    // Light or dark, or nothing to follow the desktop.
    void setAppearance(std::optional<ColorScheme> scheme);
    std::optional<ColorScheme> appearance() const { return m_appearance; }
    // The scheme the panel is drawn in now.
    ColorScheme effectiveScheme() const;

    // Without a compositor a translucent window shows black corners, so the
    // rounded bottom corners are cut with a mask instead.
    bool usesMask() const { return m_useMask; }
    // The panel's outline at `size` (the root view's shape): square top
    // corners, rounded bottom ones; the other way up when it opens upward.
    static QRegion roundedShape(const QSize& size, bool opensUpward = false);

    static QPalette lightPalette();
    static QPalette darkPalette();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyScheme();
    void layoutContent();
    void updateMask();

    QPointer<QWidget> m_content;
    QSize m_contentSize;
    std::optional<ColorScheme> m_appearance;
    bool m_useMask = false;
    bool m_upward = false;
};
