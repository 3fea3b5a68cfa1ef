#include "audio/playback.h"

#include "audio/show_state.h"
#include "audio/soundtrack.h"
#include "generated/show_tables.h"
#include "platform/audio_device.h"
#include "platform/console.h"
#include "platform/demo_window.h"

#include <algorithm>
#include <chrono>
#include <string>

double playbackOffset = 0.0;
WaveHeader waveHeader;

namespace {

using Clock = std::chrono::steady_clock;

bool started = false; // playback started (on the device or the wall clock)

int64_t nowTicks()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

bool deviceOpen()
{
    return audioDeviceId() != 0;
}

// --- The wall clock that stands in without a device.
double wallFramesAtResume = 0.0;
int64_t wallResumedAt = 0;
bool wallRunning = false;

double wallClockFrames()
{
    if (!wallRunning)
        return wallFramesAtResume;
    return wallFramesAtResume + double(nowTicks() - wallResumedAt) * 1e-9 * sampleRate;
}

// Space has toggled `paused`: the device or the wall clock follows it.
void followPause()
{
    if (paused == 1)
        pausePlayback();
    else
        resumePlayback();
}

// The system reports that output device `device` went away.
void followDeviceRemoval(uint32_t device)
{
    if (device != 0 && device == audioDeviceId())
        continueWithoutDevice();
}

} // namespace

void continueWithoutDevice()
{
    if (!deviceOpen())
        return;
    // What has been heard so far is where the wall clock takes over.
    const double heard = started ? audioFramesHeard() : 0.0;
    closeAudioDevice();
    wallFramesAtResume = heard;
    wallResumedAt = nowTicks();
    wallRunning = started && paused == 0;
    printMessage("++++ Audio output lost: the show goes on from %.3f s on the system clock, without sound.\n",
                 heard * (1.0 / 44100.0) + playbackOffset);
}

void openAudioOutput()
{
    closeAudioOutput();
    pauseChanged = followPause;
    audioDeviceRemoved = followDeviceRemoval;
    currentTime = 0.0;
    playbackOffset = 0.0;
    endTime = songDuration;

    std::string error;
    if (!openAudioDevice(error))
        printMessage("++++ No audio output (%s): the show runs on the system clock, without sound.\n", error.c_str());
}

void startAtScene(unsigned index)
{
    if (index >= unsigned(sceneCount)) {
        printMessage("Midi scene override failed - index out of bounds: %d", int(index));
        return;
    }
    startPlayback(timeline[index].startTime, songDuration);
}

void startPlayback(double start, double end)
{
    pauseChanged = followPause;
    endTime = end;
    playbackOffset = start;
    started = true;
    if (!deviceOpen()) {
        wallFramesAtResume = 0.0;
        wallResumedAt = nowTicks();
        wallRunning = paused == 0;
        return;
    }

    int first = int(double(sampleRate) * start);
    first = std::max(0, std::min(first, totalFrames - 1));
    // Without any soundtrack nothing is handed over (and the clock stands at
    // `start`); the show always renders one before it opens the device.
    const uint64_t frames = totalFrames > 0 && sampleBuffer ? uint64_t(totalFrames - first) : 0u;
    waveHeader.data = frames > 0 ? sampleBuffer + 2 * size_t(first) : nullptr;
    waveHeader.bufferLength = frames * 4u;
    // Space may have been pressed before the start: play only when the show
    // is not paused, so that the next press resumes what it paused.
    playAudioRegion(waveHeader.data, frames, paused != 0);
}

void pausePlayback()
{
    if (deviceOpen()) {
        setAudioDevicePaused(true);
    } else if (wallRunning) {
        wallFramesAtResume = wallClockFrames();
        wallRunning = false;
    }
}

void resumePlayback()
{
    if (!started)
        return; // the device stays silent, and the wall clock stopped, until playback starts
    if (deviceOpen()) {
        setAudioDevicePaused(false);
    } else if (!wallRunning) {
        wallResumedAt = nowTicks();
        wallRunning = true;
    }
}

double playbackPosition()
{
    return deviceOpen() ? audioFramesHeard() : wallClockFrames();
}

uint64_t framesConsumed()
{
    return deviceOpen() ? audioFramesTaken() : uint64_t(wallClockFrames());
}

void closeAudioOutput()
{
    closeAudioDevice();
    started = false;
    wallRunning = false;
    wallFramesAtResume = 0.0;
    waveHeader = {};
}
