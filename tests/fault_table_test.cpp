// The faults a user's machine throws at the show, each tried for real on the
// executable: no display, an old OpenGL, a row the driver refuses, no audio
// device or one that goes away, Ctrl+C and SIGTERM in every phase, a full
// disk under every output. Each run ends with its exit code and at most one
// line on stderr (none where the show goes on), prints nothing it did not do,
// and leaves every file it finished whole and no unfinished one.

#include "gpu/shader_tables.h"
#include "tests/support/pulse_server.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct ScratchDirectory {
    fs::path dir = fs::temp_directory_path() / ("mirelda-faults-" + std::to_string(getpid()));
    ~ScratchDirectory()
    {
        std::error_code ignored;
        umount(fullDisk().c_str());
        umount(soundDisk().c_str());
        fs::remove_all(dir, ignored);
    }
    fs::path fullDisk() const { return dir / "full"; }
    fs::path soundDisk() const { return dir / "sound"; }
};

ScratchDirectory& scratchDirectory()
{
    static ScratchDirectory directory;
    fs::create_directories(directory.dir);
    return directory;
}

fs::path scratch(const std::string& name)
{
    return scratchDirectory().dir / name;
}

// A test tone in place of the synthesizer, which takes minutes on a software
// renderer (as in the audio export tests).
std::string standInSynthesizer()
{
    static const std::string env = writeStandInSynthesizer(scratch("tone.frag"));
    return env;
}

// Makes `dir` a tmpfs with room for `bytes` (rounded up to whole pages) where
// one can be mounted; false where it cannot (then a file-size limit on the run
// stands in). A small disk is better than the limit: the limit holds for every
// file the run writes, and libjack, which the show loads for MIDI, creates its
// shared metadata database in /dev/shm; cut short there, it stays broken for
// every later JACK client on the machine.
bool mountSmallDisk(const fs::path& dir, long bytes)
{
    static std::map<fs::path, bool> mounted;
    auto known = mounted.find(dir);
    if (known != mounted.end())
        return known->second;
    fs::create_directories(dir);
    const std::string size = "size=" + std::to_string(bytes);
    return mounted[dir] = mount("tmpfs", dir.c_str(), "tmpfs", 0, size.c_str()) == 0;
}

// A disk with 16 KB of room, or a file-size limit of 16 KB on the run.
// Returns the reason a write past it fails with.
std::string prepareFullDisk(bool& limitFileSize)
{
    limitFileSize = !mountSmallDisk(scratchDirectory().fullDisk(), 16 << 10);
    return limitFileSize ? "File too large" : "No space left on device";
}

int shaderRowOf(const std::string& file)
{
    for (int row = 0; row < shaderCount; ++row)
        if (file == shaderRowFiles[row])
            return row;
    return -1;
}

// True when some process has `text` in its command line (ffmpeg writing a file).
bool processWithArgument(const std::string& text)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// The CPU time, in clock ticks, that the renderer's drawing threads of
// process `pid` have used (Mesa llvmpipe's "llvmpipe-N"), or -1 when it has
// none (a hardware driver).
long drawingTicks(pid_t pid)
{
    long ticks = -1;
    std::error_code ignored;
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ignored)) {
        std::string name, stat;
        std::getline(std::ifstream(task.path() / "comm"), name);
        std::getline(std::ifstream(task.path() / "stat"), stat);
        const size_t end = stat.rfind(')');
        if (name.rfind("llvmpipe", 0) != 0 || end == std::string::npos)
            continue;
        // After the name: the state (field 3) ... user time (14), system time (15).
        std::istringstream fields(stat.substr(end + 1));
        std::string field;
        long used = 0;
        for (int number = 3; number <= 15 && fields >> field; ++number)
            if (number >= 14)
                used += std::atol(field.c_str());
        ticks = std::max(ticks, 0L) + used;
    }
    return ticks;
}

struct Fault {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<std::string> unsetEnv;
    bool fullDisk = false; // the output goes to a disk with 16 KB of room
    long soundDiskSize = 0; // the room on the disk under soundDisk() in bytes; 0: no limit
    const char* signalAfter = nullptr; // sends `signal` once standard output holds this
    // ... and then once the renderer has begun drawing (its drawing threads
    // work): a shader compile, which a signal cannot cut short and which a
    // cold cache on a busy machine makes long, is then behind it.
    bool whileDrawing = false;
    long fileSizeLimit = 0; // a limit on the size of every file the run writes, in bytes
    int signal = 0;
    int exitCode = 0;
    std::string errStart; // stderr: one line starting with this; empty: nothing at all
    std::vector<std::string> errHas;
    std::vector<std::string> outHas;
    std::vector<std::string> outLacks;
    std::vector<fs::path> absent; // files that must not be there afterwards
    fs::path wholeFrames; // a recording directory: every frame in it whole
    double inTime = 0.0; // the time from the signal to the exit, filled in
};

