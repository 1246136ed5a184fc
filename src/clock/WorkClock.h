#pragma once

#include <QObject>
#include <QTimer>

class Defaults;

// The work clock with its one-second tick, which lives as long as the app.
class WorkClock : public QObject
{
    Q_OBJECT
public:
    WorkClock(Defaults& defaults, bool startTimer, QObject* parent = nullptr);
    int remaining() const { return m_remaining; }

Q_SIGNALS:
    void ticked();

private:
    Defaults& m_defaults;
    QTimer m_tick;
    int m_remaining = 1500;
};
