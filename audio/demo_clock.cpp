#include "audio/demo_clock.h"

#include "audio/playback.h"

double demoClockTime(double playedFrames)
{
    // The step is 1/44100 itself, not derived from the sample rate constant.
    return playedFrames * (1.0 / 44100.0) + playbackOffset;
}

double readDemoClock()
{
    return demoClockTime(playbackPosition());
}
