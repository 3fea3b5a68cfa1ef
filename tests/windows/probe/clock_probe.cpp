// A Windows program for the tests under Wine (tests/windows): plays a
// stretch of silence through the show's own playback (audio/playback.h, on
// wave-out where Wine has an output device, else on the system clock), with
// the show's Space key pausing and resuming it, and prints the show's clock
// beside the real time at the moments the tests compare:
//
//   output <wave-out|none>
//   <moment> <real seconds> <show seconds>
//
// for the moments start, played, paused, held, resumed and played-again.
// Built by the cross build only (CMakeLists.txt, if(WIN32)); needs no
// window and no GL.

#include "audio/demo_clock.h"
#include "audio/playback.h"
#include "audio/soundtrack.h"
#include "platform/audio_device.h"
#include "platform/demo_window.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const Clock::time_point begun = Clock::now();

void printMoment(const char* moment)
{
    const double real = std::chrono::duration<double>(Clock::now() - begun).count();
    std::printf("%s %.6f %.6f\n", moment, real, readDemoClock());
    std::fflush(stdout);
}

void wait(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace

int main()
{
    openAudioOutput();
    std::printf("output %s\n", audioDeviceId() != 0 ? "wave-out" : "none");

    // A minute of silence stands in for the rendered soundtrack.
    static std::vector<int16_t> silence(size_t(channelCount) * 60 * sampleRate);
    sampleBuffer = silence.data();
    totalFrames = 60 * sampleRate;
    startPlayback(10.0, 70.0);

    printMoment("start");
    wait(3.0);
    printMoment("played");
    handleDemoInput(DemoInput::spaceKey);
    printMoment("paused");
    wait(1.5);
    printMoment("held");
    handleDemoInput(DemoInput::spaceKey);
    printMoment("resumed");
    wait(3.0);
    printMoment("played-again");
    closeAudioOutput();
    return 0;
}
