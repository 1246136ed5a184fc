#pragma once

#include "app/PanelView.h"
#include "core/PanelController.h"
#include "core/PanelSlide.h"
#include "core/Tone.h"
#include "core/Tool.h"

#include <QPointer>

#include <functional>
#include <optional>

class AppModel;
class Defaults;
class QMenu;
class QScreen;
class QTimer;
class SlideAnimation;
class SnapshotRun;
class StatusItem;
class TindellePanel;

// The panel slides only when the system lets things move and, in a test run,
// "testNoSlide" is not set; in an ordinary run that key means nothing.
bool slidesAreOff(bool reduceMotion, bool testing, const Defaults& defaults);

// Owns what the user sees: the status item in the tray and the floating panel
// that slides down beneath it, showing the root view. A left click opens or
// closes the panel (a click while it closes slides it open again from where it
// is); a right click shows the status menu. The panel closes only from the
// status item or when the application quits, never because it lost focus.
class TrayPanelController : public PanelController
{
    Q_OBJECT
public:
    TrayPanelController(AppModel& model, ToolViewFactory factory, QObject* parent = nullptr);
    ~TrayPanelController() override;

    std::optional<QString> openFile(const QStringList& extensions, const QString& message) override;
    std::optional<std::pair<QString, int>> saveFile(const QString& name, const QList<SaveFormat>& formats) override;
    void moveCaretToEnd() override;
    void resize(double width, double height) override;
    void applyAppearance() override;

    // Places the panel, brings it to the front and slides it open; while it
    // was closing, it slides open again from its current height.
    void show();
    // Slides the panel shut and hides it.
    void hide();
    // A left click on the status item.
    void clicked();
    // Status menu "Settings…".
    void openSettings();
    // Status menu "Check for Updates…".
    void checkForUpdates();

    // Sets the panel's frame at the status item, inside the screen's
    // available area: below it when the panel fits there, else above it
    // (see PanelSlide::panelPlace). `startHeight` tall when
    // given (an opening slide starts there), else the full `height`. With
    // `keepX` an open panel keeps its left edge, or its right edge when it
    // grows to the left (see PanelSlide::growDirection); placed afresh, it
    // settles which way it grows and puts the grip on that side.
    // `area`, when given, stands for the screen's available area.
    void place(bool keepX, std::optional<int> startHeight, int width, int height,
               std::optional<QRectF> area = std::nullopt);
    // Brings a shown panel back inside the available area (`area`, else the
    // screen's), as little moved as it can be: after the screen or the
    // desktop's panels changed while it was open, it would otherwise lie
    // partly off the screen or over the status item. A hidden panel is
    // placed afresh when it opens.
    void keepInside(std::optional<QRectF> area = std::nullopt);

    // Writes the status icon and a picture of every tool, light then dark,
    // into `folder`, then ends the application.
    void snapshot(const QString& folder);
    // The same run with its own waits, reporting instead of quitting.
    SnapshotRun* startSnapshots(const QString& folder, std::function<double(Tool)> waitSeconds);

    TindellePanel* panel() const;
    StatusItem* statusItem() const { return m_statusItem; }
    bool isClosing() const { return m_closing; }
    bool growsLeft() const { return m_growsLeft; }
    PanelSlide::Side side() const { return m_side; }
    bool isSliding() const;
    // The running slide's clock, for whoever needs to watch its ticks.
    SlideAnimation* slideAnimation() const { return m_slider; }

    // Fills the status menu; the tray calls it each time the menu opens.
    void buildMenu(QMenu& menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool slidesOff() const;
    void slide(int targetHeight, double seconds, std::function<void()> completion = {});
    void setPanelHeight(int height);
    void watchScreen(QScreen* screen);

    AppModel& m_model;
    StatusItem* m_statusItem;
    QPointer<TindellePanel> m_panel;
    PanelView* m_content = nullptr;
    SlideAnimation* m_slider;
    // Screen changes come in bursts (size, then free area): one re-place
    // after them.
    QTimer* m_screenChange;
    bool m_closing = false;
    // Placed near the screen's right edge, the panel widens to the left.
    bool m_growsLeft = false;
    // With the tray at the bottom of the screen the panel opens above it.
    PanelSlide::Side m_side = PanelSlide::Side::below;
    // The edge that stays at the status item while the panel slides.
    double m_fixedEdge = 0;
};
