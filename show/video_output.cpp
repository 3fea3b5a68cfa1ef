#include "show/video_output.h"

#include "audio/soundtrack.h"
#include "platform/child_process.h"
#include "platform/console.h"
#include "platform/demo_settings.h"
#include "platform/demo_window.h"
#include "platform/files.h"
#include "platform/interrupts.h"
#include "platform/gl.h"
#include "platform/output_file.h"
#include "show/record_progress.h"
#include "show/recording.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

VideoSettings videoSettings;

namespace {

namespace fs = std::filesystem;

std::string ffmpegPath;
ChildProcess encoder; // ffmpeg, and our end of the pipe to its standard input
std::FILE* encoderLog = nullptr; // ffmpeg's standard error
std::vector<uint8_t> framePixels;

// Where the video goes (symbolic links to a file followed), and the
// temporary files of ffmpeg's output and of the sound beside it: new files
// of the program's own in the same folder, empty names before they exist.
std::string videoPath;
std::string videoPart;
std::string soundPart;

enum class Container { mp4, matroska, webm };

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

Container containerOf(std::string_view file)
{
    if (endsWith(file, ".webm"))
        return Container::webm;
    if (endsWith(file, ".mkv"))
        return Container::matroska;
    return Container::mp4;
}

const char* muxerName(Container container)
{
    switch (container) {
    case Container::webm:
        return "webm";
    case Container::matroska:
        return "matroska";
    default:
        return "mp4";
    }
}

// Encoders in the order video, audio.
std::vector<std::string> encodersFor(Container container)
{
    std::vector<std::string> encoders = {"libx264", "aac"};
    if (videoSettings.lossless)
        encoders = {"ffv1", "pcm_s16le"};
    else if (container == Container::webm)
        encoders = {"libvpx-vp9", "libopus"};
    if (!videoSettings.withSound)
        encoders.pop_back();
    return encoders;
}

[[noreturn]] void fail(const std::string& message, int exitCode = 1)
{
    finishRecordProgressLine();
    printError("mirelda: --video: %s\n", message.c_str());
    leaveDemo(exitCode);
}

// True when `list` (the output of "ffmpeg -encoders") names encoder `name`.
bool listsEncoder(const std::string& list, const std::string& name)
{
    size_t at = 0;
    while ((at = list.find(" " + name + " ", at)) != std::string::npos) {
        // The name is the second word of its line, after the capability flags.
        size_t lineStart = list.rfind('\n', at);
        lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
        std::string_view before(list.data() + lineStart, at - lineStart);
        if (before.find_first_not_of(' ') != std::string_view::npos &&
            before.find(' ', before.find_first_not_of(' ')) == std::string_view::npos)
            return true;
        at += name.size();
    }
    return false;
}

// Closes a descriptor of createTemporaryFile. An OutputFile without a
// temporary name of its own is a file written in place: finishing it only
// closes it, and nothing is renamed or removed. Returns 0 or the errno of
// the close (a full disk or a quota can show only there).
int closePartialFile(int descriptor)
{
    OutputFile file;
    file.descriptor = descriptor;
    return finishOutputFile(file);
}

void putLittleEndian(uint8_t* at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

// The sound of frames first to last as a WAV file into `descriptor`, which
// it closes: from the first frame's time to the end of the last frame,
// 44100 x (frames / rate) sample frames, silent where the soundtrack was not
// rendered. Returns 0 or the errno of the write that failed.
int writeSoundSlice(int descriptor, int first, int last)
{
    const int rate = demoSettings.frameRate;
    const int64_t from = int64_t(first - 1) * sampleRate / rate;
    const int64_t to = int64_t(last) * sampleRate / rate;
    const uint32_t dataBytes = uint32_t(to - from) * 4u;
    std::vector<uint8_t> file(44 + size_t(dataBytes), 0);
    uint8_t* header = file.data();
    std::memcpy(header, "RIFF", 4);
    putLittleEndian(header + 4, 36u + dataBytes, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    putLittleEndian(header + 16, 16, 4);
    putLittleEndian(header + 20, 1, 2); // PCM
    putLittleEndian(header + 22, uint32_t(channelCount), 2);
    putLittleEndian(header + 24, uint32_t(sampleRate), 4);
    putLittleEndian(header + 28, uint32_t(sampleRate * channelCount * 2), 4);
    putLittleEndian(header + 32, uint32_t(channelCount * 2), 2);
    putLittleEndian(header + 34, 16, 2);
    std::memcpy(header + 36, "data", 4);
    putLittleEndian(header + 40, dataBytes, 4);
    if (sampleBuffer) {
        const int64_t available = std::min<int64_t>(to, totalFrames) - from;
        if (available > 0)
            std::memcpy(file.data() + 44, sampleBuffer + 2 * from, size_t(available) * 4u);
    }
    const int code = writeAll(descriptor, file.data(), file.size());
    const int closed = closePartialFile(descriptor);
    return code != 0 ? code : closed;
}

std::vector<std::string> encoderArguments(const std::string& soundFile)
{
    const Container container = containerOf(videoSettings.file);
    const std::string size = std::to_string(screenWidth) + "x" + std::to_string(screenHeight);
    const std::string crf = std::to_string(videoSettings.crf);
    std::vector<std::string> args = {"-hide_banner", "-nostdin", "-loglevel", "error", "-y",
                                     // The frames as glReadPixels delivers them: bottom row first.
                                     "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size, "-framerate",
                                     std::to_string(demoSettings.frameRate), "-i", "pipe:0"};
    if (videoSettings.withSound)
        args.insert(args.end(), {"-i", "file:" + soundFile, "-map", "0:v:0", "-map", "1:a:0"});
    args.insert(args.end(), {"-vf", "vflip"});
    if (videoSettings.lossless)
        args.insert(args.end(), {"-c:v", "ffv1", "-pix_fmt", "bgr0", "-c:a", "pcm_s16le"});
    else if (container == Container::webm)
        args.insert(args.end(), {"-c:v", "libvpx-vp9", "-crf", crf, "-b:v", "0", "-row-mt", "1", "-pix_fmt",
                                 "yuv420p", "-c:a", "libopus", "-b:a", "160k", "-ar", "48000"});
    else
        args.insert(args.end(), {"-c:v", "libx264", "-crf", crf, "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a",
                                 "192k"});
    if (container == Container::mp4)
        args.insert(args.end(), {"-movflags", "+faststart"});
    // "file:" in front: ffmpeg reads a name as a plain file, never as an
    // option ("-z.mp4") or another protocol ("http:x.mp4").
    args.insert(args.end(), {"-f", muxerName(container), "file:" + videoPart});
    return args;
}

void startEncoder(const std::string& soundFile)
{
    encoderLog = openChildLog();
    if (!encoderLog)
        fail(std::string("cannot start ffmpeg: ") + std::strerror(errno));
    // A reader that has gone away must show as a failed write, not end the show.
    letWritesFail();
    // ffmpeg goes with the show however the show ends, in a process group of
    // its own (Ctrl+C on the terminal reaches the show only, which then stops
    // ffmpeg itself and removes the unfinished file), and the pipe does not
    // block (writeVideoFrame).
    if (const int code = startChildProcess(ffmpegPath, encoderArguments(soundFile), encoderLog, encoder))
        fail(std::string("cannot start ffmpeg: ") + std::strerror(code));
}

// The last line ffmpeg wrote on its standard error, if any.
std::string lastEncoderMessage()
{
    if (!encoderLog)
        return {};
    std::fflush(encoderLog);
    std::rewind(encoderLog);
    std::string text, line;
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, encoderLog)) {
        line += buffer;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            if (!line.empty())
                text = line;
            line.clear();
        }
    }
    return line.empty() ? text : line;
}

