#pragma once

#include "platform/demo_settings.h"

#include <cstdint>
#include <string>

// The show window, its GL context and its messages. Each system's backend
// (platform/linux: SDL2; platform/win32: a Win32 window and WGL) provides
// startVideo, enumerateDisplayModes, createDemoWindow, the two pumps,
// lookUpGlEntryPoint and shutDownVideo; the key table and the way out are
// the same everywhere (platform/demo_window.cpp).

// Size in pixels of the chosen display mode; set once before the window opens.
extern int screenWidth;
extern int screenHeight;

// Enter toggles the debug view; Space toggles the pause of the show.
extern int showDebugInfo;
extern int paused;

// Called after Space has toggled `paused`, when set: playback sets it, so that
// the sound and the clock follow the flag.
extern void (*pauseChanged)();

// Called with the audio device's id (platform/audio_device.h) when the system
// reports that an audio output device went away, when set: playback sets it,
// so that the show goes on without the device.
extern void (*audioDeviceRemoved)(uint32_t device);

enum class WindowKind {
    fullScreen, // borderless, display switched to the chosen mode
    windowed,   // a plain window on the desktop
    headless,   // no display at all: an off-screen surface
};

// Starts the video system. Returns false with a message in `error` when no
// display can be reached (for a non-headless run) or the system fails.
bool startVideo(WindowKind kind, std::string& error);

// Opens the show window of `mode`, gives it a double-buffered GL context,
// loads the GL entry points and hides the cursor. A full-screen window
// switches the display to `mode` first; the previous mode comes back on
// every way out (leaveDemo, a signal, the console closed).
void createDemoWindow(const DisplayMode& mode, WindowKind kind);

// Shows the frame just drawn, then handles every pending message without
// waiting, and leaves when a signal that stops the program has come
// (platform/interrupts.h).
// Returns 0 when the window was closed, 1 otherwise.
int pumpMessages();

// Handles every pending message without showing a frame (the loading phase
// between two bar frames); the window closed ends the program with 0, a
// signal through leaveIfInterrupted.
void pumpMessagesWithoutFrame();

// What a key or button of the show window means. Keys pressed with Alt held
// are system keys and never reach the table; held keys repeat, and every
// repeat counts as a new press.
enum class DemoInput {
    enterKey,    // Return or the keypad's Enter: toggles the debug view
    escapeKey,   // ends the show (exit code 0)
    spaceKey,    // pauses or resumes the show
    rightButton, // the right mouse button: ends the show (exit code 0)
};

// The keyboard and mouse table of the show window.
void handleDemoInput(DemoInput input);

// The address of GL entry point `name` in the current context, null when the
// driver lacks it.
void* lookUpGlEntryPoint(const char* name);

// Ends the process with `exitCode`: runs the functions given to atLeaveDemo
// (the last one given first), then shutDownVideo, which puts the previous
// display mode back.
[[noreturn]] void leaveDemo(int exitCode);

// leaveDemo that prints `lastLine` (when not null) and a line break on stderr
// after those functions have run, before the video system shuts down.
[[noreturn]] void leaveDemoSaying(int exitCode, const char* lastLine);

// Has leaveDemo call `release` on its way out, for units that hold devices
// which must be let go of (MIDI ports). A function given twice runs once, in
// the place of its last giving.
void atLeaveDemo(void (*release)());

// Closes the window and the video system and puts the display mode back.
// Safe to call when nothing was started, and more than once.
void shutDownVideo();
