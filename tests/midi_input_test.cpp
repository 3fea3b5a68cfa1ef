// The two control surfaces over real MIDI: a JACK server with the dummy back
// end, and RtMidi virtual ports as the devices.

#include "platform/demo_window.h"
#include "platform/midi_input.h"
#include "tests/support/jack_server.h"
#include "tests/support/midi_peers.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <regex>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const std::string apc40 = "APC40 mkII";
const std::string nano = "nanoKONTROL2";

// Every client name the tests offer: the two devices and names that differ
// from them only in letter case, a trailing blank or a suffix.
const struct {
    std::string device;
    bool opened;
} offeredDevices[] = {
    {apc40, true}, {nano, true}, {"apc40 mkii", false}, {"APC40 mkII ", false}, {"nanoKONTROL2 2", false},
};

class MidiOverJack : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        useScratchRuntimeFolder();
        if (!jackdInstalled())
            return;
        std::string error;
        if (!startJackServer(server, error))
            std::fprintf(stderr, "%s\n", error.c_str());
    }

    static void TearDownTestSuite() { stopJackServer(server); }

    void SetUp() override
    {
        if (!jackdInstalled())
            GTEST_SKIP() << "jackd is not installed";
        ASSERT_GT(server.pid, 0) << "no JACK server";
    }

    void TearDown() override { closeMidiDevices(); }

    static JackServer server;
};

JackServer MidiOverJack::server;

std::string portOf(const std::string& device)
{
    return device + ":port";
}

TEST_F(MidiOverJack, OpensTheInputsOfExactlyTheTwoDeviceNames)
{
    std::vector<std::string> devices;
    for (const auto& offered : offeredDevices)
        devices.push_back(offered.device);
    MidiPeers peers(devices);
    ASSERT_TRUE(peers.ready());

    openMidiDevices();

    for (const auto& offered : offeredDevices)
        EXPECT_EQ(jackConnectionCount(portOf(offered.device)), offered.opened ? 1 : 0) << '"' << offered.device << '"';
    EXPECT_EQ(openMidiInputCount(), 2);
    EXPECT_EQ(openMidiOutputCount(), 0);
}

// Output ports are opened only when some input port exists, any input port.
TEST_F(MidiOverJack, OpensTheOutputsOfTheTwoDeviceNamesOnlyWhenAnyInputExists)
{
    for (bool anyInput : {false, true}) {
        SCOPED_TRACE(anyInput ? "with an input port" : "without input ports");
        std::vector<std::string> devices;
        for (const auto& offered : offeredDevices)
            devices.push_back(offered.device);
        MidiPeers peers(anyInput ? std::vector<std::string>{"Some Keyboard"} : std::vector<std::string>{}, devices);
        ASSERT_TRUE(peers.ready());

        openMidiDevices();

        for (const auto& offered : offeredDevices)
            EXPECT_EQ(jackConnectionCount(portOf(offered.device)), anyInput && offered.opened ? 1 : 0)
                << '"' << offered.device << '"';
        EXPECT_EQ(openMidiInputCount(), 0);
        EXPECT_EQ(openMidiOutputCount(), anyInput ? 2 : 0);
        if (anyInput) {
            EXPECT_EQ(jackConnectionCount(portOf("Some Keyboard")), 0);
        }
        closeMidiDevices();
        for (const auto& offered : offeredDevices)
            EXPECT_EQ(jackConnectionCount(portOf(offered.device)), 0) << "after closing";
    }
}

// The line of a message without its time, which the test checks apart.
std::string withoutTime(const std::string& line)
{
    return line.substr(0, line.rfind("dwParam2=") + 9);
}

uint32_t timeOf(const std::string& line)
{
    return uint32_t(std::stoul(line.substr(line.rfind("dwParam2=") + 9), nullptr, 16));
}

