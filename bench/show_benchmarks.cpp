// Benchmarks of the show on the GL it is given (llvmpipe when headless).
//
// All of them share one headless 320 x 180 window, built the way the show
// builds its own before a still frame: the window and context, then the
// loading sequence (every row compiled, every program linked, the off-screen
// targets created, the font uploaded).
//
// BM_CompileAndLinkAll
//     Wall time to compile all shader rows and link all programs from
//     scratch, up to glFinish. Every iteration throws the previous GL objects
//     away first (untimed), so nothing is reused. Mesa's on-disk shader cache
//     would turn later compiles into look-ups, so it is switched off unless
//     MESA_SHADER_CACHE_DISABLE is already set in the environment. llvmpipe
//     turns a program into machine code only at its first draw; that part is
//     not in this number (the frame benchmarks warm it up before measuring).
//
// BM_Frame320x180/<show time>
//     One full frame: renderFrame() with its four passes, then glFinish().
//     Time = wall time of the frame. CPU = CPU time of the calling thread
//     only: the host's own code plus the GL driver's work on that thread
//     (state checks, setting up the draws), but not llvmpipe's rasteriser
//     threads, which do the shading.
//
// BM_SceneFrame320x180/<show time in ms>
//     One full frame at two show times in every scene, for comparing builds
//     scene by scene: "Logo Vantrel" 0.5 and 6.5 s, "Festrane Graffiti" 13 and
//     35 s, "Scale Balls" 40 and 55 s, "Cube Sausage" 62 and 78 s, "Greetings"
//     83.15 and 90 s, "Credits" 94 and 100 s. A few frames each.
//
// BM_FestraneVsOpening320x180/<show time>
//     The same frame at 5 s (opening scene) and at 13 and 35 s (scene
//     "Festrane Graffiti" near its start and its end), for their ratio.
//
// BM_GreetingsLogo320x180/<show time in ms>
//     One full frame of the scene "Greetings" with one logo on the central
//     tile, in the middle of its two beats: at 86.01 s the cheapest logo
//     (dgreetlogo8, five boxes), at 83.15 s the costliest (dgreetlogo4, a
//     point list of 92 segments looped over at every step of a ray through the
//     central tile). Only rays through that tile pay for the logo, so the two
//     differ by less than the frame-to-frame noise of a busy machine. Only 2
//     frames each: a frame takes seconds on llvmpipe.
//
// BM_Credits320x180/<show time>
//     The same frame in the scene "Credits" at 93 s (its first beat), 96 s
//     and 100 s (past the end of the tempo map), a few frames each.
//
// BM_Pass320x180/<pass>/<show time in ms>
//     One of the four passes of a frame alone, drawn again over the images
//     the untimed frame before it left: pass 0 the scene, 1 post-process,
//     2 text overlay (with the default FSAA factor 36: 36 taps a pixel), 3
//     final output. The scene "Logo Vantrel" at 0.5 s (the camera inside the
//     small logo, every ray soon on a wall) and 6.5 s (mid-swing, far out in
//     the room); the screen passes at 0.5 s, the overlay also at 9.5 s (with
//     the caption). A few frames each.
//
// BM_FrameHostOverhead/<show time>
//     The same frame with the viewport cut to 1 x 1 pixel, so the shading all
//     but vanishes and what is left is the cost of issuing the frame: the
//     host's calls, the driver, and the hand-offs between the passes (each
//     pass reads the texture the pass before drew, so the driver waits for
//     it). Time and CPU are those of that tiny frame. Right before it, the
//     same run draws full-size frames for a moment, so that the counters
//     compare the two from one run: full_ms is the full frame's wall time and
//     host_share = tiny frame / full frame, the part of a frame's time that
//     faster shaders could not win back.

#include "bench/bench_context.h"
#include "gpu/shader_tables.h"
#include "platform/demo_settings.h"
#include "platform/demo_window.h"
#include "platform/gl.h"
#include "platform/gl_entry_points.h"
#include "show/frame_pipeline.h"
#include "show/loading_sequence.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int frameWidth = 320;
constexpr int frameHeight = 180;

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The first broken row or program, or an empty string when all are fine.
std::string tableFailure()
{
    for (int i = 0; i < shaderCount; ++i)
        if (shaderTable[i].status != 1)
            return "shader row " + std::to_string(i) + " does not compile";
    for (int i = 0; i < programCount; ++i)
        if (programTable[i].status != 1)
            return "program " + std::to_string(i) + " does not link";
    return {};
}