// ffmpeg's exit: "" when it ended well, otherwise how it ended and its last
// word. Ctrl+C while ffmpeg finishes the file leaves at once.
std::string waitForEncoder()
{
    ChildExit exit;
    while (!childEnded(encoder, exit)) {
        leaveIfInterrupted();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string how;
    if (!exit.killedBy.empty())
        how = "ffmpeg was killed (" + exit.killedBy + ")";
    else if (exit.code == 0)
        return {};
    else if (exit.code == 127)
        how = "ffmpeg could not be started";
    else
        how = "ffmpeg failed (exit status " + std::to_string(exit.code) + ")";
    const std::string message = lastEncoderMessage();
    return message.empty() ? how : how + ": " + message;
}

bool partialFilesKept = false; // the .part files belong to a video not yet complete

void removePartialFiles()
{
    for (std::string* part : {&videoPart, &soundPart}) {
        if (!part->empty())
            std::remove(part->c_str());
        part->clear();
    }
}

// A new temporary file beside the video, of the program's own; ends the
// process when the folder does not take it.
int createPartialFile(std::string& name)
{
    int descriptor = -1;
    if (const int code = createTemporaryFile(videoPath, name, descriptor)) {
        removePartialFiles();
        fail(cannotWriteMessage(videoSettings.file, code));
    }
    return descriptor;
}

// Given to atLeaveDemo: whatever ends the program before the video is
// complete (Ctrl+C, SIGTERM, Escape, an error) stops ffmpeg and leaves no
// unfinished file behind.
void discardUnfinishedVideo()
{
    closeChildInput(encoder);
    stopChildProcess(encoder, true);
    if (partialFilesKept)
        removePartialFiles();
    partialFilesKept = false;
}

// Stops ffmpeg (it may have stopped reading without ending), removes the
// partial files and ends the process with `what` and ffmpeg's own account.
[[noreturn]] void abandonVideo(const std::string& what)
{
    closeChildInput(encoder);
    std::string how;
    if (encoder.id != 0) {
        stopChildProcess(encoder, false);
        how = waitForEncoder();
    }
    removePartialFiles();
    fail(how.empty() || how.find("killed (Terminated)") != std::string::npos ? what : what + "; " + how);
}

bool writeVideoFrame(int frameNumber, std::string& error)
{
    const size_t size = size_t(screenWidth) * size_t(screenHeight) * 3u;
    framePixels.resize(size);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, screenWidth, screenHeight, GL_RGB, GL_UNSIGNED_BYTE, framePixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // The pipe does not block (startChildProcess): an ffmpeg that stops
    // reading but stays holds the program only until Ctrl+C or SIGTERM.
    if (const int code = writeAll(encoder.input, framePixels.data(), size)) {
        error = "ffmpeg stopped reading at frame " + std::to_string(frameNumber) + " (" + std::strerror(code) + ")";
        return false;
    }
    return true;
}

} // namespace

