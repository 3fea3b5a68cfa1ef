#pragma once

#include "platform/demo_settings.h"

union SDL_Event;

// Size in pixels of the chosen display mode; set once before the window opens.
extern int screenWidth;
extern int screenHeight;

// Enter toggles the debug view; Space toggles the pause of the show.
extern int showDebugInfo;
extern int paused;

// Called after Space has toggled `paused`, when set: playback sets it, so that
// the sound and the clock follow the flag.
extern void (*pauseChanged)();

enum class WindowKind {
    fullScreen, // borderless, display switched to the chosen mode
    windowed,   // a plain window on the desktop
    headless,   // no display at all: an off-screen surface (SDL's offscreen driver)
};

// Starts the video system. Returns false with a message in `error` when no
// display can be reached (for a non-headless run) or SDL fails.
bool startVideo(WindowKind kind, std::string& error);

// Opens the show window of `mode`, gives it a double-buffered GL context,
// loads the GL entry points and hides the cursor.
void createDemoWindow(const DisplayMode& mode, WindowKind kind);

// Shows the frame just drawn, then handles every pending event without
// waiting. Returns 0 when the window was closed, 1 otherwise.
int pumpMessages();

// The keyboard and mouse table of the show window.
void handleDemoEvent(const SDL_Event& event);

// Ends the process with `exitCode` through SDL's shutdown, which puts the
// previous display mode back.
[[noreturn]] void leaveDemo(int exitCode);
