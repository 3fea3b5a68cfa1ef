#pragma once

// The DemoClock: the show time every frame is drawn for, read once per frame
// by the main loop. It is the playback position (audio/playback.h) in frames,
// what the listener hears now, times 1/44100, plus the show time at which
// playback started. So pausing the sound pauses the picture, and a slow frame
// skips ahead in the picture instead of letting picture and sound drift apart.
double readDemoClock();

// Show time of `playedFrames` frames heard since playback started at
// playbackOffset. Counts of 2^31 frames and more are as positive as any other.
double demoClockTime(double playedFrames);
