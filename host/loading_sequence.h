#pragma once

// The bar's progress, from 0 to about 0.75.
extern float loadingProgress;

// Builds everything the show needs, redrawing the loading bar after every
// unit of work: links the loading bar, compiles every row, links every
// program (printing the logs of failures), creates the off-screen target,
// uploads the font texture and renders the soundtrack block by block. A run
// that needs no sound (a still frame) passes false to skip the soundtrack.
void runLoadingSequence(bool withSoundtrack = true);

// Draws one loading-bar frame into the window and pumps messages.
void drawLoadingBar();
