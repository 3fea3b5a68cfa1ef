// The Windows build's offline outputs under Wine, byte for byte as the Linux
// build's: still frames, the soundtrack, recorded frames; its command line's
// refusals word for word as the Linux build's; and the DLLs it needs.

#include "tests/support/run_program.h"
#include "tests/support/scratch.h"
#include "tests/windows/support/pe_imports.h"
#include "tests/windows/support/wine_test.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

fs::path scratch(const std::string& name)
{
    return scratchFolder("outputs") / name;
}

// Empty when the two files hold the same bytes, else where they part.
std::string fileDifference(const fs::path& expected, const fs::path& actual)
{
    const std::vector<uint8_t> a = fileBytes(expected), b = fileBytes(actual);
    if (a.empty())
        return "the Linux build wrote nothing into " + expected.string();
    if (a == b)
        return "";
    if (!fs::exists(actual))
        return actual.string() + " was not written";
    const auto parted = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return actual.filename().string() + ": " + std::to_string(b.size()) + " bytes against " +
           std::to_string(a.size()) + ", first difference at byte " + std::to_string(parted.first - a.begin());
}

std::vector<std::string> withFlags(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::string linuxRunText(const ProgramRun& run)
{
    return "exit " + std::to_string(run.exitCode) + "\n--- stdout:\n" + run.out + "\n--- stderr:\n" + run.err;
}

using WindowsOutputs = WineTest;

// Show times in every scene, a scene's caption, odd sizes, FSAA 1 and the
// debug view, and the loading bar; file names with either separator.
TEST_F(WindowsOutputs, StillFramesAreTheLinuxBuildsByteForByte)
{
    struct Still {
        const char* what;
        std::vector<std::string> args;
        bool slashes; // the Windows name with "/" instead of "\"
    };
    const Still stills[] = {
        {"logo at 9.5 s", {"--resolution", "64x36", "--time", "9.5"}, false},
        {"graffiti at 20 s", {"--resolution", "64x36", "--time", "20"}, true},
        {"balls at 40 s, odd size", {"--resolution", "33x19", "--time", "40"}, false},
        {"sausage at 70 s, FSAA 1", {"--resolution", "64x36", "--time", "70", "--fsaa", "1"}, true},
        {"greetings at 85 s", {"--resolution", "48x27", "--time", "85"}, false},
        {"credits at 96 s", {"--resolution", "64x36", "--time", "96"}, false},
        {"debug view at 13 s", {"--resolution", "64x36", "--time", "13", "--fsaa", "1", "--debug-view"}, false},
        {"loading bar at 0.5", {"--resolution", "64x36", "--loading-bar", "0.5"}, true},
    };
    int number = 0;
    for (const Still& still : stills) {
        SCOPED_TRACE(still.what);
        const std::string name = "still" + std::to_string(number++);
        const fs::path fromLinux = scratch(name + "-linux.bmp"), fromWindows = scratch(name + "-windows.bmp");
        const std::vector<std::string> args = withFlags({"--headless"}, still.args);
        const ProgramRun expected = runMirelda(withFlags(args, {"--screenshot", fromLinux.string()}));
        ASSERT_EQ(expected.exitCode, 0) << linuxRunText(expected);
        const WineRun run = runWine(windowsExecutable(),
                                    withFlags(args, {"--screenshot", windowsPath(fromWindows, still.slashes)}));
        ASSERT_EQ(run.exitCode, 0) << describeRun(run);
        EXPECT_EQ(fileDifference(fromLinux, fromWindows), "");
        EXPECT_EQ(run.err, "") << "a still frame has nothing to complain about";
    }
}

// A stretch of the real synthesizer at S = 128 (blocks 216 to 219, 78.4 to
// 79.9 s, where every instrument and both drum tracks sound; the developer
// variable MIRELDA_SFX_BLOCKS leaves the other blocks silent), raw and as WAV.
TEST_F(WindowsOutputs, SoundtrackStretchIsTheLinuxBuildsByteForByte)
{
    struct Export {
        const char* file;
        const char* blocks;
        size_t header; // bytes before the samples
    };
    const int blockBytes = 128 * 128 * 4;
    for (const Export& exported : {Export{"stretch.raw", "216-219", 0}, Export{"start.wav", "0-1", 44}}) {
        SCOPED_TRACE(exported.file);
        const fs::path fromLinux = scratch(std::string("linux-") + exported.file),
                       fromWindows = scratch(std::string("windows-") + exported.file);
        const std::string blocks = std::string("MIRELDA_SFX_BLOCKS=") + exported.blocks;
        const std::vector<std::string> args = {"--headless", "--resolution", "64x36", "--sfx-block", "128",
                                               "--export-audio"};
        const ProgramRun expected = runMirelda(withFlags(args, {fromLinux.string()}), {blocks});
        ASSERT_EQ(expected.exitCode, 0) << linuxRunText(expected);
        const WineRun run = runWine(windowsExecutable(), withFlags(args, {windowsPath(fromWindows)}), {blocks});
        ASSERT_EQ(run.exitCode, 0) << describeRun(run);
        EXPECT_EQ(fileDifference(fromLinux, fromWindows), "");
        EXPECT_NE(run.out.find("++++ Soundtrack written to \"" + windowsPath(fromWindows) + "\": 4456448 frames, 101.053 s."),
                  std::string::npos)
            << run.out;
        // The rendered blocks sound: the comparison is not one of silences.
        const std::vector<uint8_t> bytes = fileBytes(fromWindows);
        int first = 0, last = 0;
        ASSERT_EQ(std::sscanf(exported.blocks, "%d-%d", &first, &last), 2);
        const size_t begin = exported.header + size_t(first) * blockBytes,
                     end = exported.header + size_t(last + 1) * blockBytes;
        ASSERT_GE(bytes.size(), end);
        EXPECT_GT(std::count_if(bytes.begin() + long(begin), bytes.begin() + long(end), [](uint8_t b) { return b != 0; }),
                  long(end - begin) / 4);
    }
}

std::set<std::string> fileNames(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        names.insert(entry.path().filename().string());
    return names;
}

// A range in the middle of the show, and one from the first frame at 30 FPS
// with sfx.raw (a stretch of the real synthesizer, the rest silent).
TEST_F(WindowsOutputs, RecordedFramesAreTheLinuxBuilds)
{
    struct Recording {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::set<std::string> files;
        bool slashes;
    };
    const Recording recordings[] = {
        {"frames 2401 to 2403", {"--frames", "2401-2403"}, {}, {frameName(2401), frameName(2402), frameName(2403)},
         false},
        {"the first two at 30 FPS with sound",
         {"--fps", "30", "--frames", "1-2", "--sfx-block", "128"},
         {"MIRELDA_SFX_BLOCKS=0-1"},
         {frameName(1), frameName(2), "sfx.raw"},
         true},
    };
    int number = 0;
    for (const Recording& recording : recordings) {
        SCOPED_TRACE(recording.what);
        const std::string name = "recording" + std::to_string(number++);
        const fs::path fromLinux = scratch(name + "-linux"), fromWindows = scratch(name + "-windows");
        const std::vector<std::string> args = withFlags({"--headless", "--resolution", "64x36"}, recording.args);
        const ProgramRun expected = runMirelda(withFlags(args, {"--record", fromLinux.string()}), recording.env);
        ASSERT_EQ(expected.exitCode, 0) << linuxRunText(expected);
        ASSERT_EQ(fileNames(fromLinux), recording.files);
        const WineRun run = runWine(windowsExecutable(),
                                    withFlags(args, {"--record", windowsPath(fromWindows, recording.slashes)}),
                                    recording.env);
        ASSERT_EQ(run.exitCode, 0) << describeRun(run);
        EXPECT_EQ(fileNames(fromWindows), recording.files) << "no other file is left in the folder";
        for (const std::string& file : recording.files)
            EXPECT_EQ(fileDifference(fromLinux / file, fromWindows / file), "");
    }
}

// Wine's PATH holds only Windows' own folders: no ffmpeg.exe anywhere.
TEST_F(WindowsOutputs, VideoWithoutFfmpegOnThePathStopsWithOneLine)
{
    const fs::path video = scratch("show.mp4");
    const WineRun run = runWine(windowsExecutable(), {"--headless", "--resolution", "64x36", "--frames", "1-2",
                                                      "--no-sound", "--video", windowsPath(video)});
    EXPECT_EQ(run.exitCode, 1) << describeRun(run);
    EXPECT_EQ(run.err.rfind("mirelda: --video: no ffmpeg program found on PATH", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(video));
    EXPECT_EQ(fileNames(scratchFolder("outputs")).count("show.mp4"), 0u);
}

// Every refusal of the command line: exit code 2, nothing on standard
// output, and the Linux build's line on standard error.
TEST_F(WindowsOutputs, BadFlagsAreRefusedWithTheLinuxBuildsMessage)
{
    const std::vector<std::string> bad[] = {
        {"--fsaa", "3"},
        {"--scene", "7"},
        {"--scene", "Nowhere"},
        {"--resolution", "big"},
        {"--resolution", "99999999999x1"},
        {"--frobnicate"},
        {"--fsaa", "4", "--headless", "--fsaa", "9"},
        {"--screenshot", "--headless"},
        {"--time", "nan", "--screenshot", "a.bmp"},
        {"--time", "102", "--screenshot", "a.bmp"},
        {"--sfx-block="},
        {"--sfx-block", "300"},
        {"--record", "", "--headless"},
        {"--frames", "5-2", "--record", "x"},
        {"--fps", "24", "--record", "x"},
        {"--video", "show.avi"},
        {"--video-crf", "64", "--video", "show.webm"},
        {"--export-audio", "a.wav", "--screenshot", "a.bmp"},
        {"--no-sound", "--export-audio", "a.wav"},
    };
    for (const std::vector<std::string>& args : bad) {
        std::string flags;
        for (const std::string& arg : args)
            flags += " " + arg;
        SCOPED_TRACE(flags);
        const ProgramRun expected = runMirelda(args);
        ASSERT_EQ(expected.exitCode, 2) << linuxRunText(expected);
        const WineRun run = runWine(windowsExecutable(), args);
        EXPECT_EQ(run.exitCode, 2) << describeRun(run);
        EXPECT_EQ(run.out, "") << "nothing starts";
        EXPECT_EQ(run.err, expected.err);
    }
    EXPECT_FALSE(fs::exists("a.bmp"));
    EXPECT_FALSE(fs::exists("a.wav"));
}

TEST_F(WindowsOutputs, HelpIsTheLinuxBuilds)
{
    const ProgramRun expected = runMirelda({"--help"});
    ASSERT_EQ(expected.exitCode, 0);
    const WineRun run = runWine(windowsExecutable(), {"--help"});
    EXPECT_EQ(run.exitCode, 0) << describeRun(run);
    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(run.err, "");
}

// One file for any Windows: the C and C++ runtimes linked in, only the DLLs
// every Windows has imported, and a console program, so that its lines reach
// the console it was started from.
TEST(WindowsExecutable, ImportsOnlySystemDlls)
{
    const std::string missing = missingProgramMessage(windowsExecutable());
    ASSERT_TRUE(missing.empty()) << missing;
    const PeHeaders headers = readPeHeaders(windowsExecutable());
    ASSERT_FALSE(headers.importedDlls.empty())
        << "no imports read (scripts/build_windows.sh installs x86_64-w64-mingw32-objdump):\n"
        << headers.text.substr(0, 2000);
    for (const std::string& dll : headers.importedDlls)
        EXPECT_EQ(systemDlls.count(dll), 1u) << dll << " is not a DLL every Windows has";
    EXPECT_EQ(headers.importedDlls.count("OPENGL32.DLL"), 1u);
    EXPECT_TRUE(isConsoleProgram(headers));
}

} // namespace