// Runs the case; sends its signal after the marker.
ProgramRun runFault(Fault& c)
{
    std::vector<std::string> env = c.env;
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    long limit = c.fileSizeLimit;
    if (c.soundDiskSize > 0 && !mountSmallDisk(scratchDirectory().soundDisk(), c.soundDiskSize))
        limit = c.soundDiskSize;
    if (c.fullDisk) {
        bool limitFileSize = false;
        prepareFullDisk(limitFileSize);
        if (limitFileSize)
            limit = 16 << 10;
    }
    if (limit > 0) {
        rlimit limited = before;
        limited.rlim_cur = rlim_t(limit);
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    RunningProgram program = startMirelda(c.args, env, c.unsetEnv);
    setrlimit(RLIMIT_FSIZE, &before);

    std::string early;
    if (c.signalAfter) {
        // Read until the marker shows, then signal (giving up after a minute).
        const Clock::time_point started = Clock::now();
        while (early.find(c.signalAfter) == std::string::npos &&
               Clock::now() - started < std::chrono::seconds(60)) {
            pollfd fd{program.outFd, POLLIN, 0};
            if (poll(&fd, 1, 100) > 0) {
                char buffer[4096];
                const ssize_t n = read(program.outFd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                early.append(buffer, size_t(n));
            }
        }
        const long atMarker = drawingTicks(program.pid);
        while (c.whileDrawing && atMarker >= 0 && drawingTicks(program.pid) < atMarker + 5 &&
               Clock::now() - started < std::chrono::seconds(120)) {
            pollfd fd{program.outFd, POLLIN, 0};
            if (poll(&fd, 1, 20) > 0) {
                char buffer[4096];
                const ssize_t n = read(program.outFd, buffer, sizeof buffer);
                if (n > 0)
                    early.append(buffer, size_t(n));
            }
        }
        kill(program.pid, c.signal);
    }
    const Clock::time_point signalled = Clock::now();
    ProgramRun run = finishMirelda(program);
    c.inTime = std::chrono::duration<double>(Clock::now() - signalled).count();
    run.out = early + run.out;
    return run;
}

TEST(Faults, EachEndsWithItsExitCodeAndOneLineAndLeavesWhatWasWrittenWhole)
{
    std::string fullReason;
    {
        bool limitFileSize = false;
        fullReason = prepareFullDisk(limitFileSize);
    }
    const fs::path full = scratchDirectory().fullDisk();
    const std::vector<std::string> small = {"--headless", "--resolution", "64x36", "--fsaa", "1", "--sfx-block", "128"};
    auto show = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = small;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    const int creditsRow = shaderRowOf("scenes/credits.frag");
    ASSERT_GE(creditsRow, 0);
    const std::string creditsRowText = "row " + std::to_string(creditsRow) + " (scenes/credits.frag):\n";
    const fs::path recording = scratch("recording"), video = scratch("show.mp4");
    const fs::path lostSound = scratchDirectory().soundDisk() / "lost-sound.raw";

    std::vector<Fault> faults = {
        {.what = "no display and no --headless",
         .args = {"--no-dialog"},
         .unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"},
         .exitCode = 1,
         .errStart = "mirelda: no display found.",
         .errHas = {"--headless --video show.mp4"}},
        {.what = "OpenGL too old",
         .args = show({"--time", "5", "--screenshot", scratch("old-gl.bmp").string()}),
         .env = {"MESA_GL_VERSION_OVERRIDE=2.1"},
         .exitCode = 1,
         .errStart = "mirelda: OpenGL 2.1",
         .errHas = {"with GLSL ", "needs OpenGL 3.0 with GLSL 1.30"},
         .outLacks = {"++++ Creating Loading bar."},
         .absent = {scratch("old-gl.bmp")}},
        {.what = "a row the driver refuses, while the show plays",
         .args = show({"--no-sound", "--scene", "Credits"}),
         .env = {"MIRELDA_BREAK_ROW=" + std::to_string(creditsRow)},
         .exitCode = 0,
         .outHas = {"    Compiler Error. Log:\n" + creditsRowText, "    Linker Error. Log:\n",
                    "++++ No sound (--no-sound)"}},
        {.what = "no audio device",
         .args = show({"--scene", "Credits"}),
         .env = {"SDL_AUDIODRIVER=alsa", "AUDIODEV=hw:99"},
         .exitCode = 0,
         .outHas = {"++++ No audio output (", "the show runs on the system clock, without sound.\n"}},
        {.what = "audio device lost mid-show",
         .args = show({"--scene", "Credits"}),
         .env = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + lostSound.string()},
         .soundDiskSize = 44100 * 4, // the disk driver's file takes one second of sound
         .exitCode = 0,
         .outHas = {"++++ Audio output lost: the show goes on from 9"}},
        {.what = "Ctrl+C while a big soundtrack block renders",
         .args = {"--headless", "--sfx-block", "1024", "--export-audio", scratch("interrupted.wav").string()},
         .signalAfter = "Rendering SFX block 0/",
         .whileDrawing = true,
         .signal = SIGINT,
         .exitCode = 130,
         .errStart = "mirelda: stopped by SIGINT (Ctrl+C)",
         .outLacks = {"Soundtrack written"},
         .absent = {scratch("interrupted.wav")}},
        {.what = "SIGTERM while a big still frame renders",
         .args = {"--headless", "--resolution", "1280x720", "--time", "40", "--screenshot",
                  scratch("big.bmp").string()},
         .signalAfter = "font texture width is",
         .whileDrawing = true,
         .signal = SIGTERM,
         .exitCode = 143,
         .errStart = "mirelda: stopped by SIGTERM",
         .absent = {scratch("big.bmp")}},
        {.what = "SIGTERM while the show plays",
         .args = show({"--no-sound", "--scene", "Credits"}),
         .signalAfter = "++++ No sound (--no-sound)",
         .signal = SIGTERM,
         .exitCode = 143,
         .errStart = "mirelda: stopped by SIGTERM"},
        {.what = "Ctrl+C while recording",
         .args = {"--headless", "--resolution", "32x18", "--fsaa", "1", "--record", recording.string(), "--frames",
                  "2401-"},
         .signalAfter = "Recording: frame ",
         .signal = SIGINT,
         .exitCode = 130,
         .errStart = "mirelda: stopped by SIGINT (Ctrl+C)",
         .outLacks = {"++++ Recorded frames"},
         .wholeFrames = recording},
        {.what = "SIGTERM while a video renders",
         .args = show({"--no-sound", "--fps", "30", "--frames", "1-3000", "--video", video.string()}),
         .signalAfter = "Video: frame ",
         .signal = SIGTERM,
         .exitCode = 143,
         .errStart = "mirelda: stopped by SIGTERM",
         .outLacks = {"++++ Video written"},
         .absent = {video, video.string() + ".part", video.string() + ".part.wav"}},
        {.what = "full disk under --screenshot",
         .args = {"--headless", "--resolution", "160x90", "--fsaa", "1", "--time", "5", "--screenshot",
                  (full / "still.bmp").string()},
         .fullDisk = true,
         .exitCode = 1,
         .errStart = "mirelda: --screenshot: cannot write \"" + (full / "still.bmp").string() + "\": " + fullReason,
         .absent = {full / "still.bmp"}},
        {.what = "full disk under --export-audio",
         .args = show({"--export-audio", (full / "song.wav").string()}),
         .fullDisk = true,
         .exitCode = 1,
         .errStart = "mirelda: --export-audio: cannot write \"" + (full / "song.wav").string() + "\": " + fullReason,
         .outLacks = {"Soundtrack written"},
         .absent = {full / "song.wav"}},
        {.what = "full disk under --record",
         .args = {"--headless", "--resolution", "32x18", "--fsaa", "1", "--record", (full / "rec").string(),
                  "--frames", "2401-2600"},
         .fullDisk = true,
         .exitCode = 1,
         .errStart = "mirelda: cannot write \"" + (full / "rec").string() + "/frame",
         .errHas = {fullReason},
         .outLacks = {"++++ Recorded frames"},
         .wholeFrames = full / "rec"},
        {.what = "full disk under --video (the sound beside it)",
         .args = show({"--mute", "--fps", "30", "--frames", "1-60", "--video", (full / "show.mp4").string()}),
         .fullDisk = true,
         .exitCode = 1,
         .errStart = "mirelda: --video: cannot write \"" + (full / "show.mp4.part.wav").string() + "\": " + fullReason,
         .outLacks = {"++++ Video written"},
         .absent = {full / "show.mp4", full / "show.mp4.part", full / "show.mp4.part.wav"}},
        {.what = "full disk under --video (ffmpeg's file)",
         .args = show({"--no-sound", "--fps", "30", "--frames", "1201-1320", "--video", (full / "show.mkv").string(),
                       "--video-lossless"}),
         .fullDisk = true,
         .exitCode = 1,
         .errStart = "mirelda: --video: ",
         .errHas = {"ffmpeg"},
         .outLacks = {"++++ Video written"},
         .absent = {full / "show.mkv", full / "show.mkv.part", full / "show.mkv.part.wav"}},
    };

    // PulseAudio's client library (which SDL loads) prints its troubles on
    // standard error from threads of its own; a file-size limit makes it
    // fail to size its shared memory, and it says so.
    PulseServer pulse;
    std::string pulseError;
    if (!pulseaudioInstalled())
        std::printf("[ faults   ] pulseaudio is not installed: its row is left out\n");
    else if (startPulseServer(pulse, scratch("pulse").string(), pulseError))
        faults.push_back({.what = "PulseAudio's client library in trouble, while the show plays",
                          .args = show({"--scene", "Credits"}),
                          .env = {"SDL_AUDIODRIVER=pulseaudio", pulse.environment},
                          .fileSizeLimit = 16 << 10,
                          .exitCode = 0,
                          .outHas = {"Sound playing"},
                          .outLacks = {"No audio output"}});
    else
        ADD_FAILURE() << "the test's PulseAudio server: " << pulseError;

    const Clock::time_point tableStarted = Clock::now();
    for (Fault& c : faults) {
        SCOPED_TRACE(c.what);
        // No MIDI system answers (none runs under this name), and nothing may
        // be said about that.
        c.env.push_back("JACK_DEFAULT_SERVER=mirelda-faults-nobody-runs-this");
        if (std::string(c.what).find("big soundtrack block") == std::string::npos)
            c.env.push_back(standInSynthesizer());
        const Clock::time_point started = Clock::now();
        ProgramRun run = runFault(c);
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        std::printf("[ fault    ] %-48s exit %3d in %5.1f s", c.what, run.exitCode, seconds);
        if (c.signal != 0)
            std::printf(", %.2f s after the signal", c.inTime);
        std::printf("\n");

        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        if (c.errStart.empty()) {
            EXPECT_EQ(run.err, "") << "nothing but the program's own messages";
        } else {
            EXPECT_EQ(run.err.rfind(c.errStart, 0), 0u) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line: " << run.err;
            EXPECT_EQ(run.err.back(), '\n') << run.err;
        }
        for (const std::string& text : c.errHas)
            EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
        for (const std::string& text : c.outHas)
            EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
        for (const std::string& text : c.outLacks)
            EXPECT_EQ(run.out.find(text), std::string::npos) << text << "\n" << run.out;
        for (const fs::path& file : c.absent)
            EXPECT_FALSE(fs::exists(file)) << file;
        if (c.signal != 0) {
            // Leaving within about a second; this only guards against waiting
            // for a whole block or the rest of a render.
            EXPECT_LT(c.inTime, 5.0) << "from the signal to the exit";
        }
        if (!c.wholeFrames.empty()) {
            // The frames written before the stop are whole and in sequence.
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(c.wholeFrames))
                names.push_back(entry.path().filename().string());
            std::sort(names.begin(), names.end());
            EXPECT_FALSE(names.empty());
            const uintmax_t frameSize = 54 + 96 * 18; // 32 x 18, rows padded to 96 bytes
            for (size_t i = 0; i < names.size(); ++i) {
                char expected[32];
                std::snprintf(expected, sizeof expected, "frame%06d.bmp", 2401 + int(i));
                EXPECT_EQ(names[i], expected);
                EXPECT_EQ(fs::file_size(c.wholeFrames / names[i]), frameSize) << names[i];
            }
            fs::remove_all(c.wholeFrames);
        }
        for (const fs::path& file : c.absent)
            if (file.extension() == ".part") {
                EXPECT_FALSE(processWithArgument(file.string())) << "ffmpeg ended with the show";
            }
        if (c.soundDiskSize > 0) {
            // The loss is reported at the time heard: the scene's start plus
            // the second of sound the file took (a busy machine plays slower).
            const size_t at = run.out.find("goes on from ");
            const double from = at == std::string::npos ? 0.0 : std::atof(run.out.c_str() + at + 13);
            EXPECT_GT(from, 93.3) << run.out;
            EXPECT_LT(from, 96.0) << run.out;
        }
    }

    stopPulseServer(pulse);
    std::printf("[ faults   ] %zu cases in %.1f s\n", faults.size(),
                std::chrono::duration<double>(Clock::now() - tableStarted).count());
}

} // namespace
