#pragma once

#include <cstdint>
#include <string_view>

// The timeline (`timeline`, `sceneCount`, `TimelineScene`) is generated from
// shaders/programs.txt with the program table.
#include "generated/show_tables.h"

// The show time (currentTime, endTime), the off-screen targets, the quad and
// the font texture the passes draw with come from the layers below.
#include "audio/show_state.h"
#include "gpu/font_texture.h"
#include "gpu/screen_target.h"

// The scene shown at show time t.
int sceneAt(double t);

// The index of the scene called `name` (in any case), or -1.
int sceneNamed(std::string_view name);

extern double faderValues[8]; // the scenes' iFader0..7: stay 0, controllers never reach a scene

// Draws the frame of currentTime through the four passes into the window's
// back buffer. Returns false, drawing nothing, once currentTime is past endTime.
bool renderFrame();

// Offline renders (still frames, recordings, videos), whose every frame is
// read back anyway, set this: then each pass is drawn in strips of about
// 65536 pixels and Ctrl+C or SIGTERM leaves between two, instead of waiting
// for frames that take minutes on a software renderer at big sizes. The
// pictures stay the same. The live show draws each pass whole.
extern bool drawInStrips;

// The full-screen quad of a pass, whole or in strips (drawInStrips).
void drawPassQuad();

// The main loop: shows frames for the demo clock until the show ends or the
// window is closed. Returns 0 when the window was closed.
int runMainLoop();
