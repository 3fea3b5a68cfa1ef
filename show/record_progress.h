#pragma once

#include <string>

// Progress of a long offline render (record mode, video): at most one update
// a second. On a terminal the update rewrites one line; when standard output
// is a file or a pipe every update is a line of its own, so that a log stays
// readable.

// "1h 02m 05s", "3m 07s", "12s".
std::string formatDuration(double seconds);

// "frame 12 of 3031, show time 0.367 s, 2.35 frames/s, 21m 23s left"
std::string formatRecordProgress(int done, int total, double showTime, double framesPerSecond, double secondsLeft);

// Starts the clock for `total` frames. `verb` starts each line ("Recording").
void startRecordProgress(int total, const char* verb);

// Called after each finished frame: `done` frames of the total, the last one
// showing `showTime`. Prints when a second has passed since the last update.
void reportRecordProgress(int done, double showTime);

// Ends a pending terminal line, so that the next message starts on its own.
void finishRecordProgressLine();

// Seconds since startRecordProgress.
double recordSecondsElapsed();
