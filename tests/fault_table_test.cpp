// The faults a user's machine throws at the show, each tried for real on the
// executable: no display, an old OpenGL, a row the driver refuses, no audio
// device or one that goes away, Ctrl+C and SIGTERM in every phase, the other
// signals that stop a program (and SIGKILL) during a video, too little
// memory for the size asked, a full disk under every output. Each run ends
// with its exit code and at most one line on stderr (none where the show goes
// on), prints nothing it did not do, and leaves every file it finished whole
// and no unfinished one.

#include "gpu/shader_tables.h"
#include "tests/support/pulse_server.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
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
    long addressSpaceLimit = 0; // a limit on the run's address space (ulimit -v), in bytes
    // The folder a video goes to: afterwards nothing is left in it and no
    // ffmpeg names it.
    fs::path emptyFolder;
    // The show is killed (SIGKILL) while ffmpeg encodes: ffmpeg must die with
    // it, killed before it finishes the file, not go on under another parent.
    bool encoderKilled = false;
    int encoderStatus = -1; // how ffmpeg ended (a wait status), filled in for encoderKilled
    // Made before the run: files with their bytes, which the run must leave
    // as they were (a write that fails never takes the earlier file), and
    // special files (S_IFIFO: a named pipe; S_IFCHR: a copy of /dev/full),
    // which must still be there. Both go after their checks, before the
    // check of emptyFolder.
    std::vector<std::pair<fs::path, std::string>> kept;
    std::vector<std::pair<fs::path, mode_t>> nodes;
    fs::path signalAfterFile; // sends `signal` once this file exists (instead of signalAfter)
    double inTime = 0.0; // the time from the signal to the exit, filled in
};