// Opens the window and runs the loading sequence on first use. Returns false
// (and marks the benchmark failed) when the show cannot be built.
bool openShow(benchmark::State& state)
{
    static bool opened = false;
    if (!opened) {
        openBenchContext(frameWidth, frameHeight);
        runLoadingSequence(false); // frames need no soundtrack
        opened = true;
    }
    std::string failure = tableFailure();
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return false;
    }
    return true;
}

// Frees every row and program and marks them uncompiled, so that the next
// compileShader and linkProgram really build them again.
void discardTables()
{
    static const auto deleteProgram =
        reinterpret_cast<PFNGLDELETEPROGRAMPROC>(SDL_GL_GetProcAddress("glDeleteProgram"));
    static const auto deleteShader =
        reinterpret_cast<PFNGLDELETESHADERPROC>(SDL_GL_GetProcAddress("glDeleteShader"));
    gl.glUseProgram(0);
    for (ProgramEntry& program : programTable) {
        deleteProgram(program.handle);
        std::free(program.log);
        program.handle = 0;
        program.status = 0;
        program.logLength = 0;
        program.log = nullptr;
    }
    for (ShaderEntry& row : shaderTable) {
        deleteShader(row.handle);
        std::free(row.log);
        row.handle = 0;
        row.status = 0;
        row.logLength = 0;
        row.log = nullptr;
    }
    glFinish();
}

