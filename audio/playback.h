#pragma once

#include <cstdint>

// Playback of the soundtrack through the audio device (platform/
// audio_device.h). The whole sample buffer, from the start frame of the
// chosen scene on, is handed to the device as one region, and the device
// counts the frames of it the listener has heard. From that count the show's
// clock (audio/demo_clock.h) is read.
//
// Without an audio device (none can be opened, or the sound is switched off)
// a monotonic wall clock stands in for the device: it "plays" 44100 frames a
// second from the start of playback and pauses and resumes the same way, so
// the show runs on in time without sound. The wall clock stands in while
// audioDeviceId() is 0; audioDeviceBufferFrames() is the device's buffer.

// Show time, in seconds, at which playback started; 0 until then.
extern double playbackOffset;

// The part of the sample buffer handed to the device: from `data` on,
// `bufferLength` bytes (4 per stereo frame). Empty until playback starts.
struct WaveHeader {
    const int16_t* data = nullptr;
    uint64_t bufferLength = 0;
};
extern WaveHeader waveHeader;

// Opens the default audio output for 44100 Hz stereo signed 16-bit samples,
// silent until playback starts, and sets currentTime = 0, playbackOffset = 0,
// endTime = 101.0. When no device can be opened it prints one line saying so
// and the wall clock stands in. Opening again first closes the device that is
// open, so each call starts from a fresh audio system.
void openAudioOutput();

// Starts playback at the start time of scene `index` (0 to 5) and the show
// ending at 101.0 s. A larger index (a negative one read as unsigned counts
// as large) prints "Midi scene override failed - index out of bounds: %d"
// without a line break and starts nothing.
void startAtScene(unsigned index);

// Stops whatever plays, sets endTime = `end` and playbackOffset = `start`,
// and hands the sample buffer from frame (int)(44100 x start) on (clamped to
// the buffer) to the device, which starts playing unless playback is paused.
// Without a device the wall clock starts at `start` instead.
void startPlayback(double start, double end);

// Pause and resume, called by the Space key after it has toggled `paused`
// (platform/demo_window.h; opening the output and starting playback set its
// pauseChanged to the one the flag asks for). Before playback starts they change nothing; playback
// then starts paused when `paused` is 1, so the flag and the device agree
// however often Space was pressed during loading.
void pausePlayback();
void resumePlayback();

// Frames heard since playback started: from the device, advancing smoothly
// and never going back (audioFramesHeard); without a device, the wall clock's
// count. 0 until playback starts.
double playbackPosition();

// Frames the device has taken from the sample buffer since playback started
// (what the device has consumed; ahead of what is heard by up to two device
// buffers). The wall clock's count without a device.
uint64_t framesConsumed();

// The device has gone away (the system reports it through an event, which
// the window's event handling passes on here): closes it and lets the wall
// clock go on from the time heard so far, paused or running as the show is,
// with one line saying so. Nothing happens without a device.
void continueWithoutDevice();

// Closes the device and the audio system, leaving no device open. The show
// never needs it (the process ends with the device playing); tests do.
void closeAudioOutput();