TEST_F(MidiOverJack, LogsEveryShortMessageAsOneLineAndNoSystemExclusive)
{
    MidiPeers peers({apc40, nano});
    ASSERT_TRUE(peers.ready());
    StdoutCapture capture;
    auto opened = std::chrono::steady_clock::now();
    openMidiDevices();
    auto started = std::chrono::steady_clock::now();
    // Times count from the port's start, not from its first message.
    std::this_thread::sleep_for(100ms);
    bool settled = settleMidiPeers(peers, true, true);
    const size_t settleLines = capture.lines().size();

    // In sending order on one port; the system exclusive message comes before
    // the last short one, so it has arrived when that one's line shows.
    const struct {
        std::vector<unsigned char> bytes;
        const char* line; // nullptr: prints nothing
    } messages[] = {
        {{0xB0, 0x31, 0x40}, "Akai APC40 mkII: wMsg=MIM_DATA, dwParam1=004031b0, byte=00 40 h_3 l_1 b0, dwParam2="},
        {{0xF0, 0x47, 0x7F, 0x29, 0x60, 0x00, 0x04, 0x41, 0x09, 0x07, 0x01, 0xF7}, nullptr},
        {{0x90, 0x3C, 0x7F}, "Akai APC40 mkII: wMsg=MIM_DATA, dwParam1=007f3c90, byte=00 7f h_3 l_c 90, dwParam2="},
        {{0xF8}, "Akai APC40 mkII: wMsg=MIM_DATA, dwParam1=000000f8, byte=00 00 h_0 l_0 f8, dwParam2="},
    };
    auto sent = std::chrono::steady_clock::now();
    std::vector<std::string> expected;
    for (const auto& message : messages) {
        peers.send(apc40, message.bytes);
        if (message.line)
            expected.push_back(message.line);
    }
    bool firstArrived = waitFor([&] { return capture.lines().size() >= settleLines + expected.size(); });
    // Then the other device, after the first one's lines.
    peers.send(nano, {0xB0, 0x02, 0x65});
    expected.push_back("KORG nanoKONTROL2: wMsg=MIM_DATA, dwParam1=006502b0, byte=00 65 h_0 l_2 b0, dwParam2=");
    bool secondArrived = waitFor([&] { return capture.lines().size() >= settleLines + expected.size(); });
    auto received = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(100ms); // nothing more may come
    capture.stop();
    ASSERT_TRUE(settled);
    ASSERT_TRUE(firstArrived && secondArrived) << capture.text();

    std::vector<std::string> all = capture.lines();
    EXPECT_EQ(all[0], "Akai APC40 mkII: wMsg=MIM_DATA, dwParam1=000107bf, byte=00 01 h_0 l_7 bf, dwParam2=" +
                          all[0].substr(all[0].size() - 8));
    std::vector<std::string> lines(all.begin() + std::ptrdiff_t(settleLines), all.end());
    ASSERT_EQ(lines.size(), expected.size()) << capture.text();
    auto ms = [&](auto duration) { return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()); };
    uint32_t previous = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(withoutTime(lines[i]), expected[i]);
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(".*dwParam2=[0-9a-f]{8}"))) << lines[i];
        uint32_t t = timeOf(lines[i]);
        EXPECT_GE(t, ms(sent - started)) << lines[i];
        EXPECT_LE(t, ms(received - opened) + 1) << lines[i];
        if (i < 3) {
            EXPECT_GE(t, previous) << lines[i];
        }
        previous = t;
    }
}

// What a message did to the tables: the slots (device, table, index) that
// changed, with their new values.
struct Slot {
    const MidiControls* device;
    bool fader;
    int index;
};

