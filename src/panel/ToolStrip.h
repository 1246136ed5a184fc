#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QVariantAnimation;
class QWheelEvent;

// The one-line, sideways-scrolling row of small controls: the dock's tool
// icons and every tool's toolbar. It hides its scroll bar; while the pointer
// is over it, each end that still hides something shows an arrow that scrolls
// 110 points that way; the vertical scroll wheel scrolls it sideways; and it
// can keep one identified item in view. An item that takes the keyboard is
// scrolled into view; a tool strip's arrows are reached with Tab before and
// after its items (the dock keeps its own keys).
//
// The tool variant is meant to run on to the panel's edge: give it a layout
// slot that reaches 10 points past the content column.
class ToolStrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kArrowStep = 110;

    // `things` names what the strip holds, in the plural, for the arrow labels
    // of the tool variant ("favorites"); the dock variant has its own labels.
    ToolStrip(bool dock, const QString& things, QWidget* parent = nullptr);
    ~ToolStrip() override;

    bool isDock() const { return m_dock; }
    QString earlierLabel() const;
    QString moreLabel() const;

    // Appends an item; `id` names it for keep-in-view. The strip owns it.
    void addItem(QWidget* item, const QString& id = {});
    // Removes and deletes every item.
    void clearItems();
    QWidget* item(const QString& id) const;
    QList<QWidget*> items() const;
    QWidget* row() const { return m_row; }

    // The item to keep in view; empty for none. A change while the strip is
    // on screen scrolls (animated) on the next turn of the event loop.
    void setKeepInView(const QString& id);
    QString keepInView() const { return m_keepInView; }

    double offset() const { return m_offset; }
    double farthest() const { return m_farthest; }
    double contentWidth() const;

    // Scrolls by a horizontal distance, within 0 and farthest.
    void scrollBy(double distance, bool animated);
    void bringIntoView(bool animated);

    // The end arrows; each exists (is visible) only while there is more to see
    // on its side, and is drawn only while the pointer is over the strip.
    QAbstractButton* earlierArrow() const { return m_earlier; }
    QAbstractButton* moreArrow() const { return m_more; }
    bool isHovering() const { return m_hovering; }
    double arrowOpacity() const { return m_arrowOpacity; }

    // The wheel mapping: a mainly vertical movement over the strip scrolls it
    // sideways, coarse notches 10 points each, precise deltas point for point.
    // Returns whether the event was used (and is to be swallowed).
    bool handleWheel(QWheelEvent* event, const QWidget* receiver);

Q_SIGNALS:
    void offsetChanged(double offset);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void setOffset(double offset);
    void animateTo(double target, int durationMs);
    void relayout();
    void updateArrows();
    void setHovering(bool hovering);
    void scheduleKeepInView(bool animated);
    void bringIntoView(const QString& id, bool animated);
    void bringIntoView(QWidget* target, bool animated);
    void installMonitor();
    void removeMonitor();

    bool m_dock;
    QString m_things;
    QString m_keepInView;
    QWidget* m_viewport;
    QWidget* m_row;
    QHBoxLayout* m_rowLayout;
    QList<QPair<QPointer<QWidget>, QString>> m_items;
    QAbstractButton* m_earlier;
    QAbstractButton* m_more;
    QVariantAnimation* m_scroll;
    QVariantAnimation* m_fade;
    double m_offset = 0;
    double m_farthest = 0;
    double m_arrowOpacity = 0;
    bool m_hovering = false;
    bool m_monitoring = false;
};
