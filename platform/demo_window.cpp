// The show window's key table and the program's way out, the same for every
// backend.

#include "platform/demo_window.h"

#include "platform/console.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

int screenWidth = 0;
int screenHeight = 0;
int showDebugInfo = 0;
int paused = 0;
void (*pauseChanged)() = nullptr;
void (*audioDeviceRemoved)(uint32_t device) = nullptr;

namespace {

void (*releaseAtLeave[8])() = {};
int releaseAtLeaveCount = 0;

} // namespace

// leaveDemo never returns, so Escape and the right button cannot fall through into the pause
// toggle.
void handleDemoInput(DemoInput input)
{
    switch (input) {
    case DemoInput::enterKey:
        showDebugInfo = 1 - showDebugInfo;
        break;
    case DemoInput::escapeKey:
    case DemoInput::rightButton:
        leaveDemo(0);
    case DemoInput::spaceKey:
        paused = 1 - paused;
        if (pauseChanged)
            pauseChanged();
        break;
    }
}

void atLeaveDemo(void (*release)())
{
    // A function given again moves to the end: it runs first.
    int kept = 0;
    // Removes earlier copies of `release` and closes the gap. For example, giving A, B, then A
    // leaves B, A, so A runs first.
    for (int i = 0; i < releaseAtLeaveCount; ++i)
        if (releaseAtLeave[i] != release)
            releaseAtLeave[kept++] = releaseAtLeave[i];
    releaseAtLeaveCount = kept;
    // The table holds 8 functions; once full, a new function is not recorded.
    if (releaseAtLeaveCount < int(std::size(releaseAtLeave)))
        releaseAtLeave[releaseAtLeaveCount++] = release;
}

void leaveDemo(int exitCode)
{
    leaveDemoSaying(exitCode, nullptr);
}

void leaveDemoSaying(int exitCode, const char* lastLine)
{
    // The count drops before each call, so every function runs once, from the last given to the
    // first.
    while (releaseAtLeaveCount > 0)
        releaseAtLeave[--releaseAtLeaveCount]();
    // stdout is flushed before the last line goes to the error stream, so the final line comes
    // after all earlier messages.
    std::fflush(stdout);
    if (lastLine)
        printError("%s\n", lastLine);
    shutDownVideo();
    std::exit(exitCode);
}
