// How quickly a control surface's message shows, and what the MIDI thread
// costs a frame: build/bench/mirelda_midi_bench (needs jackd).
//
// The run starts a JACK server of its own (dummy back end, sync mode, 256
// frames at 48 kHz: one process cycle is 5.3 ms), a device peer "APC40 mkII" (an RtMidi
// virtual output port) and opens the devices as the show does. Frames are
// drawn with stand-in main rows (a scene that sums its faders, passes that
// copy, a final pass that uses every fader and dial), so a frame costs
// about what the host and driver spend on it, not the ray marching: the
// setting where anything the MIDI thread took from the main thread would
// show most.
//
// BM_MidiToStdoutLine
//     From the peer's sendMessage of a control change until its line can be
//     read from standard output (a pipe). Manual time per message.
//
// BM_MidiToFaderValue
//     From the peer's sendMessage of a fader move until midiFader() returns
//     the new value, which is what the next frame hands to the final pass.
//
// BM_MidiToNextFrameUniform
//     From the peer's sendMessage until a frame, drawn one after another
//     (renderFrame + glFinish), has the value in the final pass's iFader0
//     (read back with glGetUniformfv). frames = frames drawn per message.
//
// BM_FrameWithMidiTraffic
//     Frame time (renderFrame + glFinish, 320 x 180) in alternating blocks of
//     frames without MIDI traffic and with the peer sending 1000 control
//     changes a second (the callbacks print each, into /dev/null here).
//     quiet_ms / busy_ms are the mean frame times, ratio = busy / quiet.

#define GL_GLEXT_PROTOTYPES
#include "bench/bench_context.h"
#include "show/frame_pipeline.h"
#include "platform/gl.h"
#include "platform/midi_input.h"
#include "gpu/screen_target.h"
#include "gpu/shader_tables.h"
#include "tests/support/fader_rows.h"
#include "tests/support/jack_server.h"
#include "tests/support/midi_peers.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

JackServer server;
std::unique_ptr<RtMidiOut> apcPeer;

bool setUp()
{
    static bool ready = [] {
        openBenchContext(320, 180);
        useFaderStandInRows();
        for (ProgramEntry& program : programTable)
            linkProgram(program);
        createScreenTarget();
        std::string error;
        if (!jackdInstalled() || !startJackServer(server, error, 256)) {
            std::fprintf(stderr, "bench: no JACK server: %s\n", error.c_str());
            return false;
        }
        apcPeer = openSendingPeer("APC40 mkII");
        openMidiDevices();
        currentTime = 1.0;
        // The first messages after the connection can be lost; wait until one came through.
        uint64_t before = apc40Controls.faders[15].load();
        return openMidiInputCount() == 1 &&
               sendUntilHeard([] { sendBytes(*apcPeer, {0xBF, 0x07, 0x00}); },
                              [&] { return apc40Controls.faders[15].load() != before; });
    }();
    return ready;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Standard output into `fd` while it lives.
struct StdoutTo {
    explicit StdoutTo(int fd)
    {
        std::fflush(stdout);
        saved = dup(1);
        dup2(fd, 1);
    }
    ~StdoutTo()
    {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
    int saved;
};

void BM_MidiToStdoutLine(benchmark::State& state)
{
    if (!setUp())
        return state.SkipWithError("no JACK server");
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return state.SkipWithError("no pipe");
    {
        StdoutTo redirect(pipeFds[1]);
        std::string pending;
        unsigned char value = 0;
        for (auto _ : state) {
            value = static_cast<unsigned char>((value + 1) % 128);
            auto sent = Clock::now();
            sendBytes(*apcPeer, {0xB0, 0x31, value});
            size_t end;
            while ((end = pending.find('\n')) == std::string::npos) {
                char buffer[512];
                ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
                if (n > 0)
                    pending.append(buffer, size_t(n));
            }
            state.SetIterationTime(secondsSince(sent));
            pending.erase(0, end + 1);
        }
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
}
BENCHMARK(BM_MidiToStdoutLine)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_MidiToFaderValue(benchmark::State& state)
{
    if (!setUp())
        return state.SkipWithError("no JACK server");
    int null = open("/dev/null", O_WRONLY);
    StdoutTo redirect(null);
    unsigned char value = 0;
    for (auto _ : state) {
        value = static_cast<unsigned char>((value + 1) % 128);
        auto sent = Clock::now();
        sendBytes(*apcPeer, {0xB0, 0x07, value});
        while (midiFader(0) != value / 127.0)
            std::this_thread::yield();
        state.SetIterationTime(secondsSince(sent));
    }
    close(null);
}
BENCHMARK(BM_MidiToFaderValue)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_MidiToNextFrameUniform(benchmark::State& state)
{
    if (!setUp())
        return state.SkipWithError("no JACK server");
    int null = open("/dev/null", O_WRONLY);
    StdoutTo redirect(null);
    const ProgramEntry& final = programTable[finalOutputProgram];
    GLint location = glGetUniformLocation(final.handle, "iFader0");
    unsigned char value = 0;
    long frames = 0;
    for (auto _ : state) {
        value = static_cast<unsigned char>((value + 1) % 128);
        auto sent = Clock::now();
        sendBytes(*apcPeer, {0xB0, 0x07, value});
        float shown = -1.0f;
        while (shown != float(value / 127.0)) {
            renderFrame();
            glFinish();
            ++frames;
            glGetUniformfv(final.handle, location, &shown);
        }
        state.SetIterationTime(secondsSince(sent));
    }
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
    close(null);
}
BENCHMARK(BM_MidiToNextFrameUniform)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_FrameWithMidiTraffic(benchmark::State& state)
{
    if (!setUp())
        return state.SkipWithError("no JACK server");
    int null = open("/dev/null", O_WRONLY);
    StdoutTo redirect(null);
    std::atomic<bool> sending{false}, running{true};
    std::thread sender([&] {
        unsigned char value = 0;
        while (running) {
            if (sending) {
                value = static_cast<unsigned char>((value + 1) % 128);
                sendBytes(*apcPeer, {0xB0, 0x31, value});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    constexpr int blockFrames = 100, blocks = 10;
    double quiet = 0, busy = 0;
    for (auto _ : state) {
        for (int block = 0; block < 2 * blocks; ++block) {
            sending = block % 2 == 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // traffic under way, or gone
            auto start = Clock::now();
            for (int f = 0; f < blockFrames; ++f) {
                renderFrame();
                glFinish();
            }
            (sending ? busy : quiet) += secondsSince(start);
        }
    }
    running = false;
    sender.join();
    close(null);
    state.counters["quiet_ms"] = 1000.0 * quiet / (blocks * blockFrames);
    state.counters["busy_ms"] = 1000.0 * busy / (blocks * blockFrames);
    state.counters["ratio"] = busy / quiet;
}
BENCHMARK(BM_FrameWithMidiTraffic)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
