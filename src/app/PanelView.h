#pragma once

#include "core/Tone.h"
#include "core/Tool.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppModel;
class Dock;
class Grip;
class SaveAlerts;

// Builds the view of one tool; the application supplies it so the kit does not
// depend on the tools built from it.
using ToolViewFactory = std::function<QWidget*(Tool, AppModel&, QWidget* parent)>;

// The panel's root view: the current tool's view above the dock, on the
// frosted background, cut to the panel's outline (square top corners, bottom
// corners rounded 13), with a hairline border and the resize grip.
//
// Its content (tool view and dock) carries the tone: QPalette::Highlight is
// the tone's accent and HighlightedText the colour drawn on it, and the
// default font is the 11-point rounded face. The panel-wide background lies
// outside that scope and keeps the standard pink wash in every tone.
//
// Switching tools discards the previous tool's view and builds the new one
// afresh; the light or dark appearance follows the "darkMode" preference,
// or the desktop when it is absent. A document that could not be saved is
// told of over it (SaveAlerts).
class PanelView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kCornerRadius = 13;

    PanelView(AppModel& model, ToolViewFactory factory, QWidget* parent = nullptr);

    // The panel's outline for a size: what the window is cut to. The
    // corners away from the tray are rounded: the bottom ones, or the top
    // ones of a panel that opens upward.
    static QPainterPath shape(const QSizeF& size, bool opensUpward = false);

    QWidget* currentToolView() const { return m_toolView; }
    QWidget* content() const { return m_content; }
    Dock* dock() const { return m_dock; }
    Grip* grip() const { return m_grip; }
    SaveAlerts* saveAlerts() const { return m_saveAlerts; }
    ColorScheme scheme() const { return m_scheme; }

    // The grip at the bottom-left corner (a panel that grows to the left)
    // instead of the bottom-right one; the dock leaves it room on that side.
    void setGripOnLeft(bool onLeft);
    bool gripOnLeft() const { return m_gripOnLeft; }
    // Opened above a tray at the bottom of the screen: the top corners are
    // the rounded ones.
    void setOpensUpward(bool upward);
    bool opensUpward() const { return m_upward; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ColorScheme schemeToDraw() const;
    void showTool();
    void applyColors();
    void darkModeChanged();
    void placeGrip();
    void cutToShape();
    // The save banner at the top while it shows, the content below it.
    void placeContent();

    AppModel& m_model;
    ToolViewFactory m_factory;
    ColorScheme m_scheme = ColorScheme::light;
    QWidget* m_content;
    QWidget* m_toolArea;
    QPointer<QWidget> m_toolView;
    Dock* m_dock;
    QWidget* m_border;
    Grip* m_grip;
    SaveAlerts* m_saveAlerts;
    bool m_gripOnLeft = false;
    bool m_upward = false;
};
