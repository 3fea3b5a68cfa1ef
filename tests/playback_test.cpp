// Playback and the show clock, on SDL's "disk" audio driver (plays at real-time
// pace into a file, so what the device played can be read back) and its
// "dummy" driver, with a made-up sample buffer in place of the rendered song.

#include "audio/demo_clock.h"
#include "audio/playback.h"
#include "audio/soundtrack.h"
#include "platform/audio_device.h"
#include "platform/demo_window.h"
#include "platform/linux/sdl_events.h"
#include "show/frame_pipeline.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The frames of a soundtrack rendered in blocks of 512 x 512.
constexpr int songFrames = 17 * 262144;

// Every frame carries its own index and is never silent, so that a played
// stretch shows which frames it came from.
int16_t leftOf(int frame) { return int16_t(1 + frame % 30000); }
int16_t rightOf(int frame) { return int16_t(1 + frame / 30000); }

SDL_Event space()
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_SPACE;
    return event;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// A reading of the show clock with the wall-clock moments just before and
// just after it. The wall time between two readings lies between the inner
// and the outer moments, however long a busy machine held the test up.
struct Reading {
    Clock::time_point before;
    double value = 0.0;
    Clock::time_point after;
};

Reading readClock()
{
    Reading reading;
    reading.before = Clock::now();
    reading.value = readDemoClock();
    reading.after = Clock::now();
    return reading;
}

double leastBetween(const Reading& a, const Reading& b) { return seconds(b.before - a.after); }
double mostBetween(const Reading& a, const Reading& b) { return seconds(b.after - a.before); }

// Waits up to a minute for `done`, looking every 5 ms.
template <typename Done>
bool eventually(Done done)
{
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (Clock::now() > limit)
            return false;
        sleepMs(5);
    }
    return true;
}

// Waits until the clock stands still (the same reading 50 ms apart) and
// returns where it stands.
double clockWhenStill()
{
    double last = readDemoClock();
    eventually([&] {
        sleepMs(50);
        const double now = readDemoClock();
        const bool still = now == last;
        last = now;
        return still;
    });
    return last;
}

class Playback : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        song.resize(size_t(songFrames) * 2);
        for (int frame = 0; frame < songFrames; ++frame) {
            song[2 * size_t(frame)] = leftOf(frame);
            song[2 * size_t(frame) + 1] = rightOf(frame);
        }
    }

    void SetUp() override
    {
        sampleBuffer = song.data();
        totalFrames = songFrames;
        paused = 0;
        played = fs::temp_directory_path() / ("mirelda-playback-" + std::to_string(getpid()) + ".raw");
    }

    void TearDown() override
    {
        closeAudioOutput();
        paused = 0;
        sampleBuffer = nullptr;
        totalFrames = 0;
        std::error_code ignored;
        fs::remove(played, ignored);
    }

    // Opens the audio output on SDL's driver `driver`; the disk driver writes
    // what it plays to `played`.
    void openOn(const char* driver)
    {
        setenv("SDL_AUDIODRIVER", driver, 1);
        setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
        openAudioOutput();
        unsetenv("SDL_AUDIODRIVER");
    }

    // The stereo frames the disk driver has written.
    std::vector<int16_t> playedSamples() const
    {
        std::ifstream in(played, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

    static std::vector<int16_t> song;
    fs::path played;
};

std::vector<int16_t> Playback::song;

TEST_F(Playback, OpeningResetsTheTimesAndStartingQueuesTheBufferFromTheScene)
{
    currentTime = 50.0;
    endTime = 3.0;
    playbackOffset = 7.0;
    openOn("dummy");
    ASSERT_NE(audioDeviceId(), 0u);
    EXPECT_EQ(currentTime, 0.0);
    EXPECT_EQ(playbackOffset, 0.0);
    EXPECT_EQ(endTime, 101.0);
    EXPECT_EQ(waveHeader.bufferLength, 0u) << "silent until playback starts";

    struct Case {
        const char* scene;
        int first;
        double offset;
    };
    const Case cases[] = {
        {"Logo Vantrel", 0, 0.0},                      // the whole buffer: 17825792 bytes
        {"Festrane Graffiti", 529200, 12.0},
        {"Scale Balls", 1580195, 35.83209991455078},  // (int)(44100 x 35.83209991455078)
        {"Credits", 4100193, 92.97489929199219},
    };
    for (const Case& c : cases) {
        paused = 1; // keeps the device still; what is queued does not depend on it
        endTime = 0.0;
        startAtScene(unsigned(sceneNamed(c.scene)));
        EXPECT_EQ(waveHeader.data - sampleBuffer, 2 * c.first) << "scene " << c.scene;
        EXPECT_EQ(waveHeader.bufferLength, uint64_t(songFrames - c.first) * 4u) << "scene " << c.scene;
        EXPECT_EQ(playbackOffset, c.offset) << "scene " << c.scene;
        EXPECT_EQ(endTime, 101.0);
    }
    EXPECT_EQ(uint64_t(songFrames) * 4u, 17825792u);

    // Start times outside the buffer hand over its first or last frame.
    startPlayback(-1.0, 101.0);
    EXPECT_EQ(waveHeader.data, sampleBuffer);
    startPlayback(1000.0, 101.0);
    EXPECT_EQ(waveHeader.data - sampleBuffer, 2 * (songFrames - 1));
    EXPECT_EQ(waveHeader.bufferLength, 4u);
}

TEST_F(Playback, AnOutOfRangeSceneIndexPrintsTheMessageAndStartsNothing)
{
    openOn("dummy");
    // One past the last scene of the timeline.
    const std::string pastTheEnd = "Midi scene override failed - index out of bounds: " + std::to_string(sceneCount);
    const std::pair<unsigned, const char*> cases[] = {
        {unsigned(sceneCount), pastTheEnd.c_str()},
        {unsigned(-1), "Midi scene override failed - index out of bounds: -1"},
    };
    for (const auto& [index, message] : cases) {
        testing::internal::CaptureStdout();
        startAtScene(index);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), message) << "no line break";
        EXPECT_EQ(waveHeader.bufferLength, 0u);
        sleepMs(60);
        EXPECT_EQ(readDemoClock(), 0.0) << "nothing plays, so the clock stands at 0";
        EXPECT_EQ(framesConsumed(), 0u);
    }
}

