// The Windows build's show under Wine, driven from outside as a user drives
// it: the settings dialog, the show window's keys, mouse button and close
// box, the MIDI systems without any device, and the clock: wave-out on a
// PulseAudio server of the session's own, the system clock without one.

#include "tests/support/run_program.h"
#include "tests/support/scratch.h"
#include "tests/support/x_display.h"
#include "tests/windows/support/wine_test.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

const char* const dialogTitle = "Mirelda";
const char* const showTitle = ":: Vantrel :: GO - MAKE A DEMO ::";
// A small show in a window (a full-screen show needs a display mode).
const std::vector<std::string> tinyShow = {"--windowed", "--no-sound", "--resolution", "64x36"};
// Printed when loading (whose last step asks the MIDI systems for devices)
// has ended and the show starts.
const char* const showStarted = "++++ No sound (--no-sound): the show runs on the system clock.\n";
const char* const noOutputLine = "++++ No audio output (";
const char* const noOutputLineEnd = "): the show runs on the system clock, without sound.\n";

// Generous: a window of a program started under Wine on a loaded machine.
constexpr double windowTimeout = 180;

std::vector<std::string> withFlags(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Lines about MIDI: the systems asked, the devices found or missed.
std::string midiLines(const WineRun& run)
{
    std::string found;
    std::istringstream lines(run.out + run.err);
    for (std::string line; std::getline(lines, line);) {
        const std::string lower = lowerCase(line);
        if (lower.find("midi") != std::string::npos || lower.find("apc40") != std::string::npos ||
            lower.find("nanokontrol") != std::string::npos)
            found += line + "\n";
    }
    return found;
}

// What a part of the dialog must show.
enum class Look {
    drawn,    // something: more than one colour (a frame, a box, greyed text)
    darkText, // and black text or glyphs among it (an enabled control)
};

struct Area {
    const char* what;
    int x, y, width, height; // in the dialog's client area
    Look look = Look::drawn;
};

// The controls where each draws its frame, text or box, a little inside
// their places (a label's first line, a combo box's one-line box, a check
// box with its caption): with Record off, the directory box, the frame rate
// label and its box are greyed.
const Area controlAreas[] = {
    {"label \"Resolution: \"", 10, 15, 90, 13, Look::darkText},
    {"resolution box", 102, 12, 171, 14, Look::darkText},
    {"check box \"Mute\"", 10, 42, 98, 14, Look::darkText},
    {"label \"FSAA: \"", 10, 65, 90, 13, Look::darkText},
    {"FSAA box", 102, 62, 171, 14, Look::darkText},
    {"label \"SFX Buffer: \"", 10, 95, 88, 13, Look::darkText},
    {"SFX buffer box", 102, 92, 171, 14, Look::darkText},
    {"label \"Scene: \"", 10, 125, 88, 13, Look::darkText},
    {"scene box", 102, 122, 171, 14, Look::darkText},
    {"check box \"Record\"", 10, 152, 87, 14, Look::darkText},
    {"directory box", 102, 152, 171, 20},
    {"label \"Frame rate:\"", 10, 180, 88, 13},
    {"frame rate box", 102, 182, 171, 14},
    {"button \"Offend!\"", 187, 227, 86, 86},
    {"caption \"Offend!\" in the button's middle", 195, 260, 70, 20, Look::darkText},
};
// Where no control draws anything, a single colour: inside the last label
// below its line, below everything on the left, right of everything,
// between the button and the boxes.
const Area emptyAreas[] = {
    {"below the frame rate label's line", 14, 205, 80, 70},
    {"bottom left", 10, 290, 165, 38},
    {"right of the controls", 280, 6, 10, 320},
    {"left of the button", 120, 215, 55, 60},
};

const uint8_t* pixel(const Picture& picture, const Area& area, int x, int y)
{
    return picture.at(captionedClientOrigin.x + area.x + x, captionedClientOrigin.y + area.y + y);
}

bool darkPixelIn(const Picture& picture, const Area& area)
{
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) {
            const uint8_t* p = pixel(picture, area, x, y);
            if (std::max({p[0], p[1], p[2]}) < 80)
                return true;
        }
    return false;
}

