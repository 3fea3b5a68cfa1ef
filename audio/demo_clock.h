#pragma once

// The clock the show's frames take their time from. Until sound plays it is
// a monotonic wall clock that starts at a chosen show time and stands still
// while paused.

// Starts the clock at `showTime` seconds, running.
void startDemoClock(double showTime);

// The current show time in seconds.
double readDemoClock();

void pauseDemoClock();
void resumeDemoClock();
