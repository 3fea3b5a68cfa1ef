// What record mode costs beyond drawing, and how long a whole recording takes.
//
// One headless 1280 x 720 window; a smaller picture is drawn into its lower
// left corner with the off-screen targets made at that size, which is the
// work a window of that size does (the frame writer reads from (0, 0)).
//
// BM_FrameWrite/<width>
//     The frame writer alone on a finished frame: glReadPixels of the back
//     buffer (the frame is complete before the clock starts), the RGB to BGR
//     rows and the BMP file written into a scratch directory.
//
// BM_RecordedFrame/<width>/<show time>
//     One recorded frame as record mode does it: renderFrame, then the frame
//     writer (whose read-back waits for the frame). Counters from the same
//     iterations: frame_ms (drawing up to glFinish), write_ms (read-back and
//     file) and write_share = write_ms / (frame_ms + write_ms), the part of
//     a recorded frame spent on getting it to disk.
//
// BM_ProjectedRecording320x180At30
//     Four frames of each scene on the 30 frames/s grid, drawn and written
//     as record mode does; their mean times the scene's frame count is the
//     projected recording time of the scene (counters <scene>_min, and
//     total_min for the whole show, the soundtrack render not included).
//
// BM_VideoFrame/<width>/<show time>
//     Frames from the show time on, 1/30 s apart, drawn and handed to a real
//     ffmpeg (libx264, crf 18, yuv420p, as --video runs it) through a pipe,
//     as --video does. Counters: frame_ms (drawing up to glFinish),
//     pipe_ms (read-back and the write into the pipe, which waits when
//     ffmpeg falls behind), ffmpeg_cpu_ms (ffmpeg's CPU time per frame,
//     from its rusage; on this machine it competes with llvmpipe for the
//     same cores) and overhead_share = (pipe_ms + ffmpeg_cpu_ms / cores) /
//     frame_ms, the encoding's cost next to the drawing's.

#include "bench/bench_context.h"
#include "platform/demo_window.h"
#include "platform/gl.h"
#include "platform/gl_entry_points.h"
#include "show/frame_pipeline.h"
#include "show/loading_sequence.h"
#include "show/recording.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <thread>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

const std::string& scratchFrame()
{
    static const std::string name = [] {
        fs::path dir = fs::temp_directory_path() / ("mirelda-record-bench-" + std::to_string(getpid()));
        fs::create_directories(dir);
        return (dir / "frame000001.bmp").string();
    }();
    return name;
}

// Opens the show once, then makes the picture `width` x 9/16 of it.
void useFrameSize(int width)
{
    static bool opened = false;
    if (!opened) {
        openBenchContext(1280, 720);
        runLoadingSequence(false);
        opened = true;
    }
    if (screenWidth == width)
        return;
    screenWidth = width;
    screenHeight = width * 9 / 16;
    createScreenTarget();
    glViewport(0, 0, screenWidth, screenHeight);
}

bool drawFrameAt(benchmark::State& state, double time)
{
    currentTime = time;
    if (!renderFrame()) {
        state.SkipWithError("the frame does not draw");
        return false;
    }
    return true;
}

bool writeFrame(benchmark::State& state)
{
    std::string error;
    if (writeFrameBitmap(scratchFrame().c_str(), &error) != 1) {
        state.SkipWithError(error.c_str());
        return false;
    }
    return true;
}

void BM_FrameWrite(benchmark::State& state)
{
    useFrameSize(int(state.range(0)));
    if (!drawFrameAt(state, 5.0))
        return;
    glFinish();
    for (auto _ : state)
        if (!writeFrame(state))
            return;
    state.SetBytesProcessed(int64_t(state.iterations()) * 54 +
                            int64_t(state.iterations()) * bitmapStride(screenWidth) * screenHeight);
}
BENCHMARK(BM_FrameWrite)->Arg(320)->Arg(1280)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();

