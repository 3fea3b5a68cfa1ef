// Benchmark of the soundtrack render on the GL it is given (llvmpipe when
// headless), at each block size the settings offer.
//
// BM_SoundtrackRender/<S>
//     Wall time to render the whole soundtrack in S x S blocks: every
//     renderSoundtrackBlock call (draw, read-back into the sample buffer,
//     conversion), one after the other as the loading sequence makes them, up
//     to glFinish. The set-up (song upload, target, synthesizer compile and
//     link) is not in the time; its wall time is the counter setup_ms. The
//     loading-bar frames that the show draws between blocks are not included.
//     Counters: blocks, and ms_per_block = time / blocks.
//     One iteration per size: a render of the real synthesizer takes long.
//
// Run: build/bench/mirelda_soundtrack_bench (add --benchmark_filter=/128 to
// pick one size). The renderer's console messages are printed as well.

#include "audio/soundtrack.h"
#include "bench/bench_context.h"
#include "platform/demo_settings.h"
#include "platform/demo_window.h"
#include "platform/gl.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

void openContext()
{
    openBenchContext(64, 36);
}

void BM_SoundtrackRender(benchmark::State& state)
{
    openContext();
    const int size = int(state.range(0));
    demoSettings.sfxTextureSize = float(size);
    demoSettings.samplesPerBlock = size * size;
    demoSettings.mute = 0;
    for (auto _ : state) {
        std::free(sampleBuffer);
        sampleBuffer = nullptr;
        Clock::time_point setupStart = Clock::now();
        setupSoundtrack();
        glFinish();
        double setup = secondsSince(setupStart);

        Clock::time_point start = Clock::now();
        for (int block = 0; block < blockCount; ++block)
            renderSoundtrackBlock(block);
        glFinish();
        double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        state.counters["setup_ms"] = setup * 1e3;
        state.counters["blocks"] = blockCount;
        state.counters["ms_per_block"] = seconds * 1e3 / blockCount;
    }
}

BENCHMARK(BM_SoundtrackRender)
    ->Arg(128)
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
