#pragma once

#include <string>

#include <sys/types.h>

// An X display for tests of the settings dialog: the one DISPLAY names, or a
// virtual one (Xvfb, 1280 x 1024) started for this process and ended when it
// exits. Sets DISPLAY. Returns false with a message when neither is there.
bool ensureXDisplay(std::string& error);
// Starts a virtual X server (Xvfb, 1280 x 1024) on the first free display
// number, which ends with this process however it ends, and points DISPLAY
// at it. Returns its process id, or -1 with a message.
pid_t startVirtualXServer(std::string& error);
// True when the display is the virtual one this process started (no window
// manager, so windows sit exactly where they ask to be).
bool ownXDisplay();

// Starts watching top-level windows being mapped on the display.
bool watchXWindows(std::string& error);
// Waits up to `timeoutSeconds` for a top-level window titled `title` to be
// mapped and returns it (0 on timeout).
unsigned long waitForXWindow(const std::string& title, double timeoutSeconds);
// The number of top-level windows mapped since the last call to it or to
// waitForXWindow.
int countMappedXWindows();
// Presses and releases the first mouse button at (x, y) of `window`.
void clickXWindow(unsigned long window, int x, int y);
// Asks `window` to close, as a window manager's close button does.
void requestXWindowClose(unsigned long window);