bool isVideoFileName(std::string_view name)
{
    const size_t slash = name.rfind('/');
    std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    for (std::string_view extension : {".mp4", ".mkv", ".webm"})
        if (base.size() > extension.size() && endsWith(base, extension))
            return true;
    return false;
}

int maximumVideoCrf(std::string_view file)
{
    return containerOf(file) == Container::webm ? 63 : 51;
}

void prepareVideo()
{
    checkRecordFrameRange();
    const Container container = containerOf(videoSettings.file);
    if (!videoSettings.lossless && (demoSettings.mode.width % 2 != 0 || demoSettings.mode.height % 2 != 0))
        fail("H.264 and VP9 in yuv420p need an even width and height, not " +
                 std::to_string(demoSettings.mode.width) + "x" + std::to_string(demoSettings.mode.height) +
                 "; choose another --resolution",
             2);

    ffmpegPath = findProgram("ffmpeg");
    if (ffmpegPath.empty())
        fail("no ffmpeg program found on PATH; install it (Debian: apt-get install ffmpeg)");
    const std::string encoders = outputOfProgram(ffmpegPath, {"-hide_banner", "-encoders"});
    const std::string purpose = videoSettings.lossless ? "--video-lossless" : videoSettings.file;
    for (const std::string& name : encodersFor(container))
        if (!listsEncoder(encoders, name))
            fail("the ffmpeg at " + ffmpegPath + " has no " + name + " encoder, which " + purpose + " needs");

    // The output's folder must take the files before the long render, and
    // the name must be free for a file: a folder, a pipe or a device under it
    // stops the run now.
    if (isSpecialFile(videoSettings.file))
        fail("cannot write \"" + videoSettings.file + "\": not a regular file");
    if (const int code = checkOutputFile(videoSettings.file))
        fail(cannotWriteMessage(videoSettings.file, code));
    videoPath = followLinks(videoSettings.file);
    // Past a file-size limit a write fails with EFBIG instead of ending the process.
    letWritesFail();
    printMessage("++++ Video to %s with %s\n", videoSettings.file.c_str(), ffmpegPath.c_str());
}

int runVideo()
{
    const int first = recordFrames.first, last = recordRangeLast();
    std::string error;
    partialFilesKept = true;
    atLeaveDemo(discardUnfinishedVideo);
    // ffmpeg writes into a file of the program's own, made here, never into
    // whatever may be under a name it would pick.
    closePartialFile(createPartialFile(videoPart));
    if (videoSettings.withSound) {
        if (const int code = writeSoundSlice(createPartialFile(soundPart), first, last)) {
            removePartialFiles();
            fail(cannotWriteMessage(videoSettings.file, code));
        }
    }
    startEncoder(soundPart);

    const RecordResult result = renderRecordFrames(writeVideoFrame, "Video", error);
    if (result == RecordResult::failed)
        abandonVideo(error);
    if (result == RecordResult::closed)
        abandonVideo("the window was closed at frame " + std::to_string(frameCounter) + "; no video written");

    closeChildInput(encoder);
    const std::string how = waitForEncoder();
    if (!how.empty()) {
        removePartialFiles();
        fail(how);
    }
    if (!soundPart.empty())
        std::remove(soundPart.c_str());
    soundPart.clear();
    // The finished video takes its name, replacing what was there (a plain
    // rename cannot replace a file on Windows); on failure its temporary
    // file goes and what was under the name stays.
    OutputFile finished;
    finished.path = videoPath;
    finished.temporary = videoPart;
    videoPart.clear();
    if (const int code = finishOutputFile(finished)) {
        removePartialFiles();
        partialFilesKept = false;
        fail(cannotWriteMessage(videoSettings.file, code));
    }
    partialFilesKept = false;
    std::error_code ignored;
    const uintmax_t bytes = fs::file_size(videoSettings.file, ignored);
    const int frames = last - first + 1;
    printMessage("++++ Video written to %s: %.3f s, %d frames at %d frames/s, %s, %.1f MB (%ju bytes).\n",
                 videoSettings.file.c_str(), double(frames) / demoSettings.frameRate, frames,
                 demoSettings.frameRate, videoSettings.withSound ? "with sound" : "no sound",
                 double(bytes) / 1e6, bytes);
    return 0;
}