void BM_RecordedFrame(benchmark::State& state)
{
    useFrameSize(int(state.range(0)));
    const double time = double(state.range(1));
    state.SetLabel(timeline[sceneAt(time)].name);
    if (!drawFrameAt(state, time)) // llvmpipe builds its machine code at the first draw
        return;
    glFinish();
    double frameSeconds = 0.0, writeSeconds = 0.0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        if (!drawFrameAt(state, time))
            return;
        glFinish();
        frameSeconds += secondsSince(start);
        start = Clock::now();
        if (!writeFrame(state))
            return;
        writeSeconds += secondsSince(start);
    }
    const double n = double(state.iterations());
    state.counters["frame_ms"] = 1000.0 * frameSeconds / n;
    state.counters["write_ms"] = 1000.0 * writeSeconds / n;
    state.counters["write_share"] = writeSeconds / (frameSeconds + writeSeconds);
}
BENCHMARK(BM_RecordedFrame)
    ->Args({320, 5})
    ->Args({320, 40})
    ->Args({1280, 5})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ProjectedRecording320x180At30(benchmark::State& state)
{
    useFrameSize(320);
    constexpr int rate = 30, samples = 4;
    const int frames = recordFrameCount(rate);
    for (auto _ : state) {
        double total = 0.0;
        for (int scene = 0; scene < sceneCount; ++scene) {
            // The frames of the scene on the 30 frames/s grid: [firstFrame, endFrame).
            int firstFrame = 0;
            while (recordFrameTime(rate, firstFrame) < timeline[scene].startTime)
                ++firstFrame;
            int endFrame = frames;
            if (scene + 1 < sceneCount) {
                endFrame = firstFrame;
                while (recordFrameTime(rate, endFrame) < timeline[scene + 1].startTime)
                    ++endFrame;
            }
            double seconds = 0.0;
            for (int k = 0; k < samples; ++k) {
                const int frame = firstFrame + (endFrame - firstFrame) * (2 * k + 1) / (2 * samples);
                drawFrameAt(state, recordFrameTime(rate, frame)); // untimed first draw of the program
                glFinish();
                const Clock::time_point start = Clock::now();
                if (!drawFrameAt(state, recordFrameTime(rate, frame)) || !writeFrame(state))
                    return;
                seconds += secondsSince(start);
            }
            const double projected = seconds / samples * (endFrame - firstFrame);
            total += projected;
            std::string name = timeline[scene].name;
            for (char& c : name)
                if (c == ' ')
                    c = '_';
            state.counters[name + "_min"] = projected / 60.0;
            std::fprintf(stderr, "%-18s %5d frames, %.3f s a frame, projected %s min\n", timeline[scene].name,
                         endFrame - firstFrame, seconds / samples, std::to_string(projected / 60.0).c_str());
        }
        state.counters["total_min"] = total / 60.0;
    }
}
BENCHMARK(BM_ProjectedRecording320x180At30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

double childCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_VideoFrame(benchmark::State& state)
{
    useFrameSize(int(state.range(0)));
    const double start = double(state.range(1));
    const std::string output = fs::path(scratchFrame()).parent_path() / "video.mp4";
    const std::string command = "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgb24 -video_size " +
                                std::to_string(screenWidth) + "x" + std::to_string(screenHeight) +
                                " -framerate 30 -i pipe:0 -vf vflip -c:v libx264 -crf 18 -pix_fmt yuv420p -f mp4 " +
                                output;
    if (!drawFrameAt(state, start))
        return;
    glFinish();
    const double cpuBefore = childCpuSeconds();
    std::FILE* encoder = popen(command.c_str(), "w");
    if (!encoder) {
        state.SkipWithError("cannot start ffmpeg");
        return;
    }
    std::vector<uint8_t> pixels(size_t(screenWidth) * size_t(screenHeight) * 3u);
    double frameSeconds = 0.0, pipeSeconds = 0.0;
    int frame = 0;
    for (auto _ : state) {
        Clock::time_point begin = Clock::now();
        if (!drawFrameAt(state, start + frame++ / 30.0))
            break;
        glFinish();
        frameSeconds += secondsSince(begin);
        begin = Clock::now();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, screenWidth, screenHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        if (std::fwrite(pixels.data(), 1, pixels.size(), encoder) != pixels.size()) {
            state.SkipWithError("ffmpeg stopped reading");
            break;
        }
        std::fflush(encoder);
        pipeSeconds += secondsSince(begin);
    }
    // The encoder finishes its last frames after the input ends: counted in its CPU time.
    pclose(encoder);
    const double cpu = childCpuSeconds() - cpuBefore;
    const double n = double(state.iterations());
    const double cores = double(std::max(1u, std::thread::hardware_concurrency()));
    state.counters["frame_ms"] = 1000.0 * frameSeconds / n;
    state.counters["pipe_ms"] = 1000.0 * pipeSeconds / n;
    state.counters["ffmpeg_cpu_ms"] = 1000.0 * cpu / n;
    state.counters["overhead_share"] = (pipeSeconds + cpu / cores) / frameSeconds;
    state.SetLabel(timeline[sceneAt(start)].name);
}
BENCHMARK(BM_VideoFrame)
    ->Args({160, 5})
    ->Args({320, 5})
    ->Args({320, 40})
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
