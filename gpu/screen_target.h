#pragma once

#include <cstdint>

// The off-screen image. The screen passes read the image the pass before them
// drew, so it lives in two textures the passes draw into in turn: the scene
// draws into 0, post-process reads 0 and draws into 1, the overlay reads 1
// and draws into 0, the final pass reads 0.
extern uint32_t screenFramebuffer[2];
extern uint32_t screenTexture[2];

// Creates both off-screen targets at screenWidth x screenHeight; leaves the
// first one bound.
void createScreenTarget();

// Draws the full-screen quad with the current program into the current target.
void drawQuad();

// drawQuad over a target of width x height pixels in strips of whole rows,
// about `stripPixels` pixels each, each finished before the next; between two
// it leaves when Ctrl+C or SIGTERM has come (platform/interrupts.h). So one
// long draw on a slow renderer cannot keep the program from leaving. The
// scissor only chooses which pixels are drawn, never what one holds.
void drawQuadInStrips(int width, int height, int stripPixels);
