// What one loading-bar frame costs on the GL it is given (llvmpipe when
// headless): build/bench/mirelda_loading_bar_bench.
//
// BM_LoadingBarFrame/<width>/<height>
//     One bar frame as the loading phase draws it (row 38 over the whole
//     target, progress 0.5), then glFinish. Drawn into an off-screen target
//     of the given size, so that both sizes run in one program: the shading
//     is the whole cost on a software renderer; showing the frame (the swap)
//     is left out. One untimed frame first turns the program into machine
//     code (llvmpipe does that at the first draw).
//
// The ratio of the two sizes' times tells how the cost follows the pixel
// count (16 times as many at 1280 x 720); the pacing of the loading phase
// decides with such costs whether to draw a frame (bench/loading_phase.cpp
// measures the whole phase).

#include "bench/bench_context.h"
#include "gpu/shader_tables.h"
#include "platform/demo_window.h"
#include "platform/gl.h"
#include "platform/gl_entry_points.h"
#include "show/frame_pipeline.h"
#include "show/loading_sequence.h"

#include <benchmark/benchmark.h>

namespace {

void BM_LoadingBarFrame(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    openBenchContext(64, 36);
    ProgramEntry& bar = programTable[loadingBarProgram];
    if (bar.handle == 0)
        linkProgram(bar);
    if (bar.status != 1) {
        state.SkipWithError("the loading bar program does not link");
        return;
    }

    GLuint target = 0, framebuffer = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);

    auto frame = [&] {
        glViewport(0, 0, width, height);
        glClear(GL_COLOR_BUFFER_BIT);
        gl.glUseProgram(bar.handle);
        gl.glUniform2f(bar.uniforms[0].location, float(width), float(height));
        gl.glUniform1f(bar.uniforms[1].location, 0.5f);
        drawQuad();
        glFinish();
    };
    frame();
    for (auto _ : state)
        frame();
    state.counters["pixels"] = double(width) * double(height);
    gl.glUseProgram(0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
BENCHMARK(BM_LoadingBarFrame)
    ->Args({320, 180})
    ->Args({1280, 720})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