void BM_CompileAndLinkAll(benchmark::State& state)
{
    if (!openShow(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        discardTables();
        state.ResumeTiming();

        for (ShaderEntry& row : shaderTable)
            compileShader(row);
        for (ProgramEntry& program : programTable)
            linkProgram(program);
        glFinish();
    }
    std::string failure = tableFailure();
    if (!failure.empty())
        state.SkipWithError(failure.c_str());
}
BENCHMARK(BM_CompileAndLinkAll)->Iterations(3)->Unit(benchmark::kMillisecond);

// Sets the show time (seconds), names the scene and draws one untimed frame,
// so that llvmpipe has built the machine code of every pass before anything
// is measured. Returns false when the frame fails.
bool prepareFrameAt(benchmark::State& state, double seconds)
{
    if (!openShow(state))
        return false;
    currentTime = seconds;
    state.SetLabel(timeline[sceneAt(currentTime)].name);
    glViewport(0, 0, frameWidth, frameHeight);
    bool drawn = renderFrame();
    glFinish();
    if (!drawn || glGetError() != GL_NO_ERROR) {
        state.SkipWithError("the frame does not draw");
        return false;
    }
    return true;
}

// The show time from the argument, in seconds.
bool prepareFrame(benchmark::State& state)
{
    return prepareFrameAt(state, static_cast<double>(state.range(0)));
}

// One show time per scene.
void showTimes(benchmark::internal::Benchmark* benchmark)
{
    for (int t : {5, 20, 40, 70, 85, 95})
        benchmark->Arg(t);
    // The calling thread is mostly idle while llvmpipe draws, so the run
    // length is counted in wall time, not in its CPU time.
    benchmark->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
}

void BM_Frame320x180(benchmark::State& state)
{
    if (!prepareFrame(state))
        return;
    for (auto _ : state) {
        renderFrame();
        glFinish();
    }
}
BENCHMARK(BM_Frame320x180)->Apply(showTimes);

void BM_GreetingsLogo320x180(benchmark::State& state)
{
    if (!prepareFrameAt(state, static_cast<double>(state.range(0)) / 1000.0))
        return;
    for (auto _ : state) {
        renderFrame();
        glFinish();
    }
}
BENCHMARK(BM_GreetingsLogo320x180)
    ->Arg(86010)
    ->Arg(83150)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SceneFrame320x180(benchmark::State& state)
{
    if (!prepareFrameAt(state, static_cast<double>(state.range(0)) / 1000.0))
        return;
    for (auto _ : state) {
        renderFrame();
        glFinish();
    }
}
BENCHMARK(BM_SceneFrame320x180)
    ->Arg(500)
    ->Arg(6500)
    ->Arg(13000)
    ->Arg(35000)
    ->Arg(40000)
    ->Arg(55000)
    ->Arg(62000)
    ->Arg(78000)
    ->Arg(83150)
    ->Arg(90000)
    ->Arg(94000)
    ->Arg(100000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The scene "Festrane Graffiti" at 13 s (its first beats, low slabs) and at 35 s
// (the tallest slabs), next to the opening scene at 5 s, in one run.
BENCHMARK(BM_Frame320x180)
    ->Name("BM_FestraneVsOpening320x180")
    ->Arg(5)
    ->Arg(13)
    ->Arg(35)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->UseRealTime();

// The scene "Credits" at three show times: the picture does not change but for
// the emblem's light, so the cost should not either.
BENCHMARK(BM_Frame320x180)
    ->Name("BM_Credits320x180")
    ->Arg(93)
    ->Arg(96)
    ->Arg(100)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Draws pass `pass` of the frame at currentTime into its target, set up as
// renderFrame sets it up.
void drawPass(int pass)
{
    const double t = currentTime;
    auto setFloat = [](const ProgramEntry& program, const char* name, double value) {
        gl.glUniform1f(uniformLocation(program, name), static_cast<float>(value));
    };
    auto setInt = [](const ProgramEntry& program, const char* name, int value) {
        gl.glUniform1i(uniformLocation(program, name), value);
    };
    auto bind = [](GLenum unit, uint32_t texture) {
        gl.glActiveTexture(unit);
        glBindTexture(GL_TEXTURE_2D, texture);
    };
    const int programs[4] = {timeline[sceneAt(t)].program, postProcessProgram, textOverlayProgram,
                             finalOutputProgram};
    const uint32_t targets[4] = {screenFramebuffer[0], screenFramebuffer[1], screenFramebuffer[0], 0};
    const ProgramEntry& program = programTable[programs[pass]];
    gl.glBindFramebuffer(GL_FRAMEBUFFER, targets[pass]);
    gl.glUseProgram(program.handle);
    gl.glUniform2f(uniformLocation(program, "iResolution"), float(frameWidth), float(frameHeight));
    setFloat(program, "iTime", pass == 0 ? t - timeline[sceneAt(t)].startTime : t);
    if (pass == 0)
        for (const char* fader : {"iFader0", "iFader1", "iFader2", "iFader3", "iFader4", "iFader5", "iFader6",
                                  "iFader7"})
            setFloat(program, fader, 0.0);
    if (pass > 0) {
        setInt(program, "iChannel0", 0);
        setInt(program, "iFont", 1);
        setFloat(program, "iFontWidth", 26.0);
        setFloat(program, "iFSAA", demoSettings.fsaa);
        setInt(program, "iShowDebugInfo", 0);
        bind(GL_TEXTURE0, screenTexture[pass == 1 ? 0 : pass == 2 ? 1 : 0]);
        bind(GL_TEXTURE1, fontTexture);
    }
    drawQuad();
}

void BM_Pass320x180(benchmark::State& state)
{
    if (!prepareFrameAt(state, static_cast<double>(state.range(1)) / 1000.0))
        return;
    const int pass = static_cast<int>(state.range(0));
    const char* const names[4] = {"scene", "post-process", "text overlay", "final output"};
    state.SetLabel(std::string(names[pass]) + (pass == 0 ? std::string(", ") + timeline[sceneAt(currentTime)].name : ""));
    for (auto _ : state) {
        drawPass(pass);
        glFinish();
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
BENCHMARK(BM_Pass320x180)
    ->Args({0, 500})
    ->Args({0, 6500})
    ->Args({1, 500})
    ->Args({2, 500})
    ->Args({2, 9500})
    ->Args({3, 500})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Wall time of one full-size frame, averaged over at least 3 frames and
// 0.2 seconds.
double fullFrameSeconds()
{
    glViewport(0, 0, frameWidth, frameHeight);
    int frames = 0;
    Clock::time_point start = Clock::now();
    Clock::time_point now = start;
    while (frames < 3 || secondsBetween(start, now) < 0.2) {
        renderFrame();
        glFinish();
        ++frames;
        now = Clock::now();
    }
    return secondsBetween(start, now) / frames;
}

void BM_FrameHostOverhead(benchmark::State& state)
{
    if (!prepareFrame(state))
        return;
    const double fullSeconds = fullFrameSeconds();

    glViewport(0, 0, 1, 1);
    Clock::time_point start = Clock::now();
    for (auto _ : state) {
        renderFrame();
        glFinish();
    }
    const double tinySeconds = secondsBetween(start, Clock::now()) / static_cast<double>(state.iterations());

    state.counters["full_ms"] = fullSeconds * 1e3;
    state.counters["host_share"] = tinySeconds / fullSeconds;
}
BENCHMARK(BM_FrameHostOverhead)->Apply(showTimes);

} // namespace

BENCHMARK_MAIN();
