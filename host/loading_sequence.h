#pragma once

// The bar's progress, from 0 to about 0.75.
extern float loadingProgress;

// Builds everything the show needs, redrawing the loading bar after every
// unit of work: links the loading bar, compiles every row, links every
// program (printing the logs of failures), creates the off-screen target,
// uploads the font texture and renders the soundtrack block by block, then
// opens the audio output. A run that needs no sound (a still frame) passes
// false to skip the soundtrack; one that only writes the soundtrack to a file
// passes false for `withAudioOutput`. The audio output is opened only with a
// soundtrack to play.
void runLoadingSequence(bool withSoundtrack = true, bool withAudioOutput = true);

// Draws one loading-bar frame into the window and pumps messages.
void drawLoadingBar();
