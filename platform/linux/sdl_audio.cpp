// The audio output on Linux, through SDL2 audio: a callback on SDL's audio
// thread copies the region out piece by piece and counts the frames it has
// handed over; the position heard is read from that count.

#include "platform/audio_device.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int framesPerSecond = 44100;
constexpr int channels = 2;

// Frames per device buffer asked for: 23 ms at 44100 Hz, short enough for a
// close clock and long enough for the audio thread on a busy machine.
constexpr int requestedBufferFrames = 1024;

bool audioSystemStarted = false;
SDL_AudioDeviceID device = 0;
int bufferFrames = 0;

int64_t nowTicks()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The region and how far it has been handed over. They belong to the audio
// thread while the device runs; playAudioRegion changes them only with the
// device locked.
const int16_t* regionData = nullptr;
uint64_t queuedFrames = 0;
uint64_t handedFrames = 0;

// What the last callback did, published to the main thread without locking
// (a sequence lock: odd while being written): the frames handed before and
// after it, and when it ran.
std::atomic<uint32_t> snapshotSequence{0};
std::atomic<uint64_t> snapshotBefore{0};
std::atomic<uint64_t> snapshotAfter{0};
std::atomic<int64_t> snapshotTicks{0};

// The main thread's last reading, so that the position never goes back.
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
// of the region, silence once it is played out.
void fillDeviceBuffer(void*, Uint8* stream, int length)
{
    const int64_t ticks = nowTicks();
    const uint64_t wanted = uint64_t(length) / 4u;
    const uint64_t frames = std::min(wanted, queuedFrames - handedFrames);
    if (frames > 0)
        SDL_memcpy(stream, regionData + 2u * handedFrames, size_t(frames) * 4u);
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
    const double elapsed = double(nowTicks() - ticks) * 1e-9 * framesPerSecond;
    double heard = double(before) - bufferFrames + elapsed;
    heard = std::clamp(heard, 0.0, double(after));
    lastHeard = std::max(lastHeard, heard);
    return lastHeard;
}

} // namespace

bool openAudioDevice(std::string& error)
{
    closeAudioDevice();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    audioSystemStarted = true;
    SDL_AudioSpec wanted{};
    wanted.freq = framesPerSecond;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = Uint8(channels);
    wanted.samples = requestedBufferFrames;
    wanted.callback = fillDeviceBuffer;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the device needs. A device
    // opens paused, so it stays silent until a region plays.
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        error = SDL_GetError();
        closeAudioDevice();
        return false;
    }
    bufferFrames = obtained.samples;
    return true;
}

uint32_t audioDeviceId()
{
    return device;
}

int audioDeviceBufferFrames()
{
    return bufferFrames;
}

void playAudioRegion(const int16_t* data, uint64_t frames, bool paused)
{
    if (device == 0)
        return;
    SDL_LockAudioDevice(device);
    regionData = frames > 0 ? data : nullptr;
    queuedFrames = regionData ? frames : 0u;
    handedFrames = 0;
    publishSnapshot(0, 0, nowTicks());
    SDL_UnlockAudioDevice(device);
    lastHeard = 0.0;
    SDL_PauseAudioDevice(device, paused ? 1 : 0);
}

void setAudioDevicePaused(bool paused)
{
    if (device != 0)
        SDL_PauseAudioDevice(device, paused ? 1 : 0);
}

double audioFramesHeard()
{
    return heardOnDevice();
}

uint64_t audioFramesTaken()
{
    uint64_t before = 0, after = 0;
    int64_t ticks = 0;
    readSnapshot(before, after, ticks);
    return after;
}

void closeAudioDevice()
{
    // Closing waits for a running callback, so the audio thread is done with
    // the region before it is forgotten.
    if (device != 0)
        SDL_CloseAudioDevice(device);
    if (audioSystemStarted)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioSystemStarted = false;
    device = 0;
    bufferFrames = 0;
    lastHeard = 0.0;
    regionData = nullptr;
    queuedFrames = 0;
    handedFrames = 0;
    publishSnapshot(0, 0, nowTicks());
}
