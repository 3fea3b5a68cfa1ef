// The audio output in a browser: Web Audio. The whole region becomes one
// AudioBuffer (44100 Hz, two channels of floats) played from its start by an
// AudioBufferSourceNode, and the position is the context's own clock at the
// output: the context time the listener hears now, less the context time at
// which the region's first frame is heard. Pausing suspends the context,
// whose clock holds meanwhile, so the position holds with it.
//
// The context is the page's when it made one inside the user's click
// (Module.mireldaAudioContext, made with Module.mireldaNewAudioContext; a
// browser lets a page start its sound only after a gesture), else one made
// here. Whichever it is, it is the device:
// closing the device closes it.
//
// Besides the interface, the page gets two calls, for its tests and for
// whoever embeds it: Module.mireldaAudioClock(), the seconds of the region
// heard now (null while no region plays), and Module.mireldaAudioState(),
// the context's state ('running', 'suspended', 'closed') or 'none'.

#include "platform/audio_device.h"

#include "platform/demo_window.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>

namespace {

// What audioDeviceId reports while the context is open: one output at a time.
const uint32_t openDeviceId = 1;

bool deviceOpen = false;

// How long the browser may take to start the context's sound, in its own
// milliseconds (performance.now), while the program yields to it.
const double startLimitMs = 2000.0;

// The context's state as openAudioDevice waits on it.
enum ContextState : int { contextMissing = 0, contextSuspended = 1, contextRunning = 2, contextClosed = 3 };

// clang-format off

// The output's state and the page's two calls, set up once when the runtime
// starts.
EM_JS(void, installAudioOutput, (), {
    const output = {
        context: null, // the AudioContext while the device is open
        source: null,  // the region's AudioBufferSourceNode while one plays
        frames: 0,     // the region's frames
        start: 0,      // the context time at which its frame 0 is heard
        heard: 0,      // frames of it heard at the last look
        resumedAt: 0,  // performance.now() at the last resume()
        lost: null     // the context's statechange listener
    };

    // From the context time rendered (currentTime) to the context time
    // heard: the context's own processing and the output's.
    output.latency = function () {
        const context = output.context;
        if (!context)
            return 0;
        const base = context.baseLatency > 0 ? context.baseLatency : 0;
        const device = context.outputLatency > 0 ? context.outputLatency : 0;
        return base + device;
    };

    // Frames of the region heard now: never less than at the last look, at
    // most the region's frames; held while the context is not running.
    output.heardFrames = function () {
        const context = output.context;
        if (!context || !output.source || context.state !== 'running')
            return output.heard;
        let time = null;
        // The output's timestamp says which context time the device plays at
        // which moment of performance.now(); from it the time heard now
        // advances smoothly between the device's callbacks. One taken before
        // the last resume() still has the moment the sound stopped.
        if (typeof context.getOutputTimestamp === 'function') {
            const stamp = context.getOutputTimestamp();
            if (stamp && stamp.contextTime > 0 && stamp.performanceTime >= output.resumedAt) {
                time = stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
                time = Math.min(time, context.currentTime);
            }
        }
        if (time === null)
            time = context.currentTime - output.latency();
        const frames = Math.min(Math.max((time - output.start) * 44100, 0), output.frames);
        if (frames > output.heard)
            output.heard = frames;
        return output.heard;
    };

    output.stopSource = function () {
        const source = output.source;
        output.source = null;
        if (!source)
            return;
        try {
            source.stop();
        } catch (error) {
        }
        source.disconnect();
    };

    output.resume = function () {
        output.resumedAt = performance.now();
        output.context.resume().catch(function () {});
    };

    Module.mireldaAudioOutput = output;
    // A new context at the soundtrack's rate where the browser allows it:
    // null without Web Audio; throws when the browser refuses one. The page
    // makes the show's context with it inside the user's click.
    Module.mireldaNewAudioContext = function () {
        const Context = window.AudioContext || window.webkitAudioContext;
        if (!Context)
            return null;
        try {
            return new Context({sampleRate: 44100});
        } catch (error) {
            return new Context();
        }
    };
    Module.mireldaAudioClock = function () {
        return output.source ? output.heardFrames() / 44100 : null;
    };
    Module.mireldaAudioState = function () {
        return output.context ? output.context.state : 'none';
    };
});

// Takes the page's context or makes one and asks it to run. Returns 1, or 0
// with the reason in `reason` (`size` bytes).
EM_JS(int, startAudioContext, (char* reason, int size), {
    const output = Module.mireldaAudioOutput;
    let context = Module.mireldaAudioContext;
    if (!context || context.state === 'closed') {
        try {
            context = Module.mireldaNewAudioContext();
        } catch (error) {
            stringToUTF8('the browser refused an audio context: ' + String(error.message || error), reason, size);
            return 0;
        }
        if (!context) {
            stringToUTF8('this browser has no Web Audio', reason, size);
            return 0;
        }
        Module.mireldaAudioContext = context;
    }
    output.context = context;
    output.source = null;
    output.frames = 0;
    output.start = 0;
    output.heard = 0;
    // Closed by anyone else (the page, the browser), the output is gone: the
    // show goes on without it, unless the program has ended meanwhile.
    output.lost = function () {
        if (output.context !== context || context.state !== 'closed' || ABORT || runtimeExited)
            return;
        Module['_mireldaAudioContextClosed']();
    };
    context.addEventListener('statechange', output.lost);
    output.resume();
    return 1;
});

EM_JS(int, audioContextState, (), {
    const context = Module.mireldaAudioOutput.context;
    if (!context)
        return 0;
    return context.state === 'running' ? 2 : context.state === 'closed' ? 3 : 1;
});

// Lets go of the context: stops the region and closes it. Nothing when none
// is held.
EM_JS(void, releaseAudioContext, (), {
    const output = Module.mireldaAudioOutput;
    const context = output.context;
    if (!context)
        return;
    output.stopSource();
    context.removeEventListener('statechange', output.lost);
    output.context = null;
    output.lost = null;
    output.frames = 0;
    output.heard = 0;
    if (context.state !== 'closed')
        context.close().catch(function () {});
    Module.mireldaAudioContext = undefined;
});

EM_JS(void, playRegion, (const int16_t* data, double frames, int paused), {
    const output = Module.mireldaAudioOutput;
    const context = output.context;
    output.stopSource();
    output.frames = 0;
    output.heard = 0;
    if (paused)
        context.suspend().catch(function () {});
    else if (context.state !== 'running')
        output.resume();
    if (frames <= 0)
        return;
    // The wasm heap's view as it is now (the heap may have grown since any
    // view was taken); nothing here allocates in the heap.
    const samples = HEAP16;
    const first = data >> 1;
    const buffer = context.createBuffer(2, frames, 44100);
    const left = buffer.getChannelData(0);
    const right = buffer.getChannelData(1);
    const scale = 1 / 32768;
    for (let frame = 0, at = first; frame < frames; ++frame, at += 2) {
        left[frame] = samples[at] * scale;
        right[frame] = samples[at + 1] * scale;
    }
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(context.destination);
    // A little ahead of the context time being rendered, so that frame 0
    // plays at exactly this time however late the audio thread takes the
    // start: a start in the past would play from frame 0 at once, later than
    // the time remembered.
    output.start = context.currentTime + 0.1;
    source.start(output.start);
    output.source = source;
    output.frames = frames;
});

EM_JS(void, pauseContext, (int paused), {
    const output = Module.mireldaAudioOutput;
    if (!output.context)
        return;
    if (paused)
        output.context.suspend().catch(function () {});
    else
        output.resume();
});

EM_JS(double, framesHeardNow, (), {
    return Module.mireldaAudioOutput.heardFrames();
});

EM_JS(double, latencySeconds, (), {
    return Module.mireldaAudioOutput.latency();
});

EM_JS(double, regionFrames, (), {
    return Module.mireldaAudioOutput.frames;
});

// clang-format on

struct InstallAtStart {
    InstallAtStart()
    {
        installAudioOutput();
    }
} installAtStart;

int latencyFrames()
{
    return int(std::lround(latencySeconds() * 44100.0));
}

} // namespace

