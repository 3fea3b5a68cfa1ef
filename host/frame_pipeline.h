#pragma once

#include <cstdint>
#include <string_view>

// The timeline (`timeline`, `sceneCount`, `TimelineScene`) is generated from
// shaders/programs.txt with the program table.
#include "generated/show_tables.h"

// The scene shown at show time t.
int sceneAt(double t);

// The index of the scene called `name` (in any case), or -1.
int sceneNamed(std::string_view name);

extern double currentTime; // the show time of the frame being drawn, seconds
extern double endTime;     // the last show time that is drawn
extern double faderValues[8];

// The off-screen image. The screen passes read the image the pass before them
// drew, so it lives in two textures the passes draw into in turn: the scene
// draws into 0, post-process reads 0 and draws into 1, the overlay reads 1
// and draws into 0, the final pass reads 0.
extern uint32_t screenFramebuffer[2];
extern uint32_t screenTexture[2];
extern uint32_t fontTexture;

// Creates both off-screen targets at screenWidth x screenHeight; leaves the
// first one bound.
void createScreenTarget();

// Draws the full-screen quad with the current program into the current target.
void drawQuad();

// Draws the frame of currentTime through the four passes into the window's
// back buffer. Returns false, drawing nothing, once currentTime is past endTime.
bool renderFrame();

// The main loop: shows frames for the demo clock until the show ends or the
// window is closed. Returns 0 when the window was closed.
int runMainLoop();
