#pragma once

// The SDL side of the show window, for the Linux backend and its tests.

#include <SDL2/SDL.h>

// Passes one SDL event to the show: keys and buttons through the key table
// (platform/demo_window.h), an audio output that went away to
// audioDeviceRemoved.
void handleDemoEvent(const SDL_Event& event);