TEST_F(MidiOverJack, ControlChangesSetTheirDevicesFadersAndDials)
{
    MidiPeers peers({apc40, nano});
    ASSERT_TRUE(peers.ready());
    StdoutCapture capture; // the lines are checked elsewhere
    openMidiDevices();
    ASSERT_TRUE(settleMidiPeers(peers, true, true));

    // After each message its device sends a marker: controller 7 on channel
    // 16 (APC40 fader 15) or controller 0x0F on channel 1 (nanoKONTROL2 fader
    // 15), so the message has been handled when the marker's value shows.
    const struct {
        bool fromApc40;
        std::vector<unsigned char> bytes;
        std::vector<Slot> changed; // each to bytes[2] / 127
    } cases[] = {
        {true, {0xB0, 0x30, 0x11}, {{&apc40Controls, false, 0}}},
        {true, {0xB0, 0x3F, 0x12}, {{&apc40Controls, false, 15}}},
        {true, {0xB0, 0x15, 0x13}, {{&apc40Controls, false, 5}}},
        {true, {0xB0, 0x07, 0x14}, {{&apc40Controls, true, 0}}},
        {true, {0xB4, 0x07, 0x7F}, {{&apc40Controls, true, 4}}},
        {true, {0xB0, 0x1A, 0x00}, {{&apc40Controls, false, 10}}},
        {true, {0xB1, 0x31, 0x15}, {}}, // knob controllers count on channel 1 only
        {true, {0xB0, 0x40, 0x16}, {}},
        {true, {0xB0, 0x08, 0x17}, {}},
        {true, {0x90, 0x07, 0x18}, {}}, // a note, not a control change
        {false, {0xB0, 0x00, 0x21}, {{&nanoKontrol2Controls, true, 0}}},
        {false, {0xB0, 0x07, 0x22}, {{&nanoKontrol2Controls, true, 7}}},
        {false, {0xB0, 0x10, 0x23}, {{&nanoKontrol2Controls, false, 0}}},
        {false, {0xB0, 0x1F, 0x24}, {{&nanoKontrol2Controls, false, 15}}},
        {false, {0xB2, 0x03, 0x25}, {}}, // channel 1 only
        {false, {0xB0, 0x20, 0x26}, {}},
        {false, {0xE0, 0x00, 0x27}, {}},
    };
    auto snapshot = [] {
        std::vector<uint64_t> all;
        for (const MidiControls* device : {&apc40Controls, &nanoKontrol2Controls})
            for (int i = 0; i < 16; ++i) {
                all.push_back(device->faders[i].load());
                all.push_back(device->dials[i].load());
            }
        return all;
    };
    auto slotIndex = [](const Slot& slot) {
        return (slot.device == &apc40Controls ? 0 : 32) + 2 * slot.index + (slot.fader ? 0 : 1);
    };
    unsigned char marker = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.bytes[0]) << ' ' << int(c.bytes[1]) << ' '
                                        << int(c.bytes[2]));
        std::vector<uint64_t> before = snapshot();
        peers.send(c.fromApc40 ? apc40 : nano, c.bytes);
        marker = static_cast<unsigned char>(marker % 100 + 1);
        peers.send(c.fromApc40 ? apc40 : nano,
                  c.fromApc40 ? std::vector<unsigned char>{0xBF, 0x07, marker} : std::vector<unsigned char>{0xB0, 0x0F, marker});
        const std::atomic<uint64_t>& markerSlot =
            c.fromApc40 ? apc40Controls.faders[15] : nanoKontrol2Controls.faders[15];
        if (!waitFor([&] { return (markerSlot.load() & 0xFF) == marker && markerSlot.load() != before[c.fromApc40 ? 30 : 62]; })) {
            capture.stop();
            FAIL() << "the marker " << int(marker) << " did not arrive; slot " << std::hex << markerSlot.load();
        }
        std::vector<uint64_t> after = snapshot();
        after[c.fromApc40 ? 30 : 62] = before[c.fromApc40 ? 30 : 62];
        for (const Slot& slot : c.changed) {
            int i = slotIndex(slot);
            const std::atomic<uint64_t>& changed = slot.fader ? slot.device->faders[slot.index] : slot.device->dials[slot.index];
            EXPECT_EQ(controlValue(changed), double(c.bytes[2]) / 127.0);
            EXPECT_NE(after[i], before[i]);
            after[i] = before[i];
        }
        EXPECT_EQ(after, before) << "a slot changed that should not have";
    }
}

TEST_F(MidiOverJack, AFaderShowsTheValueOfTheDeviceThatMovedItLast)
{
    MidiPeers peers({apc40, nano});
    ASSERT_TRUE(peers.ready());
    StdoutCapture capture;
    openMidiDevices();
    ASSERT_TRUE(settleMidiPeers(peers, true, true));

    const struct {
        bool fromApc40;
        std::vector<unsigned char> bytes;
    } moves[] = {
        {true, {0xB2, 0x07, 0x20}},  // APC40 fader 2
        {false, {0xB0, 0x02, 0x7F}}, // nanoKONTROL2 fader 2
        {true, {0xB2, 0x07, 0x00}},
        {false, {0xB0, 0x12, 0x33}}, // nanoKONTROL2 dial 2
        {true, {0xB0, 0x32, 0x44}},  // APC40 dial 2
    };
    for (const auto& move : moves) {
        bool fader = move.bytes[1] < 0x10;
        const std::atomic<uint64_t>& slot =
            move.fromApc40 ? (fader ? apc40Controls.faders[2] : apc40Controls.dials[2])
                           : (fader ? nanoKontrol2Controls.faders[2] : nanoKontrol2Controls.dials[2]);
        uint64_t before = slot.load();
        peers.send(move.fromApc40 ? apc40 : nano, move.bytes);
        ASSERT_TRUE(waitFor([&] { return slot.load() != before; }));
        EXPECT_EQ(fader ? midiFader(2) : midiDial(2), double(move.bytes[2]) / 127.0);
    }
}

