// A controller's faders and dials reach the final pass of the next frame, and
// never a scene. Test programs stand in for the show's main rows; each uses
// every fader and dial uniform it declares, so none of them is optimised away.

#define GL_GLEXT_PROTOTYPES
#include "show/frame_pipeline.h"
#include "platform/gl.h"
#include "platform/midi_input.h"
#include "gpu/screen_target.h"
#include "gpu/shader_tables.h"
#include "tests/support/fader_rows.h"
#include "tests/support/jack_server.h"
#include "tests/support/midi_peers.h"
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

float uniformValue(const ProgramEntry& program, const std::string& name)
{
    // The value starts at -1, outside the 0..1 range of any fader or dial, so a read that writes
    // nothing cannot pass for a real value.
    GLint location = glGetUniformLocation(program.handle, name.c_str());
    EXPECT_GE(location, 0) << name;
    float value = -1.0f;
    glGetUniformfv(program.handle, location, &value);
    return value;
}

class MidiFrame : public testing::Test {
protected:
    // Programs are linked and the screen target created before the jackd check, so this setup runs
    // once even when every test is then skipped.
    static void SetUpTestSuite()
    {
        useScratchRuntimeFolder();
        useFaderStandInRows();
        for (ProgramEntry& program : programTable)
            linkProgram(program);
        createScreenTarget();
        if (!jackdInstalled())
            return;
        std::string error;
        if (!startJackServer(server, error))
            std::fprintf(stderr, "%s\n", error.c_str());
    }

    static void TearDownTestSuite() { stopJackServer(server); }

    void TearDown() override { closeMidiDevices(); }

    void SetUp() override
    {
        if (!jackdInstalled())
            GTEST_SKIP() << "jackd is not installed";
        // A server that failed to start only printed its error above; this turns that into a
        // failure of each test.
        ASSERT_GT(server.pid, 0) << "no JACK server";
    }

    static JackServer server;
};

JackServer MidiFrame::server;

TEST_F(MidiFrame, FadersAndDialsReachTheFinalPassAndNoScene)
{
    MidiPeers peers({"APC40 mkII", "nanoKONTROL2"});
    ASSERT_TRUE(peers.ready());
    StdoutCapture capture;
    openMidiDevices();
    ASSERT_TRUE(settleMidiPeers(peers, true, true));

    // Faders 0..7: APC40 track faders (controller 7 on channels 1..4) and
    // nanoKONTROL2 sliders 4..7; dials: APC40 knobs 0..3, nanoKONTROL2 knobs 4..7.
    for (unsigned char k = 0; k < 4; ++k) {
        // For k = 2 this sends B2 07 0C: controller 7 on channel 3 with value 12, the byte
        // faderByte(2) expects.
        peers.send("APC40 mkII", {static_cast<unsigned char>(0xB0 + k), 0x07, static_cast<unsigned char>(10 + k)});
        peers.send("APC40 mkII", {0xB0, static_cast<unsigned char>(0x30 + k), static_cast<unsigned char>(30 + k)});
        // nanoKONTROL2 controllers 4..7 land on faders 4..7, so for k = 2 fader 6 gets 52.
        peers.send("nanoKONTROL2", {0xB0, static_cast<unsigned char>(4 + k), static_cast<unsigned char>(50 + k)});
        peers.send("nanoKONTROL2", {0xB0, static_cast<unsigned char>(0x14 + k), static_cast<unsigned char>(70 + k)});
    }
    // Maps a fader index to the byte sent for it, for example k = 5 gives 51.
    auto faderByte = [](int k) { return k < 4 ? 10 + k : 50 + k - 4; };
    auto dialByte = [](int k) { return k < 4 ? 30 + k : 70 + k - 4; };
    bool arrived = waitFor([&] {
        for (int k = 0; k < 8; ++k)
            if (midiFader(k) != faderByte(k) / 127.0 || midiDial(k) != dialByte(k) / 127.0)
                return false;
        return true;
    });
    capture.stop();
    ASSERT_TRUE(arrived);

    const ProgramEntry& final = programTable[finalOutputProgram];
    for (int scene = 0; scene < sceneCount; ++scene) {
        SCOPED_TRACE(timeline[scene].name);
        // Half a second past the scene's start, so the frame renders that scene.
        currentTime = timeline[scene].startTime + 0.5;
        ASSERT_TRUE(renderFrame());
        const ProgramEntry& sceneProgram = programTable[timeline[scene].program];
        for (int k = 0; k < 8; ++k) {
            // The uniform holds a float, so the expected double is narrowed the same way before
            // the exact comparison.
            EXPECT_EQ(uniformValue(final, "iFader" + std::to_string(k)), float(faderByte(k) / 127.0)) << k;
            EXPECT_EQ(uniformValue(final, "iDial" + std::to_string(k)), float(dialByte(k) / 127.0)) << k;
            // Each scene program declares the faders too; zero there means the controller values
            // never reach a scene.
            EXPECT_EQ(uniformValue(sceneProgram, "iFader" + std::to_string(k)), 0.0f) << k;
        }
    }

    // A move shows in the next frame.
    peers.send("nanoKONTROL2", {0xB0, 0x00, 0x7F});
    // Fader 0 last came from the APC40; after this move it shows the nanoKONTROL2's 0x7F / 127 =
    // 1.0.
    ASSERT_TRUE(waitFor([] { return midiFader(0) == 1.0; }));
    ASSERT_TRUE(renderFrame());
    // The move is visible after a single renderFrame.
    EXPECT_EQ(uniformValue(final, "iFader0"), 1.0f);
}

} // namespace
