#include "clock/WorkClock.h"

WorkClock::WorkClock(Defaults& defaults, bool startTimer, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &WorkClock::ticked);
    if (startTimer)
        m_tick.start();
}
