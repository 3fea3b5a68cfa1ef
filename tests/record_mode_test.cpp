// Record mode run as a user runs it: the directory, the frame files against
// still frames of the same times, "sfx.raw" against the audio export, and
// every way a write can fail.

#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One scratch directory per test process, removed at its end (a recording
// with its sfx.raw is 18 MB).
struct ScratchDirectory {
    fs::path dir = fs::temp_directory_path() / ("mirelda-record-" + std::to_string(getpid()));
    ~ScratchDirectory()
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

fs::path scratch(const std::string& name)
{
    static ScratchDirectory scratchDirectory;
    fs::create_directories(scratchDirectory.dir);
    return scratchDirectory.dir / name;
}

uint32_t read32(const std::vector<uint8_t>& file, size_t at)
{
    return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
           uint32_t(file[at + 3]) << 24;
}

std::set<std::string> filesIn(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// The shortest text that reads back as exactly this double.
std::string exactText(double value)
{
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end);
}

// The synthesizer is replaced by a quick test tone (as in the audio export
// tests): these tests are about the files, not the music.
std::string standInSynthesizer()
{
    static const std::string env = writeStandInSynthesizer(scratch("tone.frag"));
    return env;
}

ProgramRun record(const fs::path& dir, std::vector<std::string> extra, const std::string& size = "32x18")
{
    std::vector<std::string> args = {"--headless", "--resolution", size, "--sfx-block", "128", "--record", dir.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return runMirelda(args, {standInSynthesizer()});
}

size_t lineCount(const std::string& text)
{
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

TEST(RecordMode, FramesMatchStillFramesOfTheSameTimes)
{
    struct Case {
        const char* what;
        int rate;
        std::string range;
        int first, last;
        std::string size;
        int stride;
    };
    // 30 frames/s: frame 1075 shows 35.8 s, the last of "Festrane Graffiti";
    // frame 1076 shows 35.833 s, the first of "Scale Balls". At 25 frames/s
    // the show ends with frame 2526 at 101.0 s; "2524-" asks for the rest.
    const Case cases[] = {
        {"scene boundary", 30, "1074-1076", 1074, 1076, "32x18", 96},
        {"end of the show", 25, "2524-", 2524, 2526, "32x18", 96},
        {"rows with fill bytes", 60, "600-600", 600, 600, "1366x2", 4100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path dir = scratch(std::string("frames-") + std::to_string(c.rate) + "-" + std::to_string(c.first));
        ProgramRun run = record(dir, {"--fps", std::to_string(c.rate), "--frames", c.range}, c.size);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("Rendering SFX block"), std::string::npos) << "no soundtrack without frame 1";

        std::set<std::string> expected;
        for (int n = c.first; n <= c.last; ++n)
            expected.insert(frameName(n));
        EXPECT_EQ(filesIn(dir), expected) << "exactly the frames of the range, no sfx.raw";

        const int width = std::stoi(c.size), height = std::stoi(c.size.substr(c.size.find('x') + 1));
        const size_t fileSize = 54u + size_t(c.stride) * size_t(height);
        for (int n = c.first; n <= c.last; ++n) {
            SCOPED_TRACE(frameName(n));
            std::vector<uint8_t> frame = fileBytes(dir / frameName(n));
            ASSERT_EQ(frame.size(), fileSize);
            EXPECT_EQ(frame[0], 'B');
            EXPECT_EQ(frame[1], 'M');
            const uint32_t header[][2] = {{2, uint32_t(fileSize)}, {6, 0}, {10, 54}, {14, 40},
                                          {18, uint32_t(width)}, {22, uint32_t(height)}, {26, 1 | 24 << 16},
                                          {30, 0}, {34, uint32_t(fileSize - 54)}, {38, 3780}, {42, 3780},
                                          {46, 0}, {50, 0}};
            for (const auto& field : header)
                EXPECT_EQ(read32(frame, field[0]), field[1]) << "offset " << field[0];
            for (int y = 0; y < height; ++y)
                for (int pad = 3 * width; pad < c.stride; ++pad)
                    EXPECT_EQ(frame[54 + size_t(y) * size_t(c.stride) + size_t(pad)], 0) << "row " << y;

            // Frame n shows time (n - 1) / rate: the still frame of that time
            // is the same file, byte for byte.
            fs::path still = dir.string() + "-still.bmp";
            ProgramRun stillRun = runMirelda({"--headless", "--resolution", c.size, "--time",
                                              exactText((1.0 / c.rate) * (n - 1)), "--screenshot", still.string()});
            ASSERT_EQ(stillRun.exitCode, 0) << stillRun.err;
            EXPECT_TRUE(fileBytes(still) == frame);
        }
    }
}

TEST(RecordMode, SoundtrackFileIsTheExportedSampleBuffer)
{
    // Frame 1 in the range: "sfx.raw" is written, the same bytes as the raw export.
    fs::path dir = scratch("sfx"), exported = scratch("exported.raw");
    ProgramRun run = record(dir, {"--frames", "1-2"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"frame000001.bmp", "frame000002.bmp", "sfx.raw"}));
    ProgramRun exportRun = runMirelda({"--headless", "--resolution", "32x18", "--sfx-block", "128", "--export-audio",
                                       exported.string()},
                                      {standInSynthesizer()});
    ASSERT_EQ(exportRun.exitCode, 0) << exportRun.err;
    std::vector<uint8_t> sfx = fileBytes(dir / "sfx.raw");
    EXPECT_EQ(sfx.size(), 17825792u);
    EXPECT_TRUE(sfx == fileBytes(exported));
    EXPECT_NE(std::count(sfx.begin(), sfx.end(), 0), std::ptrdiff_t(sfx.size())) << "not silent";
    EXPECT_EQ(run.out.find("Dir exists"), std::string::npos) << "a new directory";

    // Muted, at the largest block size: five blocks of 1024 x 1024 frames, all zero.
    fs::path muted = scratch("sfx-muted");
    run = runMirelda({"--headless", "--resolution", "32x18", "--sfx-block", "1024", "--mute", "--record",
                      muted.string(), "--frames", "1-1"},
                     {standInSynthesizer()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    sfx = fileBytes(muted / "sfx.raw");
    EXPECT_EQ(sfx.size(), 20971520u);
    EXPECT_EQ(std::count(sfx.begin(), sfx.end(), 0), std::ptrdiff_t(sfx.size()));
    EXPECT_TRUE(fileBytes(muted / "frame000001.bmp") == fileBytes(dir / "frame000001.bmp")) << "mute leaves the frames";
}

TEST(RecordMode, DirectoryMessagesFollowTheConsoleSummary)
{
    const std::string summary = "Rendering Demo with:\nSound playing\nResolution: 32 * 18\nFSAA: 36*\n";

    // A new directory.
    fs::path fresh = scratch("fresh");
    ProgramRun run = record(fresh, {"--frames", "5-5"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind(summary + "recording demo to " + fresh.string() + ".\nOpenGL version", 0), 0u) << run.out;

    // An existing one: said so, and its files are replaced.
    std::ofstream(fresh / "frame000005.bmp") << "stale";
    run = record(fresh, {"--frames", "5-5"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind(summary + "recording demo to " + fresh.string() + ".\nDir exists.\nOpenGL version", 0),
              0u)
        << run.out;
    EXPECT_EQ(fs::file_size(fresh / "frame000005.bmp"), 54u + 96u * 18u);

    // A missing parent: said so, then the first file cannot be written, and
    // that stops the run before the soundtrack is rendered.
    fs::path orphan = scratch("no-such-parent") / "dir";
    run = record(orphan, {});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("recording demo to " + orphan.string() + ".\nParts of the path do not exist.\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "mirelda: cannot write \"" + orphan.string() + "/sfx.raw\": No such file or directory\n");
    EXPECT_EQ(run.out.find("Rendering SFX block"), std::string::npos);

    // A directory name of 1023 bytes (in components the file system allows).
    std::string longName = scratch("long").string();
    while (longName.size() < 1023) {
        fs::create_directories(longName);
        const size_t component = std::min<size_t>(200, 1023 - longName.size() - 1);
        longName.push_back('/');
        longName.append(component, 'd');
    }
    ASSERT_EQ(longName.size(), 1023u);
    run = record(longName, {"--frames", "5-5"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(fs::file_size(fs::path(longName) / "frame000005.bmp"), 54u + 96u * 18u);
}

TEST(RecordMode, BadFlagsStopBeforeAnythingStarts)
{
    const std::vector<std::string> bad[] = {
        {"--fps", "50"},
        {"--fps"},
        {"--record", "d", "--frames", "3-2"},
        {"--record", "d", "--frames", "0-2"},
        {"--record", "d", "--frames", "12"},
        {"--record", "d", "--frames", "1-6062"},
        {"--record", "d", "--fps", "25", "--frames", "2527-"},
        {"--frames", "1-2"},
    };
    for (const auto& args : bad) {
        const std::string flag = args[0] == "--record" ? "--frames" : args[0];
        ProgramRun run = runMirelda(args);
        EXPECT_EQ(run.exitCode, 2) << flag;
        EXPECT_EQ(run.out, "") << "nothing starts";
        EXPECT_EQ(run.err.rfind("mirelda: " + flag + ":", 0), 0u) << run.err;
        EXPECT_EQ(lineCount(run.err), 1u) << run.err;
    }
    EXPECT_FALSE(fs::exists("d"));
}

TEST(RecordMode, ProgressAtMostOnceASecond)
{
    // 250 frames of "Cube Sausage" at 32 x 18 take a few seconds here.
    const std::string command = std::string(MIRELDA_EXECUTABLE) + " --headless --resolution 32x18 --record " +
                                scratch("progress").string() + " --frames 4000-4249";
    const auto started = std::chrono::steady_clock::now();
    const std::string out = shellOutput(command);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // Into a pipe: a plain line per update.
    size_t updates = 0;
    for (size_t at = out.find("Recording: frame "); at != std::string::npos; at = out.find("Recording: frame ", at + 1)) {
        ++updates;
        EXPECT_TRUE(at == 0 || out[at - 1] == '\n') << "each update is a line of its own";
        EXPECT_NE(out.find(" of 250, show time ", at), std::string::npos);
    }
    EXPECT_LE(updates, size_t(seconds) + 1) << out;
    if (seconds > 2.5) {
        EXPECT_GE(updates, 1u) << out;
    }
    EXPECT_EQ(out.find('\r'), std::string::npos);
    EXPECT_NE(out.find("++++ Recorded frames 4000 to 4249 (250) in "), std::string::npos) << out;
    EXPECT_NE(out.find("    Cube Sausage         250 frames in "), std::string::npos) << out;

    // On a terminal: one line, rewritten in place, ended before the summary.
    if (system("script --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no script(1) for a terminal";
    const std::string onTerminal = shellOutput("script -qec '" + command + "' /dev/null");
    size_t first = onTerminal.find("\rRecording: frame ");
    size_t summary = onTerminal.find("++++ Recorded frames");
    ASSERT_NE(summary, std::string::npos) << onTerminal;
    if (first != std::string::npos) {
        const std::string line = onTerminal.substr(first, summary - first);
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_NE(line.find("\x1b[K"), std::string::npos);
    }
}

// A failed write ends the recording at once, with exit code 1 and one line
// naming the file and the reason; the frames before it stay as written.
void expectStoppedAt(const ProgramRun& run, const fs::path& file, const std::string& reason)
{
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "mirelda: cannot write \"" + file.string() + "\": " + reason + "\n");
}

void expectIntactFrames(const fs::path& dir, int first, int last)
{
    for (int n = first; n <= last; ++n) {
        std::vector<uint8_t> frame = fileBytes(dir / frameName(n));
        EXPECT_EQ(frame.size(), 54u + 96u * 18u) << frameName(n);
        if (frame.size() > 6) {
            EXPECT_EQ(read32(frame, 2), frame.size()) << frameName(n);
        }
    }
}

struct TmpfsMount {
    fs::path dir;
    bool mounted = false;
    TmpfsMount(const fs::path& at, const std::string& options) : dir(at)
    {
        fs::create_directories(dir);
        mounted = mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~TmpfsMount()
    {
        if (mounted)
            umount(dir.c_str());
    }
};

// A folder nothing can be written into: a read-only tmpfs where one can be
// mounted, else (not as root) a folder without write permission, given back
// at the end. `reason` is what a write there fails with; empty when neither
// can be had (root without mounts).
struct ReadOnlyFolder {
    TmpfsMount tmpfs;
    std::string reason;
    explicit ReadOnlyFolder(const fs::path& at) : tmpfs(at, "size=64k,mode=0777")
    {
        if (tmpfs.mounted) {
            mount("tmpfs", at.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr);
            reason = "Read-only file system";
        } else if (geteuid() != 0) {
            fs::permissions(at, fs::perms::owner_read | fs::perms::owner_exec);
            reason = "Permission denied";
        }
    }
    ~ReadOnlyFolder()
    {
        if (!tmpfs.mounted && !reason.empty())
            fs::permissions(tmpfs.dir, fs::perms::owner_all);
    }
};

TEST(RecordModeFaults, AFrameNameTakenByADirectory)
{
    fs::path dir = scratch("taken");
    fs::create_directories(dir / frameName(1075));
    ProgramRun run = record(dir, {"--fps", "30", "--frames", "1074-1076"});
    expectStoppedAt(run, dir / frameName(1075), "Is a directory");
    expectIntactFrames(dir, 1074, 1074);
    EXPECT_FALSE(fs::exists(dir / frameName(1076)));
}

TEST(RecordModeFaults, AReadOnlyDirectoryStopsBeforeTheSoundtrack)
{
    fs::path dir = scratch("read-only");
    ReadOnlyFolder readOnly(dir);
    if (readOnly.reason.empty())
        GTEST_SKIP() << "root may write anywhere, and no read-only file system can be mounted here";
    ProgramRun run = record(dir, {});
    expectStoppedAt(run, dir / "sfx.raw", readOnly.reason);
    EXPECT_NE(run.out.find("Dir exists.\n"), std::string::npos);
    EXPECT_EQ(run.out.find("Rendering SFX block"), std::string::npos) << "stopped before the long render";
}

TEST(RecordModeFaults, AFolderThatCannotBeMadeSaysWhy)
{
    // The folder to record into does not exist yet, and the file system it
    // would go on is read-only: that is the cause, not the folder missing
    // after it.
    fs::path parent = scratch("read-only-parent"), dir = parent / "new";
    ReadOnlyFolder readOnly(parent);
    if (readOnly.reason.empty())
        GTEST_SKIP() << "root may write anywhere, and no read-only file system can be mounted here";
    ProgramRun run = record(dir, {"--frames", "5-5"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "mirelda: cannot create \"" + dir.string() + "\": " + readOnly.reason + "\n");
    EXPECT_EQ(run.out.find("OpenGL version"), std::string::npos) << "stopped before the window opens";
    EXPECT_FALSE(fs::exists(dir));
}

TEST(RecordModeFaults, AFullDiskStopsAtTheFrameThatDoesNotFit)
{
    // A file system of two pages holds two frames of 1782 bytes.
    fs::path dir = scratch("full");
    TmpfsMount tmpfs(dir, "size=8k");
    if (!tmpfs.mounted)
        GTEST_SKIP() << "no tmpfs can be mounted here (the file-size limit test covers a short write)";
    ProgramRun run = record(dir, {"--frames", "10-20"});
    expectStoppedAt(run, dir / frameName(12), "No space left on device");
    expectIntactFrames(dir, 10, 11);
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{frameName(10), frameName(11)})) << "no partial frame left";
}

TEST(RecordModeFaults, AFileSizeLimitStopsTheSoundtrackFile)
{
    // The limit is inherited by the program; it lets frames through but not
    // the 17 MB soundtrack file.
    fs::path dir = scratch("limited");
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit limited = before;
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    ProgramRun run = record(dir, {"--frames", "1-3"});
    setrlimit(RLIMIT_FSIZE, &before);
    expectStoppedAt(run, dir / "sfx.raw", "File too large");
    EXPECT_TRUE(filesIn(dir).empty()) << "the part of sfx.raw that was written is removed";
}

} // namespace
