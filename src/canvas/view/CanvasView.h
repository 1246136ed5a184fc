#pragma once

#include <QWidget>

class AppModel;
class CanvasArea;
class CanvasFiles;
class CanvasPickers;
class CanvasPinch;
class CanvasStrip;
class CanvasViewModel;
class NewButton;
class PageStyle;
class TitleMenu;

// The canvas tool: its header (the canvas title menu and the new-canvas
// button) over the strip and the canvas area on the page, with the pickers
// floating over the page's top edge. The view state lives in a
// CanvasViewModel made afresh with each view; the canvases live in the
// store.
class CanvasView : public QWidget
{
    Q_OBJECT
public:
    explicit CanvasView(AppModel& model, QWidget* parent = nullptr);
    ~CanvasView() override;

    AppModel& appModel() const { return m_app; }
    CanvasViewModel& state() const { return *m_state; }
    TitleMenu* titleMenu() const { return m_titleMenu; }
    NewButton* newButton() const { return m_newButton; }
    CanvasStrip* strip() const { return m_strip; }
    CanvasArea* area() const { return m_area; }
    CanvasPickers* pickers() const { return m_pickers; }
    CanvasFiles* files() const { return m_files; }
    CanvasPinch* pinch() const { return m_pinch; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateTitle();

    AppModel& m_app;
    CanvasViewModel* m_state;
    TitleMenu* m_titleMenu;
    NewButton* m_newButton;
    CanvasStrip* m_strip;
    PageStyle* m_page;
    CanvasArea* m_area;
    CanvasPickers* m_pickers;
    CanvasFiles* m_files;
    CanvasPinch* m_pinch;
};
