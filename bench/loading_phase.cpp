// The whole loading phase as a user waits through it, in a plain window:
//
//     build/bench/mirelda_loading_phase [--resolution WxH] [--sfx-block S] [--every-frame]
//
// Needs a display (a virtual one will do: Xvfb :21 & DISPLAY=:21 ...). Opens
// the show window, runs the loading sequence with the bar drawn and paced as
// the show does, then draws and shows the first show frame. Prints the time
// from the start of loading to that first frame, the bar frames drawn and
// skipped, the time spent on bar frames (drawing, showing, waiting for them)
// and its share of the phase.
//
// --every-frame draws the bar after every unit of work, without pacing, for
// comparison: the pacing's clock is replaced by one that never advances, so
// every frame looks free; the real times are kept apart here.
//
// The real synthesizer renders the soundtrack in about three minutes on
// llvmpipe; MIRELDA_SYNTH_FILE names a stand-in for quick runs.

#include "platform/demo_settings.h"
#include "platform/demo_window.h"
#include "platform/gl.h"
#include "show/frame_pipeline.h"
#include "show/loading_sequence.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The unpaced run's clock: always 0 for the pacing, while the real times of
// the bar frames are summed here. The clock is read at the start of the
// phase, at the end of every unit (the progress has just changed; the first
// unit ends at 0) and after every frame drawn (unchanged).
double lastRead = 0.0;
float lastProgress = 0.0f;
int unitsSeen = -1; // the first reading is the start of the phase
double unpacedBarSeconds = 0.0;
int unpacedFrames = 0;

double frozenClock()
{
    const double now = steadySeconds();
    if (unitsSeen > 0 && loadingProgress == lastProgress) {
        unpacedBarSeconds += now - lastRead;
        ++unpacedFrames;
    } else {
        ++unitsSeen;
    }
    lastProgress = loadingProgress;
    lastRead = now;
    return 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    int width = 320, height = 180, block = 512;
    bool everyFrame = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--resolution") == 0 && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &width, &height);
        else if (std::strcmp(argv[i], "--sfx-block") == 0 && i + 1 < argc)
            block = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--every-frame") == 0)
            everyFrame = true;
        else {
            std::fprintf(stderr, "usage: %s [--resolution WxH] [--sfx-block S] [--every-frame]\n", argv[0]);
            return 2;
        }
    }
    demoSettings.sfxTextureSize = float(block);
    demoSettings.samplesPerBlock = block * block;

    std::string error;
    if (!startVideo(WindowKind::windowed, error)) {
        std::fprintf(stderr, "loading phase: %s\n", error.c_str());
        return 1;
    }
    createDemoWindow({width, height, 60}, WindowKind::windowed);
    std::printf("\n");
    loadingBarShown = true;
    if (everyFrame)
        loadingClock = frozenClock;

    const double start = steadySeconds();
    runLoadingSequence(true, false);
    const double loaded = steadySeconds();
    currentTime = timeline[0].startTime;
    renderFrame();
    pumpMessages();
    glFinish();
    const double firstFrame = steadySeconds();

    const double phase = firstFrame - start;
    const double bar = everyFrame ? unpacedBarSeconds : loadingBarStats.barSeconds;
    const int drawn = everyFrame ? unpacedFrames : loadingBarStats.framesDrawn;
    std::printf("\nloading phase at %dx%d, blocks of %dx%d%s:\n", width, height, block, block,
                everyFrame ? ", every bar frame drawn" : ", bar frames paced");
    std::printf("  time to the first show frame  %9.3f s (loading %.3f s, first frame %.3f s)\n", phase,
                loaded - start, firstFrame - loaded);
    std::printf("  bar frames drawn              %5d of %d\n", drawn,
                everyFrame ? drawn : loadingBarStats.framesDrawn + loadingBarStats.framesSkipped);
    std::printf("  time in bar frames            %9.3f s (%.1f %% of the phase, %.3f s a frame)\n", bar,
                100.0 * bar / phase, drawn > 0 ? bar / drawn : 0.0);
    leaveDemo(0);
}
