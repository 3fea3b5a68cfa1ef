// The show's executable, run headless as a user would run it.

#include "tests/support/run_program.h"
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb/stb_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return rgb.data() + 3 * (size_t(y) * size_t(width) + size_t(x)); }
};

Image readImage(const fs::path& file)
{
    Image image;
    int channels = 0;
    unsigned char* data = stbi_load(file.c_str(), &image.width, &image.height, &channels, 3);
    if (!data)
        return image;
    image.rgb.assign(data, data + 3 * image.width * image.height);
    stbi_image_free(data);
    return image;
}

fs::path scratch(const std::string& name)
{
    return scratchFolder("test") / name;
}

ProgramRun stillFrame(double time, const fs::path& file, const std::string& size = "64x36")
{
    return runMirelda({"--headless", "--resolution", size, "--time", std::to_string(time), "--screenshot",
                       file.string()});
}

TEST(Executable, StillFrameIsAReadableBitmapOfTheChosenSize)
{
    fs::path file = scratch("still.bmp");
    ProgramRun run = stillFrame(40.0, file, "66x36");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(fs::file_size(file), 54u + 200u * 36u) << "66 pixels of 3 bytes pad to 200 bytes a row";
    Image image = readImage(file);
    EXPECT_EQ(image.width, 66);
    EXPECT_EQ(image.height, 36);
}

TEST(Executable, StillFramesOfDifferentScenesDiffer)
{
    fs::path first = scratch("scene0.bmp"), second = scratch("scene2.bmp"), again = scratch("scene0-again.bmp");
    ASSERT_EQ(stillFrame(5.0, first).exitCode, 0);
    ASSERT_EQ(stillFrame(40.0, second).exitCode, 0);
    ASSERT_EQ(stillFrame(5.0, again).exitCode, 0);
    Image a = readImage(first), b = readImage(second), c = readImage(again);
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    EXPECT_NE(a.rgb, b.rgb);
    EXPECT_EQ(a.rgb, c.rgb) << "a frame depends on its time only";
}