// The ffmpeg that process `pid` started, or -1.
pid_t encoderOf(pid_t pid)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name, stat;
        std::getline(std::ifstream(entry.path() / "comm"), name);
        std::getline(std::ifstream(entry.path() / "stat"), stat);
        const size_t end = stat.rfind(')');
        if (name != "ffmpeg" || end == std::string::npos)
            continue;
        // After the name: the state, then the parent's id.
        std::istringstream fields(stat.substr(end + 1));
        std::string state;
        long parent = 0;
        if (fields >> state >> parent && parent == pid)
            return pid_t(std::atol(entry.path().filename().c_str()));
    }
    return -1;
}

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
    rlimit addressSpace{};
    getrlimit(RLIMIT_AS, &addressSpace);
    if (c.addressSpaceLimit > 0) {
        rlimit limited = addressSpace;
        limited.rlim_cur = rlim_t(c.addressSpaceLimit);
        setrlimit(RLIMIT_AS, &limited);
    }
    // An ffmpeg whose show died comes to this process, which can then see
    // how it ended.
    if (c.encoderKilled)
        prctl(PR_SET_CHILD_SUBREAPER, 1);
    RunningProgram program = startMirelda(c.args, env, c.unsetEnv);
    setrlimit(RLIMIT_AS, &addressSpace);
    setrlimit(RLIMIT_FSIZE, &before);

    std::string early;
    pid_t encoder = -1;
    if (c.signalAfter || !c.signalAfterFile.empty()) {
        // Read until the marker shows (or the file is there), then signal
        // (giving up after a minute).
        const Clock::time_point started = Clock::now();
        auto due = [&] {
            return c.signalAfter ? early.find(c.signalAfter) != std::string::npos : fs::exists(c.signalAfterFile);
        };
        while (!due() && Clock::now() - started < std::chrono::seconds(60)) {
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
        // The show writes frames to ffmpeg (which it started before the first).
        encoder = c.encoderKilled ? encoderOf(program.pid) : -1;
        kill(program.pid, c.signal);
    }
    const Clock::time_point signalled = Clock::now();
    ProgramRun run = finishMirelda(program);
    c.inTime = std::chrono::duration<double>(Clock::now() - signalled).count();
    // The show has ended; its ffmpeg, an orphan now, is this process's child.
    if (encoder > 0)
        waitpid(encoder, &c.encoderStatus, 0);
    if (c.encoderKilled)
        prctl(PR_SET_CHILD_SUBREAPER, 0);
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
    const fs::path recording = scratch("recording"), video = scratch("video") / "show.mp4";
    fs::create_directories(video.parent_path());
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
         .absent = {video},
         .emptyFolder = video.parent_path()},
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
         .errStart = "mirelda: --video: cannot write \"" + (full / "show.mp4").string() + "\": " + fullReason,
         .outLacks = {"++++ Video written"},
         .absent = {full / "show.mp4"},
         .emptyFolder = full},
        {.what = "full disk under --video (ffmpeg's file)",
         .args = show({"--no-sound", "--fps", "30", "--frames", "1201-1320", "--video", (full / "show.mkv").string(),
                       "--video-lossless"}),
         .fullDisk = true,
         .exitCode = 1,
         .errStart = "mirelda: --video: ",
         .errHas = {"ffmpeg"},
         .outLacks = {"++++ Video written"},
         .absent = {full / "show.mkv"},
         .emptyFolder = full},
    };

    // The other signals that stop a program, while a video with its sound
    // renders: each ends the run with its own exit code and line, stops
    // ffmpeg and leaves nothing in the video's folder.
    struct StopSignal {
        int number;
        const char* what;
        const char* line;
    };
    const StopSignal stopSignals[] = {
        {SIGHUP, "SIGHUP (terminal closed) while a video renders", "mirelda: stopped by SIGHUP (the terminal went away)"},
        {SIGQUIT, "SIGQUIT (Ctrl+\\) while a video renders", "mirelda: stopped by SIGQUIT (Ctrl+\\)"},
        {SIGUSR1, "SIGUSR1 while a video renders", "mirelda: stopped by SIGUSR1"},
        {SIGALRM, "SIGALRM while a video renders", "mirelda: stopped by SIGALRM"},
    };
    for (const StopSignal& stop : stopSignals) {
        const fs::path folder = scratch(std::string("video-") + strsignal(stop.number));
        fs::create_directories(folder);
        faults.push_back({.what = stop.what,
                          .args = show({"--fps", "30", "--frames", "1-3000", "--video", (folder / "show.mp4").string()}),
                          .signalAfter = "Video: frame ",
                          .signal = stop.number,
                          .exitCode = 128 + stop.number,
                          .errStart = stop.line,
                          .outLacks = {"++++ Video written"},
                          .emptyFolder = folder});
    }
    // A signal nobody can catch: the show cannot stop ffmpeg, so ffmpeg must
    // go with it by itself (its unfinished files stay, as after any kill).
    const fs::path killedVideo = scratch("killed") / "show.mp4";
    fs::create_directories(killedVideo.parent_path());
    faults.push_back({.what = "SIGKILL while a video renders",
                      .args = show({"--no-sound", "--fps", "30", "--frames", "1-3000", "--video", killedVideo.string()}),
                      .signalAfter = "Video: frame ",
                      .signal = SIGKILL,
                      .exitCode = -1,
                      .encoderKilled = true});

    // Too little memory for the size asked: one line at once, before the
    // driver compiles anything (where it would crash) or minutes of
    // rendering end in a failed allocation.
    const fs::path smallMemoryVideo = scratch("small-memory");
    fs::create_directories(smallMemoryVideo);
    const std::vector<Fault> outOfMemory = {
        {.what = "an 8192x8192 still under ulimit -v 1.3 GB",
         .args = {"--headless", "--resolution", "8192x8192", "--time", "40", "--screenshot",
                  scratch("huge.bmp").string()},
         .exitCode = 1,
         .errStart = "mirelda: out of memory: the show at 8192x8192 needs at least ",
         .errHas = {"of address space, more than its limit of 1.3 GB (ulimit -v); choose a smaller --resolution"},
         .outLacks = {"++++ Creating Loading bar."},
         .absent = {scratch("huge.bmp")},
         .addressSpaceLimit = 1300L * 1000 * 1000},
        {.what = "a video under ulimit -v 400 MB",
         .args = show({"--fps", "30", "--frames", "1-30", "--video", (smallMemoryVideo / "show.mp4").string()}),
         .exitCode = 1,
         .errStart = "mirelda: out of memory: the show at 64x36 needs at least ",
         .errHas = {"more than its limit of 400 MB (ulimit -v); raise the limit"},
         .outLacks = {"++++ Creating Loading bar."},
         .addressSpaceLimit = 400L * 1000 * 1000,
         .emptyFolder = smallMemoryVideo},
        {.what = "--export-audio under ulimit -v 400 MB",
         .args = show({"--export-audio", scratch("small-memory.wav").string()}),
         .exitCode = 1,
         .errStart = "mirelda: out of memory: the show at 64x36 needs at least ",
         .errHas = {"(ulimit -v)"},
         .outLacks = {"++++ Creating Loading bar."},
         .absent = {scratch("small-memory.wav")},
         .addressSpaceLimit = 400L * 1000 * 1000},
    };
    faults.insert(faults.end(), outOfMemory.begin(), outOfMemory.end());

    // Files that were there before the run: a write that fails leaves them as
    // they were (also a frame of a recording being redone), a device or a
    // named pipe is written where it is and never removed, and a reader that
    // never comes or stops reading holds the run only until Ctrl+C or
    // SIGTERM.
    const fs::path pipeRecording = scratch("pipe-recording"), stalledVideo = scratch("stalled") / "show.mp4";
    fs::create_directories(stalledVideo.parent_path());
    // An ffmpeg that takes the frame pipe, never reads it and stays; it
    // says so with a file once the first frame waits in the pipe.
    const fs::path stalledFfmpeg = scratch("stalled-ffmpeg") / "ffmpeg", stalledMark = scratch("ffmpeg-stalled");
    fs::create_directories(stalledFfmpeg.parent_path());
    std::string realFfmpeg = shellOutput("command -v ffmpeg");
    realFfmpeg.erase(realFfmpeg.find_last_not_of('\n') + 1);
    std::ofstream(stalledFfmpeg) << "#!/bin/bash\n"
                                    "case \"$*\" in *-encoders*) exec " + realFfmpeg + " \"$@\";; esac\n"
                                    "until read -t 0; do sleep 0.05; done\n"
                                    "touch '" + stalledMark.string() + "'\n"
                                    "exec sleep 600\n";
    fs::permissions(stalledFfmpeg, fs::perms::owner_all);
    const std::vector<Fault> earlierFiles = {
        {.what = "full disk, --screenshot over an earlier still",
         .args = {"--headless", "--resolution", "160x90", "--fsaa", "1", "--time", "5", "--screenshot",
                  (full / "keep.bmp").string()},
         .fullDisk = true,
         .exitCode = 1,
         .errStart = "mirelda: --screenshot: cannot write \"" + (full / "keep.bmp").string() + "\": " + fullReason,
         .emptyFolder = full,
         .kept = {{full / "keep.bmp", "an earlier still"}}},
        {.what = "full disk, --export-audio over an earlier song",
         .args = show({"--export-audio", (full / "song.wav").string()}),
         .fullDisk = true,
         .exitCode = 1,
         .errStart = "mirelda: --export-audio: cannot write \"" + (full / "song.wav").string() + "\": " + fullReason,
         .outLacks = {"Soundtrack written"},
         .emptyFolder = full,
         .kept = {{full / "song.wav", "an earlier song"}}},
        // Frames of 18486 bytes: none fits, on the disk or under the limit.
        {.what = "full disk under --record over an earlier frame",
         .args = {"--headless", "--resolution", "96x64", "--fsaa", "1", "--record", full.string(), "--frames",
                  "2401-2402"},
         .fullDisk = true,
         .exitCode = 1,
         .errStart = "mirelda: cannot write \"" + (full / "frame002401.bmp").string() + "\": " + fullReason,
         .outLacks = {"++++ Recorded frames"},
         .absent = {full / "frame002402.bmp"},
         .emptyFolder = full,
         .kept = {{full / "frame002401.bmp", "frame 2401 as recorded before"}}},
        {.what = "--screenshot into a device that is always full",
         .args = show({"--time", "5", "--screenshot", scratch("full-device").string()}),
         .exitCode = 1,
         .errStart = "mirelda: --screenshot: cannot write \"" + scratch("full-device").string() +
                     "\": No space left on device",
         .nodes = {{scratch("full-device"), S_IFCHR}}},
        {.what = "Ctrl+C, --export-audio's pipe has no reader",
         .args = show({"--export-audio", scratch("song.fifo").string()}),
         .signalAfter = "is a named pipe: waiting for a reader.",
         .signal = SIGINT,
         .exitCode = 130,
         .errStart = "mirelda: stopped by SIGINT (Ctrl+C)",
         .outLacks = {"Soundtrack written"},
         .nodes = {{scratch("song.fifo"), S_IFIFO}}},
        {.what = "SIGTERM, --screenshot's pipe has no reader",
         .args = show({"--time", "5", "--screenshot", scratch("still.fifo").string()}),
         .signalAfter = "is a named pipe: waiting for a reader.",
         .signal = SIGTERM,
         .exitCode = 143,
         .errStart = "mirelda: stopped by SIGTERM",
         .nodes = {{scratch("still.fifo"), S_IFIFO}}},
        {.what = "Ctrl+C, the next frame is a pipe with no reader",
         .args = {"--headless", "--resolution", "32x18", "--fsaa", "1", "--record", pipeRecording.string(), "--frames",
                  "2401-2410"},
         .signalAfter = "is a named pipe: waiting for a reader.",
         .signal = SIGINT,
         .exitCode = 130,
         .errStart = "mirelda: stopped by SIGINT (Ctrl+C)",
         .outHas = {"++++ \"" + (pipeRecording / "frame002403.bmp").string() + "\" is a named pipe"},
         .outLacks = {"++++ Recorded frames"},
         .absent = {pipeRecording / "frame002404.bmp"},
         .nodes = {{pipeRecording / "frame002403.bmp", S_IFIFO}}},
        {.what = "SIGTERM while ffmpeg stays but stops reading",
         .args = {"--headless", "--resolution", "1280x720", "--fsaa", "1", "--no-sound", "--fps", "30", "--frames",
                  "1-30", "--video", stalledVideo.string()},
         .env = {"PATH=" + stalledFfmpeg.parent_path().string() + ":/usr/bin:/bin"},
         .signal = SIGTERM,
         .exitCode = 143,
         .errStart = "mirelda: stopped by SIGTERM",
         .outLacks = {"++++ Video written"},
         .absent = {stalledVideo},
         .emptyFolder = stalledVideo.parent_path(),
         .signalAfterFile = stalledMark},
    };
    faults.insert(faults.end(), earlierFiles.begin(), earlierFiles.end());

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
#if defined(__SANITIZE_ADDRESS__)
        if (c.addressSpaceLimit > 0) {
            std::printf("[ fault    ] %-48s left out: AddressSanitizer needs all the address space\n", c.what);
            continue;
        }
