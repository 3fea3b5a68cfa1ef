#pragma once

#include "platform/demo_settings.h"

#include <cstdint>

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

// Called with SDL's device id when an audio output device goes away (SDL
// reports it as an event), when set: playback sets it, so that the show
// goes on without the device.
extern void (*audioDeviceRemoved)(uint32_t device);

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
// waiting, and leaves when a signal that stops the program has come
// (platform/interrupts.h).
// Returns 0 when the window was closed, 1 otherwise.
int pumpMessages();

// The keyboard and mouse table of the show window.
void handleDemoEvent(const SDL_Event& event);

// Ends the process with `exitCode`: runs the functions given to atLeaveDemo
// (the last one given first), then SDL's shutdown, which puts the previous
// display mode back.
[[noreturn]] void leaveDemo(int exitCode);

// leaveDemo that prints `lastLine` (when not null) and a line break on stderr
// after those functions have run, before SDL's shutdown.
[[noreturn]] void leaveDemoSaying(int exitCode, const char* lastLine);

// Has leaveDemo call `release` on its way out, for units that hold devices
// which must be let go of (MIDI ports). A function given twice runs once, in
// the place of its last giving.
void atLeaveDemo(void (*release)());