// leaveDemo closes the ports before the process ends: checked in a child
// process, where a function registered before the ports were opened runs
// after they were closed.
TEST_F(MidiOverJack, LeavingTheShowClosesThePorts)
{
    EXPECT_EXIT(
        {
            MidiPeers peers({apc40}, {nano});
            atLeaveDemo([] {
                std::fprintf(stderr, "left: inputs=%d outputs=%d connections=%d/%d\n", openMidiInputCount(),
                             openMidiOutputCount(), jackConnectionCount(portOf(apc40)),
                             jackConnectionCount(portOf(nano)));
            });
            openMidiDevices();
            std::fprintf(stderr, "open: connections=%d/%d\n", jackConnectionCount(portOf(apc40)),
                         jackConnectionCount(portOf(nano)));
            leaveDemo(0);
        },
        testing::ExitedWithCode(0), "open: connections=1/1\nleft: inputs=0 outputs=0 connections=0/0");
}

// The executable end to end: a device moving a control while the last scene
// plays (about 8 s, no sound, so no soundtrack render), then unplugged: the
// show goes on to its end.
TEST_F(MidiOverJack, TheShowLogsTheDeviceWhileItRunsAndGoesOnWhenItIsUnplugged)
{
    auto peers = std::make_unique<MidiPeers>(std::vector<std::string>{apc40});
    ASSERT_TRUE(peers->ready());
    std::atomic<bool> running{true};
    std::thread sender([&] {
        const auto unplugAt = std::chrono::steady_clock::now() + 4s;
        for (unsigned char value = 0; running && std::chrono::steady_clock::now() < unplugAt;
             value = static_cast<unsigned char>((value + 1) % 128)) {
            peers->send(apc40, {0xB0, 0x31, value});
            std::this_thread::sleep_for(50ms);
        }
        peers.reset();
    });
    ProgramRun run = runMirelda({"--headless", "--no-sound", "--scene", "5", "--resolution", "64x36", "--fsaa", "1"});
    running = false;
    sender.join();

    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::regex line("Akai APC40 mkII: wMsg=MIM_DATA, dwParam1=00([0-9a-f]{2})31b0, byte=00 \\1 h_3 l_1 b0, "
                    "dwParam2=[0-9a-f]{8}\n");
    auto count = std::distance(std::sregex_iterator(run.out.begin(), run.out.end(), line), std::sregex_iterator());
    EXPECT_GE(count, 20) << run.out;
    EXPECT_EQ(run.out.find("nanoKONTROL2"), std::string::npos);
    EXPECT_EQ(run.err.find("JACK"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("ALSA"), std::string::npos) << run.err;
}

// Without any MIDI system (no JACK server under the name asked for, and no
// ALSA sequencer on a machine without sound devices) nothing is opened and
// nothing is printed, on stdout or stderr.
TEST(MidiWithoutServer, OpensNothingAndPrintsNothing)
{
    useScratchRuntimeFolder();
    if (access("/dev/snd/seq", F_OK) == 0)
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    const char* before = std::getenv("JACK_DEFAULT_SERVER");
    std::string saved = before ? before : "";
    setenv("JACK_DEFAULT_SERVER", "mirelda-midi-nobody-runs-this", 1);

    char name[] = "/tmp/mirelda-midi-quiet-XXXXXX";
    int file = mkstemp(name);
    std::fflush(stdout);
    std::fflush(stderr);
    int savedOut = dup(1), savedErr = dup(2);
    dup2(file, 1);
    dup2(file, 2);
    openMidiDevices();
    int inputs = openMidiInputCount(), outputs = openMidiOutputCount();
    closeMidiDevices();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    off_t printed = lseek(file, 0, SEEK_END);
    close(file);
    unlink(name);
    if (before)
        setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
    else
        unsetenv("JACK_DEFAULT_SERVER");

    EXPECT_EQ(inputs, 0);
    EXPECT_EQ(outputs, 0);
    EXPECT_EQ(printed, 0);
}

} // namespace
