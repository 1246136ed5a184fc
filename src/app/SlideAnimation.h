#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Drives one slide of the panel: 60 ticks a second on the monotonic clock,
// each telling the new height. Starting a slide replaces the running one,
// whose completion is dropped and never called.
class SlideAnimation : public QObject
{
    Q_OBJECT
public:
    explicit SlideAnimation(QObject* parent = nullptr);

    void start(int fromHeight, int targetHeight, double seconds, std::function<void()> completion = {});
    // Stops without calling the completion.
    void stop();
    bool isRunning() const { return m_running; }
    int targetHeight() const { return m_target; }

Q_SIGNALS:
    void heightChanged(int height);

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    std::function<void()> m_completion;
    double m_from = 0;
    int m_target = 0;
    double m_seconds = 0;
    bool m_running = false;
};