TEST(Executable, ConsoleShowsSettingsVersionsAndLoading)
{
    ProgramRun run = stillFrame(1.0, scratch("console.bmp"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("Rendering Demo with:\nSound playing\nResolution: 64 * 36\nFSAA: 36*\nOpenGL version ", 0),
              0u)
        << run.out;
    // The two version lines carry no line break: the next message runs on.
    EXPECT_NE(run.out.find("GLSL version   "), std::string::npos);
    EXPECT_NE(run.out.find("++++ Creating Loading bar.\n++++ Loading bar created.\n"), std::string::npos);
    EXPECT_EQ(run.out.find("Error"), std::string::npos) << "every row compiles and every program links";
    EXPECT_NE(run.out.find("font texture width is: 26\n"), std::string::npos);
}

// A still of the loading bar is written without a load: only the bar's
// program is linked.
TEST(Executable, StillOfTheLoadingBarAtAGivenProgress)
{
    fs::path empty = scratch("bar0.bmp"), late = scratch("bar75.bmp");
    for (const auto& [progress, file] : {std::pair{"0", empty}, std::pair{"0.75", late}}) {
        ProgramRun run = runMirelda({"--headless", "--resolution", "64x36", "--loading-bar", progress, "--screenshot",
                                     file.string()});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("++++ Creating Loading bar.\n++++ Loading bar created.\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("font texture"), std::string::npos) << "no loading phase:\n" << run.out;
    }
    Image a = readImage(empty), b = readImage(late);
    ASSERT_EQ(a.width, 64);
    ASSERT_EQ(a.height, 36);
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    // The fill covers the axis right of the centre only at 0.75.
    EXPECT_LT(a.at(38, 17)[0], 100);
    EXPECT_GT(b.at(38, 17)[0], 150);
}

TEST(Executable, UnwritableStillFrameFailsWithAClearMessage)
{
    ProgramRun run = stillFrame(1.0, scratch("no-such-dir") / "frame.bmp");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("--screenshot: cannot write"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no-such-dir/frame.bmp"), std::string::npos) << run.err;
}

TEST(Executable, BadFlagsStopBeforeAnythingStarts)
{
    const std::vector<std::string> bad[] = {
        {"--fsaa", "3"},         {"--scene", "7"},       {"--resolution", "big"}, {"--frobnicate"},
        {"--fsaa", "4", "--headless", "--fsaa", "9"},    {"--screenshot", "--headless"},
        {"--time", "nan", "--screenshot", "a.bmp"},      {"--resolution", "99999999999x1"},
        {"--sfx-block="},        {"--record", "", "--headless"},
    };
    for (const auto& args : bad) {
        ProgramRun run = runMirelda(args);
        EXPECT_EQ(run.exitCode, 2) << args[0];
        EXPECT_EQ(run.out, "") << "nothing starts";
        EXPECT_EQ(run.err.rfind("mirelda: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(args[0].substr(0, args[0].find('='))), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_FALSE(fs::exists("a.bmp"));
}

TEST(Executable, TheShowEndsByItselfAfterTheLastSceneWithExitCodeZero)
{
    // The last scene starts 8 s before the end, so the whole run is short;
    // without the soundtrack's render the show starts at once, on the wall clock.
    const auto started = std::chrono::steady_clock::now();
    ProgramRun run = runMirelda({"--headless", "--resolution", "64x36", "--scene", "Credits", "--no-sound"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("++++ No sound (--no-sound): the show runs on the system clock.\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Rendering SFX block"), std::string::npos) << "no soundtrack is rendered";
    EXPECT_GE(seconds, 101.0 - 92.97489929199219) << "the show plays from the scene's start to 101 s";
}

TEST(Executable, RowsFromAFolderDrawTheSamePictureAndABrokenOneStopsTheStillFrame)
{
    const fs::path shaders = scratch("shaders");
    fs::remove_all(shaders);
    fs::copy(MIRELDA_SHADER_DIR, shaders, fs::copy_options::recursive);
    // The scene "Festrane Graffiti" includes text generated at build time,
    // which the folder does not have: the built-in copy stands in.
    fs::path builtIn = scratch("built-in.bmp"), fromFolder = scratch("from-folder.bmp");
    ASSERT_EQ(stillFrame(20.0, builtIn).exitCode, 0);
    ProgramRun run = runMirelda({"--headless", "--resolution", "64x36", "--time", "20", "--screenshot",
                                 fromFolder.string(), "--shader-dir", shaders.string()});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(readImage(builtIn).rgb, readImage(fromFolder).rgb);

    // The line of the scene "Scale Balls" that colours the balls' core names
    // something undeclared.
    const fs::path scene = shaders / "scenes/scale_balls.frag";
    std::ifstream in(scene);
    std::string text, line;
    int broken = 0;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.find("col = .5 + .5 * cos(iTime + x") != std::string::npos) {
            broken = number;
            line = "    col = vec3(notDeclared);";
        }
        text += line + "\n";
    }
    in.close();
    ASSERT_NE(broken, 0) << "the line that colours the balls is not in the scene";
    std::ofstream(scene) << text;
    struct Case {
        double time;
        int exitCode;
    };
    for (const Case c : {Case{40.0, 1}, Case{5.0, 0}}) {
        const fs::path file = scratch("broken.bmp");
        fs::remove(file);
        run = runMirelda({"--headless", "--resolution", "64x36", "--time", std::to_string(c.time), "--screenshot",
                          file.string(), "--shader-dir", shaders.string()});
        EXPECT_EQ(run.exitCode, c.exitCode) << "t = " << c.time << "\n" << run.err;
        EXPECT_NE(run.out.find("    Compiler Error. Log:\nrow 44 (scenes/scale_balls.frag):\n"), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("scenes/scale_balls.frag:" + std::to_string(broken) + "("), std::string::npos)
            << run.out;
        if (c.exitCode == 1) {
            EXPECT_NE(run.err.find("mirelda: --screenshot: program 6 (scaleBalls) failed to compile or link"),
                      std::string::npos)
                << run.err;
            EXPECT_FALSE(fs::exists(file)) << "no wrong picture is written";
        }
    }
    // A recording or a video whose frames (here one, at 40 s) need the
    // broken program writes nothing either.
    const fs::path recording = scratch("broken-recording"), video = scratch("broken.mkv");
    const std::vector<std::string> offline[] = {{"--record", recording.string()},
                                                {"--video", video.string(), "--no-sound"}};
    for (const std::vector<std::string>& output : offline) {
        std::vector<std::string> args = {"--headless", "--resolution", "64x36", "--frames", "2401-2401",
                                         "--shader-dir", shaders.string()};
        args.insert(args.end(), output.begin(), output.end());
        run = runMirelda(args);
        EXPECT_EQ(run.exitCode, 1) << output[0] << "\n" << run.err;
        EXPECT_NE(run.err.find("mirelda: " + output[0] + ": program 6 (scaleBalls) failed to compile or link"),
                  std::string::npos)
            << run.err;
    }
    EXPECT_FALSE(fs::exists(recording / "frame002401.bmp"));
    EXPECT_FALSE(fs::exists(video));
}

TEST(Executable, HelpDescribesTheFlags)
{
    ProgramRun run = runMirelda({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* flag : {"--resolution", "--windowed", "--headless", "--scene", "--fsaa", "--time", "--screenshot",
                             "--loading-bar", "--no-dialog"})
        EXPECT_NE(run.out.find(flag), std::string::npos) << flag;
    EXPECT_NE(run.out.find("loading\n                        bar is not drawn"), std::string::npos)
        << "headless runs draw no loading bar";
    // When the settings dialog shows, and when it does not.
    EXPECT_NE(run.out.find("settings dialog comes first"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("never show the dialog"), std::string::npos) << run.out;
}

// The version the build states, and the commit the executable was built
// from (looked up at every build), with a word when the tree differed.
TEST(Executable, VersionNamesTheCommitItWasBuiltFrom)
{
    const ProgramRun run = runMirelda({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    std::string expected = "mirelda " MIRELDA_VERSION;
    const std::string git = "git -C '" MIRELDA_SOURCE_DIR "' ";
    if (fs::exists(MIRELDA_SOURCE_DIR "/.git") && shellOutput("command -v git") != "") {
        std::string commit = shellOutput(git + "rev-parse --short=12 HEAD");
        ASSERT_EQ(commit.size(), 13u) << commit;
        commit.pop_back();
        const bool changed = shellOutput(git + "--no-optional-locks status --porcelain --untracked-files=no") != "";
        expected += " (git " + commit + (changed ? ", with local changes" : "") + ")";
    }
    EXPECT_EQ(run.out, expected + "\n");
}

// The calls of a run that reach for an audio or MIDI system, from its strace
// log: files and folders of ALSA ("/usr/share/alsa/alsa.conf", "/dev/snd/seq"),
// PulseAudio (its runtime folder and socket, "~/.config/pulse") and JACK (its
// database and sockets in /dev/shm). The libraries the program is linked
// with (libasound, libjack, libpulse) load with every run and are left out.
std::vector<std::string> audioSystemCalls(const fs::path& log)
{
    std::vector<std::string> calls;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        const size_t open = line.find('"'), close = line.find('"', open + 1);
        if (open == std::string::npos || close == std::string::npos)
            continue;
        const std::string name = line.substr(open + 1, close - open - 1);
        const bool library = name.size() > 3 && (name.compare(name.size() - 3, 3, ".so") == 0 ||
                                                  name.find(".so.") != std::string::npos);
        if (!library && (name.find("/dev/snd") != std::string::npos || name.find("/dev/shm/jack") != std::string::npos ||
                         name.find("alsa") != std::string::npos || name.find("pulse") != std::string::npos))
            calls.push_back(line);
    }
    return calls;
}

// Offline renders play nothing, so they open no audio or MIDI system: no
// ALSA, PulseAudio or JACK is started, asked or heard from, and nothing of
// theirs is made in the home or runtime folder. The show itself asks the
// MIDI systems for the control surfaces when its loading ends, which shows
// that the trace sees such calls.
TEST(Executable, OfflineRendersOpenNoAudioOrMidiSystem)
{
    ASSERT_NE(shellOutput("command -v strace"), "") << "strace is not installed (scripts/setup.sh installs it)";
    const fs::path folder = scratch("audio-systems");
    fs::create_directories(folder);
    const std::string synthesizer = writeStandInSynthesizer(folder / "tone.frag");
    struct Run {
        const char* what;
        std::vector<std::string> args;
        bool asksMidi;
    };
    const std::string out = (folder / "out").string();
    const Run runs[] = {
        {"still frame", {"--time", "40", "--screenshot", out + ".bmp"}, false},
        {"loading bar", {"--loading-bar", "0.5", "--screenshot", out + "-bar.bmp"}, false},
        {"audio export", {"--sfx-block", "128", "--export-audio", out + ".wav"}, false},
        {"recording", {"--record", out + "-recording", "--frames", "2401-2402"}, false},
        {"video with sound", {"--fps", "30", "--frames", "1-2", "--sfx-block", "128", "--video", out + ".mp4"}, false},
        {"the show", {"--no-sound", "--scene", "Credits"}, true},
    };
    // A sanitized program's leak check at its exit stops all its threads
    // with ptrace, which strace holds already.
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    const std::string leakCheckOff =
        sanitizerOptions ? "ASAN_OPTIONS=" + std::string(sanitizerOptions) + ":detect_leaks=0 " : "";
    int number = 0;
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        const fs::path home = folder / ("home-" + std::to_string(number));
        const fs::path runtime = folder / ("runtime-" + std::to_string(number));
        const fs::path log = folder / ("trace-" + std::to_string(number) + ".txt");
        ++number;
        fs::create_directories(home);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        std::string command = "env HOME=" + home.string() + " XDG_RUNTIME_DIR=" + runtime.string() +
                              " JACK_DEFAULT_SERVER=mirelda-test-nobody-runs-this " + synthesizer + " " +
                              leakCheckOff + "strace -f -qq --seccomp-bpf -e trace=open,openat,mkdir,mkdirat,connect -o " +
                              log.string() + " " + MIRELDA_EXECUTABLE +
                              " --headless --resolution 32x18 --fsaa 1";
        for (const std::string& arg : run.args)
            command += " " + arg;
        const std::string output = shellOutput(command + " 2>&1 >/dev/null; echo \"exit $?\"");
        EXPECT_NE(output.find("exit 0\n"), std::string::npos) << output;
        const std::vector<std::string> calls = audioSystemCalls(log);
        std::string listed;
        for (const std::string& call : calls)
            listed += call + "\n";
        if (run.asksMidi) {
            EXPECT_FALSE(calls.empty()) << "the trace shows no MIDI system asked";
            continue;
        }
        EXPECT_EQ(listed, "") << "an offline render reached for an audio or MIDI system";
        EXPECT_FALSE(fs::exists(home / ".config" / "pulse"));
        EXPECT_FALSE(fs::exists(runtime / "pulse"));
    }
}

TEST(Executable, NoDisplayWithoutHeadlessSaysHowToRunHeadless)
{
    ProgramRun run = runMirelda({}, {"XDG_RUNTIME_DIR=/nonexistent"}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--headless --video show.mp4"), std::string::npos) << "the way to see the show";
}

} // namespace