// The context was closed by someone else: as a device that went away.
extern "C" EMSCRIPTEN_KEEPALIVE void mireldaAudioContextClosed()
{
    if (!deviceOpen)
        return;
    if (audioDeviceRemoved)
        audioDeviceRemoved(openDeviceId);
    else
        closeAudioDevice();
}

bool openAudioDevice(std::string& error)
{
    closeAudioDevice();
    char reason[256] = {};
    if (!startAudioContext(reason, int(sizeof reason))) {
        error = reason;
        return false;
    }
    // resume() takes effect on the audio thread; without a gesture the
    // browser may hold the context suspended for good.
    const double deadline = emscripten_get_now() + startLimitMs;
    int state = audioContextState();
    while (state == contextSuspended && emscripten_get_now() < deadline) {
        emscripten_sleep(10);
        state = audioContextState();
    }
    if (state != contextRunning) {
        releaseAudioContext();
        error = state == contextClosed ? "the page closed its sound before it started"
                                       : "the browser did not let the page start its sound";
        return false;
    }
    deviceOpen = true;
    // The sound stops with the program, however it ends.
    atLeaveDemo(closeAudioDevice);
    return true;
}

uint32_t audioDeviceId()
{
    return deviceOpen ? openDeviceId : 0;
}

int audioDeviceBufferFrames()
{
    return deviceOpen ? latencyFrames() : 0;
}

void playAudioRegion(const int16_t* data, uint64_t frames, bool startPaused)
{
    if (!deviceOpen)
        return;
    playRegion(data, data ? double(frames) : 0.0, startPaused ? 1 : 0);
}

void setAudioDevicePaused(bool pause)
{
    if (deviceOpen)
        pauseContext(pause ? 1 : 0);
}

double audioFramesHeard()
{
    return deviceOpen ? framesHeardNow() : 0.0;
}

uint64_t audioFramesTaken()
{
    if (!deviceOpen)
        return 0;
    const double taken = std::min(framesHeardNow() + latencyFrames(), regionFrames());
    return uint64_t(taken);
}

void closeAudioDevice()
{
    deviceOpen = false;
    releaseAudioContext();
}
