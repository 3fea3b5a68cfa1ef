#include "audio/demo_clock.h"

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

double startShowTime = 0.0;
Clock::time_point startedAt = Clock::now();
bool clockPaused = false;
double pausedAt = 0.0;

double elapsed()
{
    return std::chrono::duration<double>(Clock::now() - startedAt).count();
}

} // namespace

void startDemoClock(double showTime)
{
    startShowTime = showTime;
    startedAt = Clock::now();
    pausedAt = showTime;
}

double readDemoClock()
{
    return clockPaused ? pausedAt : startShowTime + elapsed();
}

void pauseDemoClock()
{
    if (clockPaused)
        return;
    pausedAt = readDemoClock();
    clockPaused = true;
}

void resumeDemoClock()
{
    if (!clockPaused)
        return;
    clockPaused = false;
    startDemoClock(pausedAt);
}
