#pragma once

#include <cstdint>
#include <string>

// The audio output: 44100 Hz, stereo, signed 16-bit little-endian frames.
// One region of frames plays at a time, from its start, and its position
// counts the frames of it that have been heard. Each backend has its own
// (platform/linux: SDL2 audio, a callback copying the region out piece by
// piece; platform/win32: wave-out, the whole region written once, the
// position read from the device). The show's clock and its stand-in without
// a device live above (audio/playback.h).

// Opens the default output, silent until a region plays. Returns false with
// the system's reason in `error` when there is none. Opening again first
// closes what is open.
bool openAudioDevice(std::string& error);

// The open device's id (what audioDeviceRemoved reports, platform/
// demo_window.h), 0 while none is open.
uint32_t audioDeviceId();

// Frames the device holds beyond what the listener has heard: the size of
// one device buffer (0 without a device).
int audioDeviceBufferFrames();

// Replaces what plays with `frames` frames from `data` (none: silence) and
// puts the position back to 0. The region must stay in place while it plays.
// It plays unless `paused`.
void playAudioRegion(const int16_t* data, uint64_t frames, bool paused);

// Pauses or resumes the region; the position holds while paused.
void setAudioDevicePaused(bool paused);

// Frames of the region heard so far: advances smoothly at the sample rate
// while playing, never goes back, and stops at the region's end.
double audioFramesHeard();

// Frames the device has taken from the region so far (ahead of what is heard
// by up to two device buffers).
uint64_t audioFramesTaken();

// Closes the device and the audio system. Safe to call when none is open.
void closeAudioDevice();
