#pragma once

#include <string>

// The bar's progress (loadingProgress) lives with the soundtrack renderer,
// which moves it on block by block.
#include "audio/show_state.h"

// Builds everything the show needs, ending every unit of work with
// finishLoadingUnit: links the loading bar, compiles every row, links every
// program (printing the logs of failures), creates the off-screen target,
// uploads the font texture and renders the soundtrack block by block, then,
// for a show that plays (`showPlays`), opens the audio output (only with a
// soundtrack to play) and the MIDI devices. A run that needs no sound (a
// still frame) passes false to skip the soundtrack. An offline render (a
// still frame, a recording, a video, the soundtrack written to a file)
// passes false for `showPlays`: it opens no audio or MIDI system at all, so
// that neither ALSA, PulseAudio nor JACK is started or heard from.
void runLoadingSequence(bool withSoundtrack = true, bool showPlays = true);

// Draws one loading-bar frame for loadingProgress into the window's back
// buffer (nothing is shown yet).
void renderLoadingBar();

// renderLoadingBar, then pumpMessages: the frame is shown and pending window
// messages are handled. A window closed meanwhile ends the program (code 0),
// as Escape and the right mouse button do.
void drawLoadingBar();

// The end of one unit of work of the loading phase. Draws the bar when
// loadingBarFrameDue says so (and the bar is shown at all); otherwise only
// handles pending window messages, so leaving works at any point of loading.
// `firstOrLast` marks the first and the last frame of the phase, which are
// always drawn.
void finishLoadingUnit(bool firstOrLast);

// Whether bar frames are drawn. A headless run has nobody to show them to and
// draws none; messages are pumped all the same.
extern bool loadingBarShown;

// On a software renderer a full-screen bar frame can cost seconds, more than
// most units of work. A frame is due when it is the first or last of the
// phase, when the last bar frame cost no more than the work done since then,
// or when bar frames are cheap anyway (a display refresh or so, as on any
// graphics card): the bar never takes much more than half of the phase.
constexpr double cheapBarFrameSeconds = 0.025;
bool loadingBarFrameDue(double lastFrameCost, double workSinceFrame, bool firstOrLast);

// The clock the pacing reads, in seconds from any fixed point; a steady clock
// unless replaced (a fake cost source in tests).
extern double (*loadingClock)();

// What the loading phase spent, as the pacing saw it.
struct LoadingBarStats {
    int framesDrawn = 0;
    int framesSkipped = 0;
    double barSeconds = 0.0;  // drawing and showing bar frames
    double workSeconds = 0.0; // everything between them
};
extern LoadingBarStats loadingBarStats;

// A still of the bar: links the loading-bar program as loading starts, draws
// the bar at `progress` and writes it to `fileName` as a 24-bit BMP. Returns
// false when the file could not be written.
bool writeLoadingBarStill(float progress, const char* fileName, std::string& error);