size_t coloursIn(const Picture& picture, const Area& area)
{
    std::set<uint32_t> colours;
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) {
            const uint8_t* p = pixel(picture, area, x, y);
            colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    return colours.size();
}

bool shows(const Picture& picture, const Area& area)
{
    return coloursIn(picture, area) > 1 && (area.look != Look::darkText || darkPixelIn(picture, area));
}

// The dialog once Wine has drawn it: the button's caption there and the
// picture no longer changing from one look to the next.
Picture drawnDialog(unsigned long window)
{
    const Area& caption = controlAreas[std::size(controlAreas) - 1];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    Picture last = screenshot(window);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        Picture now = screenshot(window);
        const bool settled = now.rgb == last.rgb && now.width > 0;
        last = std::move(now);
        if (settled && shows(last, caption))
            break;
    }
    return last;
}

using WindowsShow = WineTest;

TEST_F(WindowsShow, DialogShowsItsControlsAndClosingItEndsTheProgram)
{
    std::string error;
    forgetWindowEvents();
    RunningWine program = startWine(windowsExecutable(), tinyShow, {}, error);
    ASSERT_GT(program.pid, 0) << error;
    const unsigned long dialog = waitForXWindow(dialogTitle, windowTimeout);
    if (!dialog) {
        ADD_FAILURE() << "no dialog window appeared\n" << describeRun(finishWine(program, 1));
        return;
    }
    const WindowPlace place = windowPlace(dialog);
    EXPECT_EQ(place.x, 200);
    EXPECT_EQ(place.y, 200);
    const Picture picture = drawnDialog(dialog);
    ASSERT_GE(picture.width, captionedClientOrigin.x + 292);
    ASSERT_GE(picture.height, captionedClientOrigin.y + 333);
    bool looksRight = true;
    for (const Area& area : controlAreas) {
        EXPECT_TRUE(shows(picture, area)) << area.what << " shows nothing at (" << area.x << ", " << area.y << ")";
        looksRight = looksRight && shows(picture, area);
    }
    for (const Area& area : emptyAreas) {
        EXPECT_EQ(coloursIn(picture, area), 1u) << "something is drawn " << area.what;
        looksRight = looksRight && coloursIn(picture, area) == 1;
    }
    // The window's own background is painted (a window that paints none
    // shows whatever was on the screen before).
    const uint8_t* background = pixel(picture, emptyAreas[1], 0, 0);
    EXPECT_GT(int(std::min({background[0], background[1], background[2]})), 128)
        << "the dialog's background is not painted: " << int(background[0]) << ", " << int(background[1]) << ", "
        << int(background[2]);
    looksRight = looksRight && std::min({background[0], background[1], background[2]}) > 128;
    if (!looksRight) {
        const std::string shot = (fs::current_path() / "windows_dialog.ppm").string();
        writePicture(picture, shot);
        ADD_FAILURE() << "the dialog as it was seen: " << shot;
    }

    requestXWindowClose(dialog);
    const WineRun run = finishWine(program, wineRunTimeout);
    EXPECT_EQ(run.exitCode, 0) << describeRun(run);
    EXPECT_EQ(run.out.find("Rendering Demo with:"), std::string::npos) << "no show starts:\n" << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(countMappedXWindows(), 0) << "a window opened after the dialog";
}

