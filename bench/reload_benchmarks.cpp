// Live editing (--shader-dir): how long a changed row takes to come back on
// the screen.
//
// BM_ReloadRow/<row>
//     The rows are read from a copy of shaders/; every iteration rewrites the
//     row's file with one more comment line (so the compiler sees new text;
//     Mesa's on-disk shader cache is off, see bench_context.h) and calls
//     reloadRow: read and expand the files, compile the row, link every
//     program that attaches it. Time = that, in wall time. llvmpipe turns a
//     program into machine code at its first draw, so after the timed part
//     one 1 x 1 pixel draw with each new program follows; its wall time is
//     the counter first_draw_ms. Rows 44 (scene "Scale Balls", one program)
//     and 34 (the beat pulse, attached to eight programs).

#include "bench/bench_context.h"
#include "gpu/shader_reload.h"
#include "gpu/shader_tables.h"
#include "platform/gl.h"
#include "platform/gl_entry_points.h"
#include "show/frame_pipeline.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path folder = fs::temp_directory_path() / ("mirelda-reload-bench-" + std::to_string(getpid()));

void setUp()
{
    static bool done = false;
    if (done)
        return;
    openBenchContext(64, 36);
    fs::remove_all(folder);
    fs::copy(MIRELDA_SHADER_DIR, folder, fs::copy_options::recursive);
    std::string error;
    if (!readRowsFromFolder(folder.string(), error)) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        std::exit(1);
    }
    for (ProgramEntry& program : programTable)
        linkProgram(program);
    createScreenTarget();
    done = true;
}

void BM_ReloadRow(benchmark::State& state)
{
    setUp();
    const int row = int(state.range(0));
    const fs::path file = folder / shaderRowFiles[row];
    std::ostringstream original;
    original << std::ifstream(file).rdbuf();
    double firstDraw = 0.0;
    int edit = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(file) << original.str() << "// edit " << ++edit << "\n";
        state.ResumeTiming();
        if (!reloadRow(row))
            state.SkipWithError("the row did not reload");
        glFinish();
        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        glViewport(0, 0, 1, 1);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer[0]);
        for (const ProgramEntry& program : programTable)
            for (int k = 0; k < program.shaderCount; ++k)
                if (program.shaderRows[k] == row) {
                    gl.glUseProgram(program.handle);
                    drawQuad();
                    break;
                }
        glFinish();
        firstDraw += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    std::ofstream(file) << original.str();
    state.counters["first_draw_ms"] = firstDraw / double(state.iterations());
}

BENCHMARK(BM_ReloadRow)->Arg(44)->Arg(34)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
