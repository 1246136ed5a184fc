#pragma once

#include "core/SettledFile.h"

// While it lives, stores made take another program's write within a moment
// instead of the half-second and seconds the app waits.
class QuickSettling
{
public:
    QuickSettling() { SettledFile::setDefaultTiming({60, 300, 3'000}); }
    ~QuickSettling() { SettledFile::setDefaultTiming(m_was); }
    QuickSettling(const QuickSettling&) = delete;
    QuickSettling& operator=(const QuickSettling&) = delete;

private:
    SettledFile::Timing m_was = SettledFile::defaultTiming();
};