TEST_F(Playback, TheClockFollowsTheDeviceStandsStillWhilePausedAndContinues)
{
    openOn("disk");
    ASSERT_NE(audioDeviceId(), 0u);
    const double bufferSeconds = audioDeviceBufferFrames() / 44100.0;
    startAtScene(1);
    const int first = 529200;

    // Running: the clock counts the frames the device takes, about 44100 a
    // second. It reports what is heard: never ahead of what the device has
    // taken, behind it by the buffer that plays before the frames just handed
    // over (between one and two device buffers, so 1.5 on average).
    sleepMs(100);
    const Reading start = readClock();
    const double startClock = start.value;
    const double startConsumed = double(framesConsumed());
    double mostLag = 0.0;
    const int readings = 40;
    for (int i = 0; i < readings; ++i) {
        sleepMs(15);
        const double consumed = double(framesConsumed());
        const double heard = playbackPosition();
        const double consumedAfter = double(framesConsumed());
        EXPECT_LE(heard, consumedAfter);
        EXPECT_GE(heard, consumed - 2.0 * audioDeviceBufferFrames() - 441.0) << "within 10 ms of two buffers";
        mostLag = std::max(mostLag, consumed - heard);
    }
    const Reading end = readClock();
    const double advanced = (end.value - startClock) * 44100.0;
    EXPECT_NEAR(advanced, double(framesConsumed()) - startConsumed, 2.0 * audioDeviceBufferFrames() + 441.0);
    // The disk driver paces itself by sleeping, so on a busy machine it (and
    // with it the clock) may run slow, but never ahead of the wall clock.
    EXPECT_GT(advanced, 0.0);
    EXPECT_LE(advanced / 44100.0, mostBetween(start, end) + bufferSeconds) << "show seconds against wall seconds";
    EXPECT_GT(startClock, 12.0);
    // Right after a callback the frames it handed over lie a whole buffer
    // ahead of what is heard; without the buffer accounted for, never.
    EXPECT_GT(mostLag / audioDeviceBufferFrames(), 1.0) << "the device buffer is accounted for";

    // Space: the device plays out its buffer, then the clock stands still.
    handleDemoEvent(space());
    ASSERT_EQ(paused, 1);
    const double atPause = readDemoClock();
    const double held = clockWhenStill();
    EXPECT_LE(held, atPause + 2.0 * bufferSeconds + 0.01);
    sleepMs(150);
    EXPECT_EQ(readDemoClock(), held) << "a paused show draws the same moment again";

    // Space again: it continues from where it stood, never going back, even
    // when the device's next piece restarts what is heard a buffer later.
    handleDemoEvent(space());
    ASSERT_EQ(paused, 0);
    const Reading atResume = readClock();
    double previous = atResume.value;
    for (int i = 0; i < 150; ++i) {
        sleepMs(1);
        const double now = readDemoClock();
        ASSERT_GE(now, previous) << "reading " << i << " after the resume";
        previous = now;
    }
    ASSERT_TRUE(eventually([&] { return readDemoClock() > held + 0.15; })) << "the clock goes on";
    const Reading resumed = readClock();
    EXPECT_LE(resumed.value, held + mostBetween(atResume, resumed) + 0.001)
        << "the pause does not count as played time";

    // What the device played is the buffer from the scene's first frame on,
    // without a gap or a repeat across the pause (silence aside).
    const uint64_t consumed = framesConsumed();
    closeAudioOutput();
    const std::vector<int16_t> samples = playedSamples();
    std::vector<int16_t> sounding;
    for (size_t i = 0; i + 1 < samples.size(); i += 2)
        if (samples[i] != 0 || samples[i + 1] != 0)
            sounding.insert(sounding.end(), {samples[i], samples[i + 1]});
    ASSERT_EQ(sounding.size(), 2 * consumed);
    for (size_t frame = 0; frame < consumed; ++frame) {
        ASSERT_EQ(sounding[2 * frame], leftOf(first + int(frame))) << "frame " << frame;
        ASSERT_EQ(sounding[2 * frame + 1], rightOf(first + int(frame))) << "frame " << frame;
    }
}

