#include "audio/playback.h"

#include "audio/show_state.h"
#include "audio/soundtrack.h"
#include "generated/show_tables.h"
#include "platform/console.h"
#include "platform/demo_window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>

uint32_t audioDevice = 0;
double playbackOffset = 0.0;
WaveHeader waveHeader;
int deviceBufferFrames = 0;

namespace {

using Clock = std::chrono::steady_clock;

// Frames per device buffer asked for: 23 ms at 44100 Hz, short enough for a
// close clock and long enough for the audio thread on a busy machine.
constexpr int requestedBufferFrames = 1024;

bool audioSystemStarted = false;
bool started = false; // playback started (on the device or the wall clock)

int64_t nowTicks()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// --- The device side. The queue fields belong to the audio thread while the
// device runs; startPlayback changes them only with the device locked.
uint64_t queuedFrames = 0;
uint64_t handedFrames = 0;

// What the last callback did, published to the main thread without locking
// (a sequence lock: odd while being written): the frames handed before and
// after it, and when it ran.
std::atomic<uint32_t> snapshotSequence{0};
std::atomic<uint64_t> snapshotBefore{0};
std::atomic<uint64_t> snapshotAfter{0};
std::atomic<int64_t> snapshotTicks{0};

// The main thread's last reading, so that the clock never goes back.
double lastHeard = 0.0;

void publishSnapshot(uint64_t before, uint64_t after, int64_t ticks)
{
    const uint32_t sequence = snapshotSequence.load(std::memory_order_relaxed);
    snapshotSequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    snapshotBefore.store(before, std::memory_order_relaxed);
    snapshotAfter.store(after, std::memory_order_relaxed);
    snapshotTicks.store(ticks, std::memory_order_relaxed);
    snapshotSequence.store(sequence + 2, std::memory_order_release);
}

void readSnapshot(uint64_t& before, uint64_t& after, int64_t& ticks)
{
    for (;;) {
        const uint32_t first = snapshotSequence.load(std::memory_order_acquire);
        before = snapshotBefore.load(std::memory_order_relaxed);
        after = snapshotAfter.load(std::memory_order_relaxed);
        ticks = snapshotTicks.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((first & 1u) == 0 && snapshotSequence.load(std::memory_order_relaxed) == first)
            return;
    }
}

// Runs on SDL's audio thread with the device locked: copies the next frames
// of the queued region, silence once it is played out.
void fillDeviceBuffer(void*, Uint8* stream, int length)
{
    const int64_t ticks = nowTicks();
    const uint64_t wanted = uint64_t(length) / 4u;
    const uint64_t frames = std::min(wanted, queuedFrames - handedFrames);
    if (frames > 0)
        SDL_memcpy(stream, waveHeader.data + 2u * handedFrames, size_t(frames) * 4u);
    SDL_memset(stream + frames * 4u, 0, size_t(uint64_t(length) - frames * 4u));
    publishSnapshot(handedFrames, handedFrames + frames, ticks);
    handedFrames += frames;
}

// The frames handed by the last callback start to be heard once the buffer
// before them has played: one device buffer after the callback ran. Between
// callbacks the position advances at the sample rate, up to what has been
// handed over (after a pause the device plays out its buffer, then silence).
double heardOnDevice()
{
    uint64_t before = 0, after = 0;
    int64_t ticks = 0;
    readSnapshot(before, after, ticks);
    const double elapsed = double(nowTicks() - ticks) * 1e-9 * sampleRate;
    double heard = double(before) - deviceBufferFrames + elapsed;
    heard = std::clamp(heard, 0.0, double(after));
    lastHeard = std::max(lastHeard, heard);
    return lastHeard;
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

// SDL reports that output device `device` went away.
void followDeviceRemoval(uint32_t device)
{
    if (device != 0 && device == audioDevice)
        continueWithoutDevice();
}

} // namespace

void continueWithoutDevice()
{
    if (audioDevice == 0)
        return;
    // What has been heard so far is where the wall clock takes over.
    const double heard = started ? heardOnDevice() : 0.0;
    SDL_CloseAudioDevice(audioDevice);
    audioDevice = 0;
    deviceBufferFrames = 0;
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

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        printMessage("++++ No audio output (%s): the show runs on the system clock, without sound.\n", SDL_GetError());
        return;
    }
    audioSystemStarted = true;
    SDL_AudioSpec wanted{};
    wanted.freq = sampleRate;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = Uint8(channelCount);
    wanted.samples = requestedBufferFrames;
    wanted.callback = fillDeviceBuffer;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the device needs. A device
    // opens paused, so it stays silent until playback starts.
    audioDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (audioDevice == 0) {
        printMessage("++++ No audio output (%s): the show runs on the system clock, without sound.\n", SDL_GetError());
        return;
    }
    deviceBufferFrames = obtained.samples;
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
    lastHeard = 0.0;
    if (audioDevice == 0) {
        wallFramesAtResume = 0.0;
        wallResumedAt = nowTicks();
        wallRunning = paused == 0;
        return;
    }

    SDL_LockAudioDevice(audioDevice);
    int first = int(double(sampleRate) * start);
    first = std::max(0, std::min(first, totalFrames - 1));
    // Without any soundtrack nothing is handed over (and the clock stands at
    // `start`); the show always renders one before it opens the device.
    const uint64_t frames = totalFrames > 0 && sampleBuffer ? uint64_t(totalFrames - first) : 0u;
    waveHeader.data = frames > 0 ? sampleBuffer + 2 * size_t(first) : nullptr;
    waveHeader.bufferLength = frames * 4u;
    queuedFrames = frames;
    handedFrames = 0;
    publishSnapshot(0, 0, nowTicks());
    SDL_UnlockAudioDevice(audioDevice);
    // Space may have been pressed before the start: play only when the show
    // is not paused, so that the next press resumes what it paused.
    SDL_PauseAudioDevice(audioDevice, paused);
}

void pausePlayback()
{
    if (audioDevice != 0) {
        SDL_PauseAudioDevice(audioDevice, 1);
    } else if (wallRunning) {
        wallFramesAtResume = wallClockFrames();
        wallRunning = false;
    }
}

void resumePlayback()
{
    if (!started)
        return; // the device stays silent, and the wall clock stopped, until playback starts
    if (audioDevice != 0) {
        SDL_PauseAudioDevice(audioDevice, 0);
    } else if (!wallRunning) {
        wallResumedAt = nowTicks();
        wallRunning = true;
    }
}

double playbackPosition()
{
    return audioDevice != 0 ? heardOnDevice() : wallClockFrames();
}

uint64_t framesConsumed()
{
    if (audioDevice == 0)
        return uint64_t(wallClockFrames());
    uint64_t before = 0, after = 0;
    int64_t ticks = 0;
    readSnapshot(before, after, ticks);
    return after;
}

void closeAudioOutput()
{
    if (audioDevice != 0)
        SDL_CloseAudioDevice(audioDevice);
    if (audioSystemStarted)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioSystemStarted = false;
    audioDevice = 0;
    deviceBufferFrames = 0;
    started = false;
    wallRunning = false;
    wallFramesAtResume = 0.0;
    lastHeard = 0.0;
    waveHeader = {};
    queuedFrames = 0;
    handedFrames = 0;
    publishSnapshot(0, 0, nowTicks());
}