#endif
        // No MIDI system answers (none runs under this name), and nothing may
        // be said about that.
        c.env.push_back("JACK_DEFAULT_SERVER=mirelda-faults-nobody-runs-this");
        if (std::string(c.what).find("big soundtrack block") == std::string::npos)
            c.env.push_back(standInSynthesizer());
        int fixtureFault = 0;
        for (const auto& [file, bytes] : c.kept) {
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << bytes;
        }
        for (const auto& [node, type] : c.nodes) {
            fs::create_directories(node.parent_path());
            if (fixtureFault == 0 && mknod(node.c_str(), type | 0644, type == S_IFCHR ? makedev(1, 7) : 0) != 0)
                fixtureFault = errno;
        }
        if (fixtureFault != 0) {
            std::printf("[ fault    ] %-48s left out: cannot make its special file (%s)\n", c.what,
                        std::strerror(fixtureFault));
            EXPECT_EQ(fixtureFault, EPERM) << "only a device node is out of reach (without root)";
            for (const auto& [node, type] : c.nodes)
                fs::remove(node);
            continue;
        }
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
        for (const auto& [file, bytes] : c.kept) {
            const std::vector<uint8_t> after = fileBytes(file);
            EXPECT_EQ(std::string(after.begin(), after.end()), bytes) << file << " as it was before the run";
            fs::remove(file);
        }
        for (const auto& [node, type] : c.nodes) {
            struct stat info {};
            EXPECT_TRUE(lstat(node.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == type) << node << " is still there";
            fs::remove(node);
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
        if (!c.emptyFolder.empty()) {
            std::string left;
            for (const auto& entry : fs::directory_iterator(c.emptyFolder))
                left += " " + entry.path().filename().string();
            EXPECT_EQ(left, "") << "unfinished files left in " << c.emptyFolder;
            EXPECT_FALSE(processWithArgument(c.emptyFolder.string())) << "ffmpeg ended with the show";
        }
        if (c.encoderKilled) {
            EXPECT_NE(c.encoderStatus, -1) << "no ffmpeg of the show's was found";
            EXPECT_TRUE(WIFSIGNALED(c.encoderStatus) && WTERMSIG(c.encoderStatus) == SIGKILL)
                << "ffmpeg went on after the show was killed and ended by itself (wait status " << c.encoderStatus
                << ")";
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
