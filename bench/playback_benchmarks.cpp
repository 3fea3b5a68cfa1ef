// Benchmarks of the show clock against the audio device, on SDL's "disk"
// driver (which takes the samples at real-time pace, here into /dev/null) and
// its "dummy" driver, with a silent made-up soundtrack. No GL is needed.
//
// BM_ReadDemoClock/<source>
//     Cost of one readDemoClock(), the main loop's one clock read per frame,
//     while the sound plays on the disk driver (device) or with no device
//     (wall clock).
//
// BM_ClockAgainstDevice/<driver>
//     Plays 4 s. Every millisecond it compares the clock with what the device
//     has taken from the sample buffer (framesConsumed):
//       lag_mean_ms, lag_min_ms, lag_max_ms   consumed - heard, in ms: the
//                                             latency the clock accounts for
//       buffer_ms                             one device buffer
//     Then, in a loop paced like 60 frames a second, the clock's step from
//     frame to frame against the wall clock's step:
//       jitter_rms_ms, jitter_max_ms          of (clock step - wall step)
//       steps_rms_ms                          the same for a clock that only
//                                             counts consumed frames (no
//                                             buffer accounting, no
//                                             smoothing between callbacks)
//       rate                                  clock seconds per wall second
//
// Run: build-X/bench/mirelda_playback_bench

#include "audio/demo_clock.h"
#include "audio/playback.h"
#include "audio/soundtrack.h"
#include "platform/audio_device.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<int16_t> silentSong(size_t(20 * 44100) * 2);

const char* const drivers[] = {"disk", "dummy"};

double seconds(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

void openOn(const char* driver)
{
    sampleBuffer = silentSong.data();
    totalFrames = int(silentSong.size() / 2);
    if (driver) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    } else {
        setenv("SDL_AUDIODRIVER", "none", 1); // no such driver: the wall clock stands in
    }
    openAudioOutput();
    startPlayback(0.0, 101.0);
}

void BM_ReadDemoClock(benchmark::State& state)
{
    openOn(state.range(0) == 0 ? "disk" : nullptr);
    state.SetLabel(audioDeviceId() != 0 ? "device" : "wall clock");
    for (auto _ : state)
        benchmark::DoNotOptimize(readDemoClock());
    closeAudioOutput();
}
BENCHMARK(BM_ReadDemoClock)->Arg(0)->Arg(1);

void BM_ClockAgainstDevice(benchmark::State& state)
{
    const char* driver = drivers[state.range(0)];
    for (auto _ : state) {
        openOn(driver);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));

        double lagSum = 0.0, lagMin = 1e9, lagMax = -1e9;
        int lagCount = 0;
        const Clock::time_point lagEnd = Clock::now() + std::chrono::seconds(2);
        while (Clock::now() < lagEnd) {
            const double heard = playbackPosition();
            const double consumed = double(framesConsumed());
            const double lag = (consumed - heard) / 44.1;
            lagSum += lag;
            lagMin = std::min(lagMin, lag);
            lagMax = std::max(lagMax, lag);
            ++lagCount;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }

        double sumSq = 0.0, worst = 0.0, naiveSumSq = 0.0;
        int steps = 0;
        double lastClock = readDemoClock(), lastNaive = double(framesConsumed()) / 44100.0;
        double lastWall = seconds(Clock::now());
        const double firstClock = lastClock, firstWall = lastWall;
        Clock::time_point next = Clock::now();
        for (int frame = 0; frame < 120; ++frame) {
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
            const double clock = readDemoClock();
            const double naive = double(framesConsumed()) / 44100.0;
            const double wall = seconds(Clock::now());
            const double error = (clock - lastClock) - (wall - lastWall);
            const double naiveError = (naive - lastNaive) - (wall - lastWall);
            sumSq += error * error;
            naiveSumSq += naiveError * naiveError;
            worst = std::max(worst, std::abs(error));
            ++steps;
            lastClock = clock;
            lastNaive = naive;
            lastWall = wall;
        }
        state.counters["lag_mean_ms"] = lagSum / lagCount;
        state.counters["lag_min_ms"] = lagMin;
        state.counters["lag_max_ms"] = lagMax;
        state.counters["buffer_ms"] = audioDeviceBufferFrames() / 44.1;
        state.counters["jitter_rms_ms"] = 1000.0 * std::sqrt(sumSq / steps);
        state.counters["jitter_max_ms"] = 1000.0 * worst;
        state.counters["steps_rms_ms"] = 1000.0 * std::sqrt(naiveSumSq / steps);
        state.counters["rate"] = (lastClock - firstClock) / (lastWall - firstWall);
        closeAudioOutput();
    }
    state.SetLabel(driver);
}
BENCHMARK(BM_ClockAgainstDevice)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