// The device on its own (platform/audio_device.h): a region plays from its
// start to its end and there the position stops; a paused one stays at 0;
// each new region puts the position back to 0, even behind the last one.
// What is heard may stop up to a buffer short of the end: every callback
// counts its own buffer as not yet heard, and the next one comes before the
// whole buffer has played.
TEST_F(Playback, ARegionPlaysToItsEndUnlessPausedAndANewOneStartsAt0)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    const bool opened = openAudioDevice(error);
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(opened) << error;
    const double buffer = audioDeviceBufferFrames();
    EXPECT_GT(buffer, 0.0);
    EXPECT_EQ(audioFramesHeard(), 0.0) << "silent until a region plays";

    struct Case {
        uint64_t frames;
        bool paused;
        uint64_t played;
    };
    const Case cases[] = {
        {3000, true, 0},
        {3000, false, 3000},
        {0, false, 0}, // silence, after a region heard to its end
    };
    for (const Case& c : cases) {
        playAudioRegion(song.data() + 2 * 529200, c.frames, c.paused);
        const double end = double(c.played);
        EXPECT_TRUE(eventually([&] { return audioFramesTaken() == c.played && audioFramesHeard() >= end - buffer; }))
            << c.frames << " frames, paused " << c.paused << ": heard " << audioFramesHeard();
        sleepMs(120);
        EXPECT_EQ(audioFramesTaken(), c.played) << c.frames << " frames, paused " << c.paused;
        const double heard = audioFramesHeard();
        EXPECT_LE(heard, end) << c.frames << " frames, paused " << c.paused;
        EXPECT_GE(heard, std::max(0.0, end - buffer)) << c.frames << " frames, paused " << c.paused;
    }
    closeAudioDevice();
    EXPECT_EQ(audioDeviceId(), 0u);
    EXPECT_EQ(audioDeviceBufferFrames(), 0);
}

TEST_F(Playback, SpaceBeforePlaybackStartsDecidesWhetherItStartsPaused)
{
    for (int presses : {1, 2}) {
        paused = 0;
        for (int i = 0; i < presses; ++i)
            handleDemoEvent(space()); // during loading: no device yet
        openOn("dummy");
        startPlayback(12.0, 101.0);
        sleepMs(120);
        if (presses == 1) {
            EXPECT_EQ(readDemoClock(), 12.0) << "the show starts paused";
            EXPECT_EQ(framesConsumed(), 0u);
            handleDemoEvent(space()); // the next press resumes
            EXPECT_EQ(paused, 0);
            sleepMs(120);
        }
        EXPECT_TRUE(eventually([] { return readDemoClock() > 12.03; })) << presses << " presses";
        closeAudioOutput();
    }
}

