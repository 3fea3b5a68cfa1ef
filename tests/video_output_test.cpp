// The show as a video file through the real ffmpeg: what ffprobe reports,
// the decoded pictures against record mode's frames, the sound against the
// audio export, every failure, and the split-and-join script; and the child
// processes ffmpeg runs as, with the shell in its place.

#include "platform/child_process.h"
#include "platform/output_file.h"
#include "show/command_line.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One folder per process, named by its pid, so test runs at the same time do not share files;
// being a function-local static, it is removed with everything in it at program exit, and any
// removal error is ignored.
struct ScratchDirectory {
    fs::path dir = fs::temp_directory_path() / ("mirelda-video-" + std::to_string(getpid()));
    ~ScratchDirectory()
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

fs::path scratch(const std::string& name)
{
    static ScratchDirectory scratchDirectory;
    // Runs on every call, so the folder exists even for the first name asked for; only the folder
    // is made, never the named file.
    fs::create_directories(scratchDirectory.dir);
    return scratchDirectory.dir / name;
}

// A quick test tone in place of the synthesizer (as in the audio export tests).
std::string standInSynthesizer()
{
    // Written once per process; the returned string is an environment assignment, added to each
    // run's environment and put in front of a shell command further down.
    static const std::string env = writeStandInSynthesizer(scratch("tone.frag"));
    return env;
}

// The small picture and 30 frames/s keep the runs short: one frame is 64×36×3 = 6912 bytes, and at
// 44100 Hz one frame holds 1470 sound samples.
const std::vector<std::string> smallShow = {"--headless", "--resolution", "64x36", "--sfx-block", "128", "--fps", "30"};

ProgramRun mirelda(std::vector<std::string> args, std::vector<std::string> env = {})
{
    // The fixed flags come first, so the caller's flags follow them on the command line.
    args.insert(args.begin(), smallShow.begin(), smallShow.end());
    env.push_back(standInSynthesizer());
    return runMirelda(args, env);
}

// One ffprobe field of a stream ("v:0", "a:0") or of the container ("format").
std::string probe(const fs::path& file, const std::string& stream, const std::string& field)
{
    // A container field is asked as "format=field" with no stream selection; a stream field as
    // "stream=field" with -select_streams. -count_frames makes ffprobe decode the stream, so that
    // nb_read_frames is filled in.
    const std::string entries = stream == "format" ? "format=" + field : "stream=" + field;
    const std::string select = stream == "format" ? "" : " -select_streams " + stream;
    std::string out = shellOutput("ffprobe -v error -count_frames" + select + " -show_entries " + entries +
                            " -of default=noprint_wrappers=1:nokey=1 '" + file.string() + "'");
    // ffprobe ends its answer with a line break; dropping it lets results compare equal to plain
    // strings such as "h264".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The decoded pictures as BMP pixel rows: bottom row first, blue-green-red.
std::vector<uint8_t> decodedFrames(const fs::path& video)
{
    fs::path raw = video.string() + ".bgr";
    // vflip and bgr24 give the BMP layout, bottom row first in blue-green-red, so the bytes
    // compare directly with recordedFrames.
    shellOutput("ffmpeg -v error -y -i '" + video.string() + "' -vf vflip -f rawvideo -pix_fmt bgr24 '" + raw.string() + "'");
    return fileBytes(raw);
}

// The BMP files of record mode for the same frames, their pixel rows joined.
std::vector<uint8_t> recordedFrames(const std::string& name, int first, int last)
{
    fs::path dir = scratch(name);
    ProgramRun run = mirelda({"--record", dir.string(), "--frames", std::to_string(first) + "-" + std::to_string(last)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<uint8_t> rows;
    for (int n = first; n <= last; ++n) {
        std::vector<uint8_t> file = fileBytes(dir / frameName(n));
        // 54 bytes is the BMP file header plus info header; a 64-pixel row is 192 bytes, a
        // multiple of 4, so the rows have no padding and join into whole frames. A missing or
        // short file adds nothing, which the callers' size checks catch.
        if (file.size() > 54)
            rows.insert(rows.end(), file.begin() + 54, file.end());
    }
    return rows;
}

// Mean absolute difference per byte, from 0 for equal buffers up to 255.
double meanDifference(const uint8_t* a, const uint8_t* b, size_t size)
{
    double sum = 0.0;
    for (size_t i = 0; i < size; ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(size);
}

constexpr size_t frameBytes = 64 * 36 * 3;

// Everything written to `log` so far.
std::string logText(std::FILE* log)
{
    // The flush moves stdio's buffered writes into the file. pread then reads from the offset
    // already collected, so the stream's own position is left alone, until a read returns 0 at the
    // end.
    std::fflush(log);
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = pread(fileno(log), buffer, sizeof buffer, off_t(text.size()))) > 0)
        text.append(buffer, size_t(got));
    return text;
}

// Waits until the child has ended and returns how.
ChildExit endOf(ChildProcess& child)
{
    // Polls every 10 ms until childEnded reports the end and fills in exit.
    ChildExit exit;
    while (!childEnded(child, exit))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return exit;
}

TEST(ChildProcess, ReportsHowEachChildEnded)
{
    struct Case {
        const char* what;
        std::string program;
        std::string script; // for /bin/sh -c
        size_t inputBytes;  // written to its standard input, which is then closed
        bool stopped;       // stopped by us (SIGTERM) before it ends by itself
        int code;
        std::string killedBy;
        std::string log; // its standard error
    };
    // "cannot be started" still starts without error and shows up as exit code 127; "echo ignored"
    // goes to standard output, which must not reach the log.
    const Case cases[] = {
        // More than a pipe holds: the write waits for room instead of failing with EAGAIN.
        {"reads its input to the end", "/bin/sh", "wc -c >&2; echo ignored", 300000, false, 0, "", "300000\n"},
        {"exits with a code", "/bin/sh", "echo 'last word' >&2; exit 3", 0, false, 3, "", "last word\n"},
        {"killed by a signal", "/bin/sh", "kill -9 $$", 0, false, 0, "Killed", ""},
        {"stopped by us", "/bin/sh", "exec sleep 300", 0, true, 0, "Terminated", ""},
        {"cannot be started", "/nonexistent/mirelda-child", "", 0, false, 127, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::FILE* log = std::tmpfile();
        ASSERT_NE(log, nullptr);
        ChildProcess child;
        ASSERT_EQ(startChildProcess(c.program, {"-c", c.script}, log, child), 0);
        EXPECT_NE(child.id, 0);
        const std::string input(c.inputBytes, 'x');
        // Most cases write zero bytes; the input is then closed, so a child reading standard input
        // sees its end.
        EXPECT_EQ(writeAll(child.input, input.data(), input.size()), 0);
        closeChildInput(child);
        EXPECT_EQ(child.input, -1);
        // Only the "stopped" case is stopped here; endOf then waits for it, and it ends with
        // "Terminated".
        if (c.stopped)
            stopChildProcess(child, false);
        const ChildExit exit = endOf(child);
        EXPECT_EQ(child.id, 0) << "gone once it has ended";
        EXPECT_EQ(exit.code, c.code);
        EXPECT_EQ(exit.killedBy, c.killedBy);
        EXPECT_EQ(logText(log), c.log) << "standard error to the log, standard output nowhere";
        std::fclose(log);
    }
}

TEST(ChildProcess, HoldsNothingOfOursAndIsKilledAndWaitedFor)
{
    // A pipe of ours, open across exec: a child that kept its write end would
    // keep its reader from seeing the end.
    int held[2];
    // The pipe is made before the child starts, so without protection its ends would be inherited
    // across fork and exec.
    ASSERT_EQ(pipe(held), 0);
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    ChildProcess child;
    ASSERT_EQ(startChildProcess("/bin/sh", {"-c", "echo started >&2; exec sleep 300"}, log, child), 0);
    // Waiting for "started" means the shell has run, so the descriptors it keeps across exec are
    // already settled.
    while (logText(log).empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    close(held[1]);
    pollfd end{held[0], POLLIN, 0};
    // With our write end closed, the read end reports POLLHUP at once only if no other process,
    // the child included, still holds the write end.
    ASSERT_EQ(poll(&end, 1, 0), 1);
    EXPECT_TRUE(end.revents & POLLHUP) << "the child holds our pipe";
    close(held[0]);

    // Kept before stopChildProcess, which sets child.id to 0.
    const pid_t pid = pid_t(child.id);
    closeChildInput(child);
    stopChildProcess(child, true);
    EXPECT_EQ(child.id, 0);
    // kill with signal 0 fails with ESRCH only once the process has been reaped; an unreaped
    // zombie would still be found.
    EXPECT_EQ(kill(pid, 0), -1) << "waited for, not left a zombie";
    EXPECT_EQ(errno, ESRCH);
    std::fclose(log);
}

TEST(ChildProcess, ProgramsAreFoundOnPath)
{
    // "prog" as a file that cannot be run, as a folder and as a program.
    const std::filesystem::path plain = scratch("path-plain"), folder = scratch("path-folder"),
                                program = scratch("path-program"), missing = scratch("path-missing");
    std::filesystem::create_directories(plain);
    std::filesystem::create_directories(folder / "prog");
    std::filesystem::create_directories(program);
    std::ofstream(plain / "prog") << "#!/bin/sh\n";
    std::ofstream(program / "prog") << "#!/bin/sh\necho \"$@\"; echo error >&2\n";
    // Only program/prog is made executable; plain/prog has no execute bits and folder/prog is a
    // directory, so the search must pass over both.
    std::filesystem::permissions(program / "prog", std::filesystem::perms::owner_all);
    const std::string found = (program / "prog").string();
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {plain.string() + ":" + folder.string() + ":" + program.string(), found},
        {missing.string() + ":" + program.string() + ":" + plain.string(), found},
        {plain.string() + ":" + folder.string(), ""},
    };
    const char* saved = std::getenv("PATH");
    const std::string before = saved ? saved : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        setenv("PATH", c.path.c_str(), 1);
        EXPECT_EQ(findProgram("prog"), c.expected);
    }
    // PATH is put back so the later tests find the real ffmpeg and ffprobe.
    setenv("PATH", before.c_str(), 1);
    // "two words" stays one argument, and the script's "error" on standard error is not part of
    // the result.
    EXPECT_EQ(outputOfProgram(found, {"-encoders", "two words"}), "-encoders two words\n")
        << "its standard output only, the arguments as they are";
}

TEST(VideoFlags, ParsedAndRefused)
{
    CommandLine options;
    std::string error;
    ASSERT_TRUE(parseCommandLine({"--video", "out/show.webm", "--video-crf", "40", "--frames", "5-9"}, options, error))
        << error;
    EXPECT_EQ(options.videoFile, "out/show.webm");
    EXPECT_EQ(options.videoCrf, 40);
    EXPECT_EQ(options.firstFrame, 5);
    // A default-built CommandLine carries 18 as videoCrf.
    EXPECT_EQ(CommandLine().videoCrf, 18) << "the default quality";

    struct {
        std::vector<std::string_view> args;
        const char* message;
    } bad[] = {
        {{"--video", "show.avi"}, "--video: \"show.avi\" is not allowed; expected a file name ending in .mp4, .mkv or .webm"},
        {{"--video", ".mp4"}, "--video: \".mp4\" is not allowed"},
        {{"--video", "a.mp4", "--video-crf", "52"}, "--video-crf: \"52\" is not allowed for a.mp4; expected 0 to 51"},
        {{"--video", "a.webm", "--video-crf", "64"}, "--video-crf: \"64\" is not allowed"},
        {{"--video-crf", "20"}, "--video-crf: only used with --video FILE"},
        {{"--video", "a.mp4", "--video-lossless"}, "--video-lossless: only with a .mkv file"},
        {{"--video", "a.mp4", "--record", "dir"}, "--video and --record: give one of them"},
        {{"--video", "a.mp4", "--screenshot", "a.bmp"}, "--video and --screenshot: give one of them"},
        {{"--video", "a.mp4", "--frames", "1-6062"}, "--frames: the show has 6061 frames"},
    };
    for (const auto& c : bad) {
        CommandLine parsed;
        std::string message;
        EXPECT_FALSE(parseCommandLine(c.args, parsed, message)) << c.message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // A refused option exits with code 2, writes nothing to standard output and exactly one line
    // to standard error.
    ProgramRun run = runMirelda({"--video", "show.avi"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;

    // An odd size cannot be yuv420p: refused before anything is rendered.
    run = runMirelda({"--headless", "--resolution", "65x36", "--video", scratch("odd.mp4").string(), "--mute"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("even width and height"), std::string::npos) << run.err;
}

TEST(Video, H264AndAacAroundASceneBoundary)
{
    // Frames 1070 to 1081 at 30 frames/s: "Scale Balls" starts between 1075 (35.8 s) and 1076.
    fs::path video = scratch("boundary.mp4");
    // Frame n is shown at (n−1)/30 s: 1075 at 35.8 s, before 35.8321, and 1076 at 35.833 s, after
    // it. Within 1070-1081 that puts the change between indexes 5 and 6.
    ProgramRun run = mirelda({"--frames", "1070-1081", "--video", video.string()});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // 12 frames at 30 frames/s give 0.400 s.
    EXPECT_NE(run.out.find("++++ Video written to " + video.string() +
                           ": 0.400 s, 12 frames at 30 frames/s, with sound, "),
              std::string::npos)
        << run.out;
    // This runs before recordedFrames makes the "boundary-bmp" folder, so the only name holding
    // "boundary" must be the video itself.
    EXPECT_EQ(std::vector<std::string>{video.filename().string()},
              [&] {
                  std::vector<std::string> names;
                  for (const auto& entry : fs::directory_iterator(video.parent_path()))
                      if (entry.path().string().find("boundary") != std::string::npos)
                          names.push_back(entry.path().filename().string());
                  return names;
              }())
        << "no temporary file left";

    EXPECT_EQ(probe(video, "v:0", "codec_name"), "h264");
    EXPECT_EQ(probe(video, "v:0", "pix_fmt"), "yuv420p");
    EXPECT_EQ(probe(video, "v:0", "width"), "64");
    EXPECT_EQ(probe(video, "v:0", "height"), "36");
    EXPECT_EQ(probe(video, "v:0", "r_frame_rate"), "30/1");
    EXPECT_EQ(probe(video, "v:0", "nb_read_frames"), "12");
    EXPECT_EQ(probe(video, "a:0", "codec_name"), "aac");
    EXPECT_EQ(probe(video, "a:0", "sample_rate"), "44100");
    EXPECT_EQ(probe(video, "a:0", "channels"), "2");
    const double videoSeconds = std::atof(probe(video, "v:0", "duration").c_str());
    const double audioSeconds = std::atof(probe(video, "a:0", "duration").c_str());
    EXPECT_NEAR(videoSeconds, 0.4, 1e-6);
    // The sound may be up to one frame, 1/30 s, longer or shorter than the picture.
    EXPECT_NEAR(audioSeconds, videoSeconds, 1.0 / 30) << "sound within one frame of the picture";
    EXPECT_EQ(probe(video, "v:0", "start_time"), probe(video, "a:0", "start_time")) << "they start together";

    // Each decoded picture is its recorded frame within the codec's loss; at
    // the scene change the neighbour is far off, so the frames are in place.
    std::vector<uint8_t> decoded = decodedFrames(video);
    std::vector<uint8_t> recorded = recordedFrames("boundary-bmp", 1070, 1081);
    // 12 frames of 6912 bytes each, 82944 bytes, for both the decoded and the recorded pictures.
    ASSERT_EQ(decoded.size(), 12 * frameBytes);
    ASSERT_EQ(recorded.size(), 12 * frameBytes);
    for (size_t k = 0; k < 12; ++k)
        EXPECT_LT(meanDifference(&decoded[k * frameBytes], &recorded[k * frameBytes], frameBytes), 8.0) << k;
    // Index 5 (frame 1075, old scene) set against index 6 (frame 1076, new scene), and then the
    // reverse: a large difference shows that a shift by one frame would fail the check above.
    EXPECT_GT(meanDifference(&decoded[5 * frameBytes], &recorded[6 * frameBytes], frameBytes), 40.0);
    EXPECT_GT(meanDifference(&decoded[6 * frameBytes], &recorded[5 * frameBytes], frameBytes), 40.0);
}

TEST(Video, LosslessHoldsTheExactFramesAndTheirSound)
{
    fs::path video = scratch("exact.mkv");
    ProgramRun run = mirelda({"--frames", "1074-1079", "--video", video.string(), "--video-lossless"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(probe(video, "v:0", "codec_name"), "ffv1");
    // FFV1 is lossless, so the decoded bytes must equal the recorded BMP rows exactly.
    EXPECT_TRUE(decodedFrames(video) == recordedFrames("exact-bmp", 1074, 1079)) << "every pixel";

    // The sound is the soundtrack from frame 1074's time (1073 / 30 s) to the
    // end of frame 1079, sample for sample.
    fs::path exported = scratch("exact-export.raw"), sound = scratch("exact-sound.raw");
    ASSERT_EQ(mirelda({"--export-audio", exported.string()}).exitCode, 0);
    shellOutput("ffmpeg -v error -y -i '" + video.string() + "' -map 0:a -f s16le '" + sound.string() + "'");
    const std::vector<uint8_t> all = fileBytes(exported), slice = fileBytes(sound);
    // 6 frames × 1470 samples × 4 bytes (two 16-bit channels) = 35280 bytes.
    ASSERT_EQ(slice.size(), 6u * 1470u * 4u);
    ASSERT_GT(all.size(), 1079u * 1470u * 4u);
    // Frame 1074 starts at 1073/30 s, which is sample 1073 × 1470; at 4 bytes a sample, that is
    // byte 6309240 of the export.
    EXPECT_TRUE(std::equal(slice.begin(), slice.end(), all.begin() + 1073 * 1470 * 4));

    // Muted, the same frames over silence, and no soundtrack rendered.
    fs::path muted = scratch("muted.mkv");
    run = mirelda({"--frames", "1074-1079", "--video", muted.string(), "--video-lossless", "--mute"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // With --mute the soundtrack is not rendered, so no "Rendering SFX block" line appears.
    EXPECT_EQ(run.out.find("Rendering SFX block"), std::string::npos);
    shellOutput("ffmpeg -v error -y -i '" + muted.string() + "' -map 0:a -f s16le '" + sound.string() + "'");
    const std::vector<uint8_t> silence = fileBytes(sound);
    EXPECT_EQ(silence.size(), 6u * 1470u * 4u);
    // The muted video still has a sound stream of the same length, and every byte of it is zero.
    EXPECT_EQ(std::count(silence.begin(), silence.end(), 0), std::ptrdiff_t(silence.size()));
    EXPECT_TRUE(decodedFrames(muted) == decodedFrames(video));
}

TEST(Video, WebmHoldsVp9AndOpus)
{
    fs::path video = scratch("clip.webm");
    // 40 is accepted for WebM even though MP4 allows only 0 to 51; 64 is where WebM is refused
    // above.
    ProgramRun run = mirelda({"--frames", "100-103", "--video", video.string(), "--video-crf", "40"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(probe(video, "v:0", "codec_name"), "vp9");
    EXPECT_EQ(probe(video, "v:0", "nb_read_frames"), "4");
    EXPECT_EQ(probe(video, "a:0", "codec_name"), "opus");
    // The container duration is allowed one frame either way around 4/30 s.
    EXPECT_NEAR(std::atof(probe(video, "format", "duration").c_str()), 4.0 / 30, 1.0 / 30);
}

// A stand-in for ffmpeg, first on PATH: it lists the real encoders when
// asked, and otherwise does what `body` says.
std::string fakeFfmpeg(const std::string& name, const std::string& body)
{
    // The real ffmpeg is looked up once, under the test's own PATH, before any fake folder is put
    // in front of it.
    static const std::string real = [] {
        std::string path = shellOutput("command -v ffmpeg");
        path.erase(path.find_last_not_of("\n") + 1);
        return path;
    }();
    fs::path dir = scratch("fake-" + name);
    fs::create_directories(dir);
    std::ofstream(dir / "ffmpeg") << "#!/bin/sh\n"
                                     "case \"$*\" in *-encoders*) exec " + real + " \"$@\";; esac\n" + body + "\n";
    fs::permissions(dir / "ffmpeg", fs::perms::owner_all);
    // The fake comes first on PATH; /usr/bin and /bin follow so that its shell body finds head,
    // cat, sleep and kill.
    return "PATH=" + dir.string() + ":/usr/bin:/bin";
}

// The names in `folder`, none when there is no such folder.
std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code missing;
    // The error_code overload gives an empty set for a missing folder instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder, missing))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(VideoFaults, EachStopsWithOneLineAndLeavesNoFile)
{
    struct Case {
        const char* what;
        std::string path; // PATH for the run
        std::string target;
        std::string message;
        bool beforeWindow = false; // found out before the window opens (and so before any render)
    };
    const fs::path video = scratch("fault.mp4");
    // The tone file is written before any "before" listing of the scratch folder, so it is not
    // counted as a file left behind by a run.
    standInSynthesizer(); // its file is there before the folder is looked at
    // Names taken by what no video can replace.
    const fs::path folder = scratch("folder.mp4"), pipe = scratch("pipe.mkv");
    fs::create_directories(folder);
    // The folder and the FIFO take the names that two of the cases try to write.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const Case cases[] = {
        {"no ffmpeg", "PATH=" + scratch("empty").string(), video.string(),
         "mirelda: --video: no ffmpeg program found on PATH", true},
        {"unwritable output", "", scratch("no-such-dir").string() + "/show.mp4",
         "mirelda: --video: cannot write \"" + scratch("no-such-dir").string() + "/show.mp4\": No such file", true},
        {"a folder under the name", "", folder.string(),
         "mirelda: --video: cannot write \"" + folder.string() + "\": Is a directory\n", true},
        {"a named pipe under the name", "", pipe.string(),
         "mirelda: --video: cannot write \"" + pipe.string() + "\": not a regular file\n", true},
        {"ffmpeg dies half way", fakeFfmpeg("dies", "head -c 20000 >/dev/null; echo 'fake: giving up' >&2; exit 1"),
         video.string(), "ffmpeg stopped reading at frame "},
        {"ffmpeg killed", fakeFfmpeg("killed", "head -c 20000 >/dev/null; kill -9 $$"), video.string(),
         "ffmpeg was killed (Killed)"},
        {"ffmpeg stops reading and stays", fakeFfmpeg("stays", "exec 0<&-; sleep 30"), video.string(),
         "ffmpeg stopped reading at frame "},
        {"ffmpeg fails at the end", fakeFfmpeg("end", "cat >/dev/null; echo 'fake: No space left on device' >&2; exit 1"),
         video.string(), "mirelda: --video: ffmpeg failed (exit status 1): fake: No space left on device\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> env;
        if (!c.path.empty())
            env.push_back(c.path);
        const fs::path where = fs::path(c.target).parent_path();
        const std::set<std::string> before = namesIn(where);
        // --mute and 40 frames keep the fault cases free of the soundtrack render.
        ProgramRun run = mirelda({"--mute", "--frames", "1-40", "--video", c.target}, env);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Each fault ends with exit code 1 and exactly one line on standard error.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // Comparing the folder before and after shows that no partial file was left and that the
        // folder and FIFO were not removed.
        EXPECT_EQ(namesIn(where), before) << "no file left, none taken away";
        if (c.beforeWindow) {
            // For the faults found before the window opens, the OpenGL version line must be absent
            // from the output.
            EXPECT_EQ(run.out.find("OpenGL version"), std::string::npos) << run.out;
        }
    }
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_fifo(pipe));
    // The fake's last line on standard error must appear in the program's message.
    EXPECT_NE(mirelda({"--mute", "--frames", "1-40", "--video", video.string()}, {fakeFfmpeg("dies", "head -c 20000 >/dev/null; echo 'fake: giving up' >&2; exit 1")}).err.find("fake: giving up"), std::string::npos)
        << "ffmpeg's own last word is passed on";

    // An ffmpeg without libx264 is found out before the soundtrack's render.
    fs::path dir = scratch("fake-bare");
    fs::create_directories(dir);
    // This fake prints the same encoder list for any arguments: aac and libx265, but no libx264.
    std::ofstream(dir / "ffmpeg") << "#!/bin/sh\necho ' A..... aac   AAC'\necho ' V....D libx265  HEVC'\n";
    fs::permissions(dir / "ffmpeg", fs::perms::owner_all);
    ProgramRun run = mirelda({"--frames", "1-2", "--video", video.string()}, {"PATH=" + dir.string() + ":/usr/bin:/bin"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("mirelda: --video: the ffmpeg at " + dir.string() + "/ffmpeg has no libx264 encoder"),
              std::string::npos)
        << run.err;
    // The run is not muted, so a missing "Rendering SFX block" line shows that the encoder check
    // came before the soundtrack.
    EXPECT_EQ(run.out.find("Rendering SFX block"), std::string::npos);
    EXPECT_FALSE(fs::exists(video));
}

// Runs the test's show in `folder`, so that a name is given as it is,
// without a folder in front.
ProgramRun mireldaIn(const fs::path& folder, std::vector<std::string> args)
{
    // The working directory belongs to the whole process; it is changed only for this run and put
    // back right after.
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    ProgramRun run = mirelda(std::move(args));
    fs::current_path(before);
    return run;
}

TEST(Video, NamesFfmpegCouldMisreadTheLongestNameAndAPartFileOfSomeoneElse)
{
    // Nothing under a name but the video it names: a protocol prefix or a
    // leading dash is no more than part of the name, a name of 255 bytes (the
    // most a file system takes) is no longer than ffmpeg's temporary one, and
    // a "NAME.part" that links elsewhere is not ffmpeg's to write through.
    const fs::path folder = scratch("names");
    fs::create_directories(folder);
    std::ofstream(folder / "victim") << "someone else's";
    fs::create_symlink("victim", folder / "show.mp4.part");
    std::set<std::string> expected = {"victim", "show.mp4.part"};
    // 251 'a's plus ".mp4" make 255 bytes; "file:" looks like an ffmpeg protocol and "-z" like an
    // option.
    const std::vector<std::string> names = {"file:x.mp4", "-z.mp4", std::string(251, 'a') + ".mp4", "show.mp4"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ProgramRun run = mireldaIn(folder, {"--mute", "--frames", "1-3", "--video", name});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("++++ Video written to " + name + ": 0.100 s, 3 frames"), std::string::npos)
            << run.out;
        EXPECT_EQ(probe(folder / name, "v:0", "nb_read_frames"), "3");
        EXPECT_EQ(probe(folder / name, "a:0", "codec_name"), "aac");
        // Names build up over the loop, so each run must add exactly its own file and nothing
        // else.
        expected.insert(name);
        EXPECT_EQ(namesIn(folder), expected);
    }
    const std::vector<uint8_t> victim = fileBytes(folder / "victim");
    // The symlinked "show.mp4.part" was not written through: the victim's content is unchanged and
    // the link is still a link.
    EXPECT_EQ(std::string(victim.begin(), victim.end()), "someone else's");
    EXPECT_TRUE(fs::is_symlink(folder / "show.mp4.part"));
}

TEST(VideoParts, TwoProcessesJoinToTheSingleProcessVideo)
{
    const fs::path single = scratch("single.mkv"), joined = scratch("joined.mkv");
    const std::vector<std::string> range = {"--frames", "1074-1079", "--video-lossless"};
    std::vector<std::string> args = range;
    args.insert(args.end(), {"--video", single.string()});
    ASSERT_EQ(mirelda(args).exitCode, 0);

    std::string options;
    // The script gets the same small-show flags and frame range as the single run, so both outputs
    // can be compared exactly.
    for (const std::string& arg : smallShow)
        options += " " + arg;
    for (const std::string& arg : range)
        options += " " + arg;
    // The program path and the synthesizer assignment are given to the script as environment
    // assignments in front of it.
    const std::string out = shellOutput("MIRELDA=" MIRELDA_EXECUTABLE " " + standInSynthesizer() + " " MIRELDA_SOURCE_DIR
                                  "/scripts/render_parts.sh run 2 " + joined.string() + options);
    ASSERT_TRUE(fs::exists(joined)) << out;
    EXPECT_NE(out.find("joined 6 parts into " + joined.string()), std::string::npos) << out;

    for (const char* field : {"nb_read_frames", "codec_name"})
        EXPECT_EQ(probe(joined, "v:0", field), probe(single, "v:0", field)) << field;
    EXPECT_EQ(probe(joined, "format", "duration"), probe(single, "format", "duration"));
    EXPECT_TRUE(decodedFrames(joined) == decodedFrames(single)) << "frame by frame";
    fs::path a = scratch("single.s16"), b = scratch("joined.s16");
    shellOutput("ffmpeg -v error -y -i '" + single.string() + "' -map 0:a -f s16le '" + a.string() + "'");
    shellOutput("ffmpeg -v error -y -i '" + joined.string() + "' -map 0:a -f s16le '" + b.string() + "'");
    // 6 frames × 1470 samples × 4 bytes; the joined sound must match the single run's sound byte
    // for byte.
    EXPECT_EQ(fs::file_size(a), 6u * 1470u * 4u);
    EXPECT_TRUE(fileBytes(a) == fileBytes(b)) << "sample by sample";

    const std::string ranges = shellOutput(MIRELDA_SOURCE_DIR "/scripts/render_parts.sh ranges 3 --fps 25");
    // Three consecutive ranges of 842 frames each, covering 1 to 2526 with no gap or overlap.
    EXPECT_EQ(ranges, "1-842\n843-1684\n1685-2526\n");
}

} // namespace
