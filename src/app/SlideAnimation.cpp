#include "app/SlideAnimation.h"

#include "core/PanelSlide.h"

#include <algorithm>

SlideAnimation::SlideAnimation(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SlideAnimation::tick);
}

void SlideAnimation::start(int fromHeight, int targetHeight, double seconds, std::function<void()> completion)
{
    // A slide that replaces a running one (a click while the panel closes)
    // keeps the running one's next tick, so the cadence has no gap.
    const int pendingTick = m_timer.isActive() ? m_timer.remainingTime() : -1;
    stop();
    m_from = fromHeight;
    m_target = targetHeight;
    m_seconds = seconds;
    m_completion = std::move(completion);
    m_running = true;
    m_clock.start();
    m_timer.start(pendingTick >= 0 ? std::max(1, pendingTick) : PanelSlide::nextTickDelayMs(0));
}

void SlideAnimation::stop()
{
    m_timer.stop();
    m_completion = nullptr;
    m_running = false;
}

void SlideAnimation::tick()
{
    const double elapsed = m_clock.nsecsElapsed() / 1e9;
    const double p = PanelSlide::progress(elapsed, m_seconds);
    if (p < 1)
        m_timer.start(PanelSlide::nextTickDelayMs(elapsed));
    else
        m_running = false;
    // Take the completion first: whatever the handlers do (even start a new
    // slide), this slide's completion runs at most once.
    std::function<void()> done = p < 1 ? nullptr : std::exchange(m_completion, nullptr);
    Q_EMIT heightChanged(PanelSlide::heightAt(m_from, m_target, p));
    if (done)
        done();
}