TEST_F(Playback, WithoutAnAudioDeviceAWallClockStandsInAndPausesTheSameWay)
{
    testing::internal::CaptureStdout();
    openOn("no-such-driver");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(audioDeviceId(), 0u);
    EXPECT_EQ(out.rfind("++++ No audio output (", 0), 0u) << out;
    EXPECT_EQ(out.find("()"), std::string::npos) << "the system's reason: " << out;
    EXPECT_NE(out.find("the show runs on the system clock, without sound.\n"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << "one line: " << out;

    startAtScene(2);
    const Reading first = readClock();
    sleepMs(200);
    const Reading second = readClock();
    // The wall clock counts real time exactly (a microsecond for rounding).
    EXPECT_GE(second.value - first.value, leastBetween(first, second) - 1e-6);
    EXPECT_LE(second.value - first.value, mostBetween(first, second) + 1e-6);
    EXPECT_GE(first.value, timeline[2].startTime);

    handleDemoEvent(space());
    const double held = readDemoClock();
    sleepMs(60);
    EXPECT_EQ(readDemoClock(), held);
    // The clock resumes between these two readings.
    const Reading beforeResume = readClock();
    handleDemoEvent(space());
    const Reading afterResume = readClock();
    sleepMs(60);
    const Reading resumed = readClock();
    EXPECT_GE(resumed.value - held, leastBetween(afterResume, resumed) - 1e-6);
    EXPECT_LE(resumed.value - held, mostBetween(beforeResume, resumed) + 1e-6) << "the pause counts for nothing";
}

// The device going away mid-show (SDL reports it as an event): the wall
// clock takes over from the time heard, so the picture neither jumps nor
// freezes, and Space still pauses it.
TEST_F(Playback, ALostDeviceHandsTheClockToTheWallClockAtTheTimeHeard)
{
    openOn("disk");
    ASSERT_NE(audioDeviceId(), 0u);
    startAtScene(1);
    sleepMs(200);

    SDL_Event removed{};
    removed.type = SDL_AUDIODEVICEREMOVED;
    removed.adevice.which = audioDeviceId() + 1; // another device
    handleDemoEvent(removed);
    removed.adevice.which = audioDeviceId();
    removed.adevice.iscapture = 1; // a recording device of the same number
    handleDemoEvent(removed);
    ASSERT_NE(audioDeviceId(), 0u) << "only the show's own output counts";

    removed.adevice.iscapture = 0;
    testing::internal::CaptureStdout();
    const Reading beforeLoss = readClock();
    const double before = beforeLoss.value;
    handleDemoEvent(removed);
    const Reading afterLoss = readClock();
    const double after = afterLoss.value;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(audioDeviceId(), 0u);
    EXPECT_GE(after, before);
    EXPECT_LE(after, before + mostBetween(beforeLoss, afterLoss) + 0.001) << "no jump";
    EXPECT_GT(before, timeline[1].startTime + 0.1);
    EXPECT_NEAR(std::atof(out.c_str() + out.find("from ") + 5), after, 0.002) << out;
    EXPECT_EQ(out.rfind("++++ Audio output lost: the show goes on from ", 0), 0u) << out;
    EXPECT_NE(out.find(" s on the system clock, without sound.\n"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;

    sleepMs(200);
    const Reading running = readClock();
    EXPECT_GE(running.value - after, leastBetween(afterLoss, running) - 1e-6) << "the clock goes on";
    EXPECT_LE(running.value - after, mostBetween(afterLoss, running) + 1e-6);
    handleDemoEvent(space());
    const double held = readDemoClock();
    sleepMs(60);
    EXPECT_EQ(readDemoClock(), held) << "and pauses as before";
    handleDemoEvent(space());
}

TEST(DemoClock, PlayedFramesPast2To31ReadAsPositiveTime)
{
    playbackOffset = 12.0;
    EXPECT_EQ(demoClockTime(0.0), 12.0);
    EXPECT_DOUBLE_EQ(demoClockTime(44100.0), 13.0);
    EXPECT_DOUBLE_EQ(demoClockTime(2147483648.0), 2147483648.0 / 44100.0 + 12.0);
    EXPECT_DOUBLE_EQ(demoClockTime(4294967295.0), 4294967295.0 / 44100.0 + 12.0);
    playbackOffset = 0.0;
}

} // namespace
