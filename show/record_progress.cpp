/*
 * Prints paced progress for an offline render, using state kept in this file. startRecordProgress
 * resets the clock, frame total, verb and terminal check, and registers finishRecordProgressLine
 * to run when the demo is left. reportRecordProgress then prints at most once a second, with the
 * rate and time left worked out from the elapsed time. finishRecordProgressLine ends a terminal
 * line that is still being rewritten.
 */
#include "show/record_progress.h"

#include "platform/console.h"
#include "platform/demo_window.h"
#include "platform/files.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point started;
Clock::time_point lastUpdate;
int totalFrames = 0;
const char* lineVerb = "Recording";
bool terminal = false;
bool linePending = false; // a terminal line without its line break

double secondsSince(Clock::time_point then)
{
    return std::chrono::duration<double>(Clock::now() - then).count();
}

} // namespace

std::string formatDuration(double seconds)
{
    // Rounds to the nearest second, and anything not positive counts as 0. For example, 3725.4
    // becomes 3725, which prints as "1h 02m 05s".
    long total = seconds > 0.0 ? std::lround(seconds) : 0;
    char text[48];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ldh %02ldm %02lds", total / 3600, total / 60 % 60, total % 60);
    else if (total >= 60)
        std::snprintf(text, sizeof text, "%ldm %02lds", total / 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%lds", total);
    return text;
}

std::string formatRecordProgress(int done, int total, double showTime, double framesPerSecond, double secondsLeft)
{
    char text[160];
    std::snprintf(text, sizeof text, "frame %d of %d, show time %.3f s, %.2f frames/s, %s left", done, total, showTime,
                  framesPerSecond, formatDuration(secondsLeft).c_str());
    return text;
}

void startRecordProgress(int total, const char* verb)
{
    started = Clock::now();
    lastUpdate = started;
    totalFrames = total;
    lineVerb = verb;
    terminal = standardOutputIsTerminal();
    linePending = false;
    // However the program ends meanwhile, its last line starts on a line of its own.
    atLeaveDemo(finishRecordProgressLine);
}

void reportRecordProgress(int done, double showTime)
{
    // lastUpdate starts equal to started, so nothing is printed during the first second.
    if (secondsSince(lastUpdate) < 1.0)
        return;
    lastUpdate = Clock::now();
    const double elapsed = secondsSince(started);
    const double rate = elapsed > 0.0 ? done / elapsed : 0.0;
    // Example: 100 of 400 frames done in 50 s gives 2 frames/s, so the 300 left take 150 s, shown
    // as "2m 30s".
    const double left = rate > 0.0 ? (totalFrames - done) / rate : 0.0;
    std::string line = formatRecordProgress(done, totalFrames, showTime, rate, left);
    if (terminal) {
        // Carriage return and erase to the end of the line: one line that updates.
        printMessage("\r%s: %s\x1b[K", lineVerb, line.c_str());
        linePending = true;
    } else {
        printMessage("%s: %s\n", lineVerb, line.c_str());
    }
}

void finishRecordProgressLine()
{
    if (linePending)
        printMessage("\n");
    // Cleared so that a second call, such as the one registered for leaving, adds no empty line.
    linePending = false;
}

double recordSecondsElapsed()
{
    return secondsSince(started);
}
