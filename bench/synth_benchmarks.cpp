// Where the synthesizer's time goes: renders chosen stretches of the song
// with all tracks or with one track alone, on the GL it is given (llvmpipe
// when headless).
//
// BM_SynthStretch/<track>/<start>
//     Renders four S = 128 blocks (65536 frames, 1.486 s of audio) from the
//     block that holds second <start> (5, 20, 33, 40, 60, 80 or 95: the quiet
//     intro, its full part, the bar before the drums, three sections of the
//     fast part and the ending), each block a draw and a read-back as the
//     renderer makes them. <track> 0 ... 9 renders that track alone (the
//     synthesizer's source with the other tracks left at the start of playTrack);
//     10 renders all tracks, the real synthesizer; 11 skips every track (the
//     cost of the frame itself: tempo map, track search, output). Counters: track,
//     start, and ms_per_second: wall time per second of audio rendered.
//     The compile and link of each variant, and llvmpipe's code generation
//     at its first draw (a 16 x 16 warm-up draw), are not in the time.
//
// Run: build/bench/mirelda_synth_bench (add --benchmark_filter=/10/ for the
// whole synthesizer only).

#define GL_GLEXT_PROTOTYPES
#include "audio/soundtrack.h"
#include "bench/bench_context.h"
#include "data/sequence_data.h"
#include "platform/demo_window.h"
#include "platform/gl.h"
#include "show/frame_pipeline.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int size = 128;
constexpr int blocksPerStretch = 4;
constexpr int allTracks = 10;
constexpr int noTrack = 11;

void openContext()
{
    openBenchContext(64, 36);
}

// The synthesizer, or a variant of it that plays one track alone.
uint32_t programFor(int track)
{
    static std::map<int, uint32_t> built;
    if (built.count(track))
        return built[track];
    std::string source = sfxSource;
    if (track != allTracks) {
        // The function that plays one track, left at once for the tracks not
        // wanted.
        const std::string start = "void playTrack(int trk, int kind)\n{";
        size_t at = source.find(start);
        if (at == std::string::npos) {
            std::fprintf(stderr, "bench: playTrack is not in the synthesizer's source\n");
            std::exit(1);
        }
        source.insert(at + start.size(), track == noTrack ? std::string("\nreturn;\n")
                                                          : "\nif (trk != " + std::to_string(track) + ") return;\n");
    }
    const char* text = source.c_str();
    uint32_t shader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    uint32_t program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != 1) {
        std::fprintf(stderr, "bench: the variant for track %d does not link\n", track);
        std::exit(1);
    }
    return built[track] = program;
}

struct Target {
    uint32_t framebuffer = 0, texture = 0, sequence = 0;
};

const Target& target()
{
    static Target made;
    if (made.framebuffer)
        return made;
    glGenTextures(1, &made.sequence);
    glBindTexture(GL_TEXTURE_2D, made.sequence);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, sequenceData);
    glGenTextures(1, &made.texture);
    glBindTexture(GL_TEXTURE_2D, made.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &made.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, made.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, made.texture, 0);
    return made;
}

void drawBlock(uint32_t program, const Target& into, int block, int pixels, std::vector<unsigned char>& read)
{
    glBindFramebuffer(GL_FRAMEBUFFER, into.framebuffer);
    glUseProgram(program);
    glViewport(0, 0, pixels, pixels);
    glUniform1f(glGetUniformLocation(program, "iSampleRate"), float(sampleRate));
    glUniform1f(glGetUniformLocation(program, "iBlockOffset"), float(block * size * size));
    glUniform1f(glGetUniformLocation(program, "iTexSize"), float(size));
    glUniform1i(glGetUniformLocation(program, "iSequence"), 0);
    glUniform1f(glGetUniformLocation(program, "iSequenceWidth"), 64.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, into.sequence);
    drawQuad();
    glReadPixels(0, 0, pixels, pixels, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
}

void BM_SynthStretch(benchmark::State& state)
{
    openContext();
    const int track = int(state.range(0));
    const int start = int(state.range(1));
    uint32_t program = programFor(track);
    const Target& into = target();
    std::vector<unsigned char> pixels(size_t(size) * size * 4);
    const int firstBlock = int(start * double(sampleRate)) / (size * size);
    drawBlock(program, into, firstBlock, 16, pixels);

    for (auto _ : state) {
        Clock::time_point begin = Clock::now();
        for (int block = firstBlock; block < firstBlock + blocksPerStretch; ++block)
            drawBlock(program, into, block, size, pixels);
        double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        state.SetIterationTime(seconds);
        double audio = double(blocksPerStretch * size * size) / sampleRate;
        state.counters["track"] = track;
        state.counters["start"] = start;
        state.counters["ms_per_second"] = seconds * 1e3 / audio;
    }
}

void stretches(benchmark::internal::Benchmark* bench)
{
    for (int track = 0; track <= noTrack; ++track)
        for (int start : {5, 20, 33, 40, 60, 80, 95})
            bench->Args({track, start});
}

BENCHMARK(BM_SynthStretch)->Apply(stretches)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
