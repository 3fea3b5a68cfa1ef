// Playback and the show clock, on SDL's "disk" audio driver (plays at real-time
// pace into a file, so what the device played can be read back) and its
// "dummy" driver, with a made-up sample buffer in place of the rendered song.

#include "audio/demo_clock.h"
#include "audio/playback.h"
#include "audio/soundtrack.h"
#include "platform/demo_window.h"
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

double secondsSince(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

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
    ASSERT_NE(audioDevice, 0u);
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
    ASSERT_NE(audioDevice, 0u);
    const double bufferSeconds = deviceBufferFrames / 44100.0;
    startAtScene(1);
    const int first = 529200;

    // Running: the clock counts the frames the device takes, about 44100 a
    // second. It reports what is heard: never ahead of what the device has
    // taken, behind it by the buffer that plays before the frames just handed
    // over (between one and two device buffers, so 1.5 on average).
    sleepMs(100);
    const Clock::time_point from = Clock::now();
    const double startClock = readDemoClock();
    const double startConsumed = double(framesConsumed());
    double lagSum = 0.0;
    const int readings = 40;
    for (int i = 0; i < readings; ++i) {
        sleepMs(15);
        const double consumed = double(framesConsumed());
        const double heard = playbackPosition();
        const double consumedAfter = double(framesConsumed());
        EXPECT_LE(heard, consumedAfter);
        EXPECT_GE(heard, consumed - 2.0 * deviceBufferFrames - 441.0) << "within 10 ms of two buffers";
        lagSum += consumed - heard;
    }
    const double advanced = (readDemoClock() - startClock) * 44100.0;
    EXPECT_NEAR(advanced, double(framesConsumed()) - startConsumed, 2.0 * deviceBufferFrames + 441.0);
    // The disk driver paces itself by sleeping, so on a busy machine it (and
    // with it the clock) runs somewhat slow.
    EXPECT_NEAR(advanced / 44100.0 / secondsSince(from), 1.0, 0.25) << "show seconds per wall second";
    EXPECT_GT(startClock, 12.0);
    const double meanLag = lagSum / readings / deviceBufferFrames;
    EXPECT_GT(meanLag, 0.75) << "the device buffer is accounted for";
    EXPECT_LT(meanLag, 2.1);

    // Space: the device plays out its buffer, then the clock stands still.
    handleDemoEvent(space());
    ASSERT_EQ(paused, 1);
    const double atPause = readDemoClock();
    sleepMs(2 * int(bufferSeconds * 1000.0) + 40);
    const double held = readDemoClock();
    EXPECT_LE(held, atPause + 2.0 * bufferSeconds + 0.01);
    sleepMs(150);
    EXPECT_EQ(readDemoClock(), held) << "a paused show draws the same moment again";

    // Space again: it continues from where it stood, never going back, even
    // when the device's next piece restarts what is heard a buffer later.
    handleDemoEvent(space());
    ASSERT_EQ(paused, 0);
    double previous = readDemoClock();
    for (int i = 0; i < 150; ++i) {
        sleepMs(1);
        const double now = readDemoClock();
        ASSERT_GE(now, previous) << "reading " << i << " after the resume";
        previous = now;
    }
    sleepMs(150);
    const double resumed = readDemoClock();
    EXPECT_GT(resumed, held + 0.15);
    EXPECT_LT(resumed, held + 0.45) << "the pause does not count as played time";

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
        EXPECT_GT(readDemoClock(), 12.03) << presses << " presses";
        closeAudioOutput();
    }
}

TEST_F(Playback, WithoutAnAudioDeviceAWallClockStandsInAndPausesTheSameWay)
{
    testing::internal::CaptureStdout();
    openOn("no-such-driver");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(audioDevice, 0u);
    EXPECT_EQ(out.rfind("++++ No audio output (", 0), 0u) << out;
    EXPECT_NE(out.find("the show runs on the system clock, without sound.\n"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << "one line: " << out;

    startAtScene(2);
    const Clock::time_point from = Clock::now();
    sleepMs(200);
    const double running = readDemoClock() - timeline[2].startTime;
    EXPECT_NEAR(running / secondsSince(from), 1.0, 0.1);

    handleDemoEvent(space());
    const double held = readDemoClock();
    sleepMs(60);
    EXPECT_EQ(readDemoClock(), held);
    handleDemoEvent(space());
    sleepMs(60);
    EXPECT_GT(readDemoClock(), held + 0.05);
    EXPECT_LT(readDemoClock(), held + 0.5);
}

// The device going away mid-show (SDL reports it as an event): the wall
// clock takes over from the time heard, so the picture neither jumps nor
// freezes, and Space still pauses it.
TEST_F(Playback, ALostDeviceHandsTheClockToTheWallClockAtTheTimeHeard)
{
    openOn("disk");
    ASSERT_NE(audioDevice, 0u);
    startAtScene(1);
    sleepMs(200);

    SDL_Event removed{};
    removed.type = SDL_AUDIODEVICEREMOVED;
    removed.adevice.which = audioDevice + 1; // another device
    handleDemoEvent(removed);
    removed.adevice.which = audioDevice;
    removed.adevice.iscapture = 1; // a recording device of the same number
    handleDemoEvent(removed);
    ASSERT_NE(audioDevice, 0u) << "only the show's own output counts";

    removed.adevice.iscapture = 0;
    testing::internal::CaptureStdout();
    const double before = readDemoClock();
    handleDemoEvent(removed);
    const double after = readDemoClock();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(audioDevice, 0u);
    EXPECT_GE(after, before);
    EXPECT_LT(after, before + 0.05) << "no jump";
    EXPECT_GT(before, timeline[1].startTime + 0.1);
    EXPECT_NEAR(std::atof(out.c_str() + out.find("from ") + 5), after, 0.002) << out;
    EXPECT_EQ(out.rfind("++++ Audio output lost: the show goes on from ", 0), 0u) << out;
    EXPECT_NE(out.find(" s on the system clock, without sound.\n"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;

    sleepMs(200);
    const double running = readDemoClock();
    EXPECT_GT(running, after + 0.15) << "the clock goes on";
    EXPECT_LT(running, after + 0.45);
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