TEST_F(WindowsShow, EnterOrOffendInTheDialogStartsTheShow)
{
    struct Case {
        const char* what;
        bool click; // else Enter
    };
    for (const Case c : {Case{"Enter", false}, Case{"click on \"Offend!\"", true}}) {
        SCOPED_TRACE(c.what);
        std::string error;
        forgetWindowEvents();
        RunningWine program = startWine(windowsExecutable(), tinyShow, {}, error);
        ASSERT_GT(program.pid, 0) << error;
        const unsigned long dialog = waitForXWindow(dialogTitle, windowTimeout);
        EXPECT_NE(dialog, 0u) << "no dialog window appeared";
        if (dialog) {
            drawnDialog(dialog);
            if (c.click)
                clickXWindow(dialog, captionedClientOrigin.x + 185 + 45, captionedClientOrigin.y + 225 + 45);
            else
                pressXKey(dialog, "Return");
        }
        const unsigned long show = dialog ? waitForXWindow(showTitle, windowTimeout) : 0;
        EXPECT_NE(show, 0u) << "no show window appeared";
        if (show) {
            const WindowPlace place = windowPlace(show);
            EXPECT_GE(place.width, 64);
            EXPECT_GE(place.height, 36);
            // Escape is taken while loading too; either way the show ends.
            pressXKey(show, "Escape");
        }
        const WineRun run = finishWine(program, dialog && show ? wineRunTimeout : 1);
        EXPECT_EQ(run.exitCode, 0) << describeRun(run);
        EXPECT_EQ(run.out.rfind("Rendering Demo with:\nSound off (--no-sound)\nResolution: 64 * 36\n", 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

// The show is paused first (Space), so that it cannot end by itself: only
// the key, the button or closing the window ends it. The MIDI systems have
// been asked for devices by then; with none there is nothing to say.
TEST_F(WindowsShow, EscapeTheRightButtonOrClosingTheWindowEndTheShowWithZero)
{
    enum class Way { escapeKey, rightButton, closeWindow };
    struct Case {
        const char* what;
        Way way;
    };
    for (const Case c : {Case{"Escape", Way::escapeKey}, Case{"right mouse button", Way::rightButton},
                         Case{"window closed", Way::closeWindow}}) {
        SCOPED_TRACE(c.what);
        std::string error;
        forgetWindowEvents();
        RunningWine program = startWine(windowsExecutable(), withFlags({"--no-dialog"}, tinyShow), {}, error);
        ASSERT_GT(program.pid, 0) << error;
        const unsigned long show = waitForXWindow(showTitle, windowTimeout);
        const bool started = show && waitForWineOutput(program, showStarted, wineRunTimeout);
        EXPECT_TRUE(started) << "the show did not start";
        if (started) {
            pressXKey(show, "space");
            switch (c.way) {
            case Way::escapeKey:
                pressXKey(show, "Escape");
                break;
            case Way::rightButton:
                clickXWindowButton(show, windowPlace(show).width / 2, windowPlace(show).height / 2, 3);
                break;
            case Way::closeWindow:
                requestXWindowClose(show);
                break;
            }
        }
        const WineRun run = finishWine(program, started ? windowTimeout : 1);
        EXPECT_EQ(run.exitCode, 0) << describeRun(run);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(midiLines(run), "") << "nothing about MIDI without a device";
    }
}

struct ClockMoment {
    double real = 0, show = 0;
};

// The probe's moments by name, and its output line.
std::map<std::string, ClockMoment> clockMoments(const std::string& out, std::string& output)
{
    std::map<std::string, ClockMoment> moments;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name;
        ClockMoment moment;
        if (line.rfind("output ", 0) == 0)
            output = line.substr(7);
        else if (words >> name >> moment.real >> moment.show)
            moments[name] = moment;
    }
    return moments;
}

// The show's clock against the real time, on wave-out through the session's
// PulseAudio server and on the system clock without a server: it runs at
// the real time's pace (within 5 %), Space holds it and Space again lets it
// go on from where it stood. Without an output the show says so once.
TEST_F(WindowsShow, ShowClockFollowsRealTimeAndSpaceHoldsIt)
{
    const std::string missing = missingProgramMessage(clockProbe());
    ASSERT_TRUE(missing.empty()) << missing;
    std::string error;
    const std::string pulse = sessionPulseEnvironment(error);
    ASSERT_NE(pulse, "") << error;
    struct Case {
        const char* what;
        std::vector<std::string> env;
        const char* output;
    };
    for (const Case& c : {Case{"wave-out", {pulse}, "wave-out"}, Case{"no sound server", {}, "none"}}) {
        SCOPED_TRACE(c.what);
        const WineRun run = runWine(clockProbe(), {}, c.env);
        ASSERT_EQ(run.exitCode, 0) << describeRun(run);
        std::string output;
        std::map<std::string, ClockMoment> at = clockMoments(run.out, output);
        EXPECT_EQ(output, c.output) << run.out;
        const size_t noOutput = run.out.find(noOutputLine);
        if (std::string(c.output) == "none") {
            EXPECT_NE(noOutput, std::string::npos) << run.out;
            EXPECT_NE(run.out.find(noOutputLineEnd, noOutput), std::string::npos) << run.out;
        } else {
            EXPECT_EQ(noOutput, std::string::npos) << run.out;
        }
        for (const char* moment : {"start", "played", "paused", "held", "resumed", "played-again"})
            ASSERT_EQ(at.count(moment), 1u) << moment << " missing:\n" << run.out;
        auto pace = [&](const char* from, const char* to) {
            return (at[to].show - at[from].show) / (at[to].real - at[from].real);
        };
        // Wine's wave-out position counts what went to the sound server,
        // 0.1 s ahead of what is heard.
        EXPECT_NEAR(at["start"].show, 10.0, 0.25) << "playback starts at its start time\n" << run.out;
        EXPECT_NEAR(pace("start", "played"), 1.0, 0.05) << run.out;
        EXPECT_NEAR(at["held"].show, at["paused"].show, 0.01) << "Space holds the clock\n" << run.out;
        EXPECT_NEAR(at["resumed"].show, at["held"].show, 0.05) << "it goes on from where it stood\n" << run.out;
        EXPECT_NEAR(pace("resumed", "played-again"), 1.0, 0.05) << run.out;
    }
}

// The show itself with a quick stand-in for the synthesizer (the real one
// takes minutes on a software renderer): it plays on wave-out where the
// session's sound server runs, and without one says so and runs on the
// system clock to its end.
TEST_F(WindowsShow, ShowWithoutAnOutputRunsOnTheSystemClock)
{
    std::string error;
    const std::string pulse = sessionPulseEnvironment(error);
    ASSERT_NE(pulse, "") << error;
    const fs::path tone = scratchFolder("show") / "tone.frag";
    writeStandInSynthesizer(tone);
    const std::string synthesizer = "MIRELDA_SYNTH_FILE=" + windowsPath(tone);
    struct Case {
        const char* what;
        std::vector<std::string> env;
        bool output;
    };
    for (const Case& c : {Case{"no sound server", {synthesizer}, false}, Case{"wave-out", {synthesizer, pulse}, true}}) {
        SCOPED_TRACE(c.what);
        // The last scene: the show ends by itself 8 s after it starts.
        const WineRun run = runWine(windowsExecutable(), {"--no-dialog", "--windowed", "--resolution", "64x36",
                                                          "--sfx-block", "128", "--scene", "Credits"},
                                    c.env);
        EXPECT_EQ(run.exitCode, 0) << describeRun(run);
        EXPECT_EQ(run.out.rfind("Rendering Demo with:\nSound playing\n", 0), 0u) << run.out;
        const size_t noOutput = run.out.find(noOutputLine);
        if (c.output) {
            EXPECT_EQ(noOutput, std::string::npos) << run.out;
        } else {
            ASSERT_NE(noOutput, std::string::npos) << run.out;
            EXPECT_NE(run.out.find(noOutputLineEnd, noOutput), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find(noOutputLine, noOutput + 1), std::string::npos) << "one line:\n" << run.out;
        }
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(midiLines(run), "");
    }
}

} // namespace
