// The audio output on Windows, through wave-out (winmm): the default output
// (WAVE_MAPPER) opened for 44100 Hz stereo 16-bit PCM, each region written
// to it in one piece with one header, and the position heard read back from
// the device. No callback and no thread of our own: everything runs on the
// calling thread. Limits: one header holds at most 4 GiB, so a region plays
// at most its first 2^30 frames (6.7 hours); wave-out gives no notice of a
// device that goes away (audioDeviceRemoved is never called here), so the
// position then just stands still.

#include "platform/audio_device.h"

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX 1
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int framesPerSecond = 44100;
constexpr int channels = 2;
constexpr int bytesPerFrame = channels * 2;

// The largest region one header can describe, in whole frames.
constexpr uint64_t largestRegionFrames = 0xFFFFFFFFu / bytesPerFrame;

// How far the position may be carried on past the device's last reading:
// a device that stops answering (played out, stalled, gone) holds the
// position within this much of where it last was.
constexpr double longestStepFrames = framesPerSecond / 10.0;

HWAVEOUT device = nullptr;
uint32_t deviceId = 0;
uint32_t lastDeviceId = 0;

// The one header of the region that plays; prepared while `headerPrepared`.
WAVEHDR header{};
bool headerPrepared = false;
uint64_t regionFrames = 0;
bool devicePaused = false;

// The device's position moves in steps (Wine's, every 10 ms by 441 frames).
// Between two steps the position heard is carried on at the sample rate
// from when the last step was seen, by no more than the size of the step
// before, so that it does not run ahead of the device's next reading. The
// first step after a start or a resume sets no size: it may be a jump (Wine's
// first reading after a start is already 4410 frames in).
uint64_t lastReading = 0;
Clock::time_point lastReadingSeen{};
bool readingMoved = false;
double lastStepFrames = 0.0;

// The last position given out, so that it never goes back.
double lastHeard = 0.0;

// Frames of the region the device has played, clamped to the region; false
// when the device does not answer. Asks for samples; a device that answers
// in another unit is asked for bytes.
bool readDevicePosition(uint64_t& frames)
{
    MMTIME time{};
    time.wType = TIME_SAMPLES;
    if (waveOutGetPosition(device, &time, sizeof time) != MMSYSERR_NOERROR)
        return false;
    if (time.wType == TIME_SAMPLES) {
        frames = time.u.sample;
    } else {
        if (time.wType != TIME_BYTES) {
            time = {};
            time.wType = TIME_BYTES;
            if (waveOutGetPosition(device, &time, sizeof time) != MMSYSERR_NOERROR || time.wType != TIME_BYTES)
                return false;
        }
        frames = time.u.cb / bytesPerFrame;
    }
    frames = std::min(frames, regionFrames);
    return true;
}

void forgetPosition()
{
    lastReading = 0;
    lastReadingSeen = Clock::now();
    readingMoved = false;
    lastStepFrames = 0.0;
    lastHeard = 0.0;
}

// Stops what plays and hands the header back, which waveOutReset has marked
// done.
void releaseRegion()
{
    waveOutReset(device);
    if (headerPrepared)
        waveOutUnprepareHeader(device, &header, sizeof header);
    headerPrepared = false;
    header = {};
    regionFrames = 0;
}

} // namespace

bool openAudioDevice(std::string& error)
{
    closeAudioDevice();
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = framesPerSecond;
    format.nAvgBytesPerSec = framesPerSecond * bytesPerFrame;
    format.nBlockAlign = bytesPerFrame;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    const MMRESULT result = waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (result != MMSYSERR_NOERROR) {
        device = nullptr;
        char text[MAXERRORLENGTH] = {};
        if (waveOutGetErrorTextA(result, text, sizeof text) != MMSYSERR_NOERROR || text[0] == '\0')
            std::snprintf(text, sizeof text, "wave-out error %u", unsigned(result));
        error = text;
        return false;
    }
    // Every opening gets an id of its own, never 0.
    deviceId = lastDeviceId = lastDeviceId + 1 != 0 ? lastDeviceId + 1 : 1;
    devicePaused = false;
    forgetPosition();
    return true;
}

uint32_t audioDeviceId()
{
    return deviceId;
}

int audioDeviceBufferFrames()
{
    // The position the device reports is what is heard.
    return 0;
}

void playAudioRegion(const int16_t* data, uint64_t frames, bool paused)
{
    if (!device)
        return;
    releaseRegion();
    forgetPosition();
    // Paused before the region is written, so that a paused start stays
    // silent at position 0; otherwise restarted after it, whether or not the
    // device was paused before.
    if (paused)
        waveOutPause(device);
    devicePaused = paused;
    if (data && frames > 0) {
        regionFrames = std::min(frames, largestRegionFrames);
        // The device only reads the region.
        header.lpData = reinterpret_cast<LPSTR>(const_cast<int16_t*>(data));
        header.dwBufferLength = DWORD(regionFrames * bytesPerFrame);
        headerPrepared = waveOutPrepareHeader(device, &header, sizeof header) == MMSYSERR_NOERROR;
        if (headerPrepared)
            waveOutWrite(device, &header, sizeof header);
        else
            regionFrames = 0;
    }
    if (!paused)
        waveOutRestart(device);
}

void setAudioDevicePaused(bool paused)
{
    if (!device || paused == devicePaused)
        return;
    if (paused) {
        // The position heard so far is where it holds.
        audioFramesHeard();
        waveOutPause(device);
    } else {
        waveOutRestart(device);
        lastReadingSeen = Clock::now();
        readingMoved = false;
        lastStepFrames = 0.0;
    }
    devicePaused = paused;
}

double audioFramesHeard()
{
    // While paused the position holds where the pause found it (Wine's
    // reading still catches up on a few milliseconds after the pause; the
    // first reading after the resume takes them in).
    if (!device || devicePaused)
        return lastHeard;
    const Clock::time_point now = Clock::now();
    uint64_t reading = lastReading;
    if (readDevicePosition(reading) && reading != lastReading) {
        if (readingMoved)
            lastStepFrames = std::min(double(reading - std::min(reading, lastReading)), longestStepFrames);
        readingMoved = true;
        lastReading = reading;
        lastReadingSeen = now;
    }
    const double elapsed = std::chrono::duration<double>(now - lastReadingSeen).count() * framesPerSecond;
    const double heard = std::min(double(lastReading) + std::min(elapsed, lastStepFrames), double(regionFrames));
    lastHeard = std::max(lastHeard, heard);
    return lastHeard;
}

uint64_t audioFramesTaken()
{
    // Wave-out holds the whole region: what it has taken from it is what it
    // has played.
    if (!device)
        return 0;
    uint64_t reading = lastReading;
    readDevicePosition(reading);
    return std::max(reading, lastReading);
}

void closeAudioDevice()
{
    if (device) {
        releaseRegion();
        waveOutClose(device);
    }
    device = nullptr;
    deviceId = 0;
    devicePaused = false;
    forgetPosition();
}
