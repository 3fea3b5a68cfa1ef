#pragma once

// What the layers above read and write while the show runs, kept here, in the
// lowest layer that writes it: playback sets the times, the soundtrack
// renderer moves the loading bar on.

extern double currentTime; // the show time of the frame being drawn, seconds
extern double endTime;     // the last show time that is drawn

// The loading bar's progress, from 0 to about 0.75.
extern float loadingProgress;
