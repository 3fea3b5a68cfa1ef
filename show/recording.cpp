/*
 * Runs record mode. prepareRecording checks the frame range and the output directory before the
 * show. runRecording writes the soundtrack once and then renderRecordFrames steps a fixed clock,
 * draws each frame, hands it to a FrameWriter and tallies the drawing time per scene. The default
 * writer reads the window back and encodes it as a 24-bit BMP. recordFrames selects the range, and
 * frameCounter follows the frames drawn. A failed write ends the process through stopRecording
 * after ending any progress line.
 */
#include "show/recording.h"

#include "audio/soundtrack.h"
#include "platform/console.h"
#include "platform/demo_settings.h"
#include "platform/demo_window.h"
#include "platform/files.h"
#include "platform/gl.h"
#include "platform/interrupts.h"
#include "platform/output_file.h"
#include "show/frame_pipeline.h"
#include "show/record_progress.h"

#include <chrono>
#include <cstdio>

// Set to recordFrames.first - 1 when a run starts, then raised to each frame's file number as it
// is drawn.
int frameCounter = 0;
FrameRange recordFrames;

namespace {

// Little-endian, low byte first, which is the byte order the BMP header fields use.
void put16(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void put32(uint8_t* at, uint32_t value)
{
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
}

// The line every failed file write ends the recording with.
[[noreturn]] void stopRecording(const std::string& error)
{
    // Ends a half-written progress line first, so that the error starts on a line of its own.
    finishRecordProgressLine();
    printError("mirelda: %s\n", error.c_str());
    leaveDemo(1);
}

int lastFrameOfRange()
{
    // Frame numbers start at 1, so the frame count of the whole show is also the number of its
    // last file.
    return recordFrames.last > 0 ? recordFrames.last : recordFrameCount(demoSettings.frameRate);
}

// The first file the recording will write.
std::string firstFileName()
{
    // A range that starts at frame 1 writes sfx.raw before any frame, so that file is the one to
    // probe.
    return recordingWritesSoundtrack() ? soundtrackFileName(demoSettings.recordDirectory)
                                       : frameFileName(demoSettings.recordDirectory, recordFrames.first);
}

// Whether the recording will be able to write `fileName`, found without
// changing anything under the name.
bool probeWritable(const std::string& fileName, std::string& error)
{
    const int code = checkOutputFile(fileName);
    if (code != 0)
        error = cannotWriteMessage(fileName, code);
    return code == 0;
}

using Clock = std::chrono::steady_clock;

// Frames and drawing time per scene, for the summary at the end.
struct SceneTally {
    int frames = 0;
    double seconds = 0.0;
};

void printSceneTallies(const SceneTally (&tallies)[sceneCount])
{
    // Scenes with no frames are skipped, which also keeps the per-frame average from dividing by
    // zero.
    for (int scene = 0; scene < sceneCount; ++scene) {
        const SceneTally& tally = tallies[scene];
        if (tally.frames == 0)
            continue;
        printMessage("    %-18s %5d frames in %s, %.3f s a frame\n", timeline[scene].name, tally.frames,
                     formatDuration(tally.seconds).c_str(), tally.seconds / tally.frames);
    }
}

} // namespace

int bitmapStride(int width)
{
    // Example: width 641 takes 1923 bytes, and (1923 + 3) / 4 * 4 = 1924; width 640 takes exactly
    // 1920.
    return (3 * width + 3) / 4 * 4;
}

std::vector<uint8_t> encodeFrameBitmap(int width, int height, const std::vector<uint8_t>& rgbRows)
{
    const uint32_t stride = uint32_t(bitmapStride(width));
    const uint32_t pixelBytes = stride * uint32_t(height);
    // 54 = the 14-byte file header + the 40-byte information header. The zero fill leaves the row
    // padding and the unset fields at 0.
    std::vector<uint8_t> file(54 + pixelBytes, 0);
    uint8_t* header = file.data();
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, 54 + pixelBytes); // file size
    put32(header + 10, 54);             // offset of the pixel data
    put32(header + 14, 40);             // size of the information header
    put32(header + 18, uint32_t(width));
    put32(header + 22, uint32_t(height)); // positive: bottom row first
    put16(header + 26, 1);                // planes
    put16(header + 28, 24);               // bits per pixel
    put32(header + 30, 0);                // uncompressed
    put32(header + 34, pixelBytes);
    put32(header + 38, 3780); // 96 dpi in pixels per metre
    put32(header + 42, 3780);

    uint8_t* pixels = file.data() + 54;
    // Rows keep their order, because both glReadPixels and a positive BMP height put the bottom
    // row first; only each pixel's bytes are swapped from RGB to BGR. `rgbRows` must hold at least
    // stride × height bytes.
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = rgbRows.data() + size_t(y) * stride;
        uint8_t* out = pixels + size_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            out[3 * x + 0] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x + 0];
        }
    }
    return file;
}

bool writeWholeFile(const std::string& fileName, const uint8_t* bytes, size_t size, std::string& error)
{
    const int code = writeWholeOutputFile(fileName, bytes, size);
    if (code != 0)
        error = cannotWriteMessage(fileName, code);
    return code == 0;
}

int writeFrameBitmap(const char* fileName, std::string* error)
{
    // Sized with the same stride that a pack alignment of 4 gives, so glReadPixels' padded rows
    // fit exactly.
    std::vector<uint8_t> rgbRows(size_t(bitmapStride(screenWidth)) * size_t(screenHeight), 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, screenWidth, screenHeight, GL_RGB, GL_UNSIGNED_BYTE, rgbRows.data());
    std::vector<uint8_t> file = encodeFrameBitmap(screenWidth, screenHeight, rgbRows);

    std::string message;
    const bool written = writeWholeFile(fileName, file.data(), file.size(), message);
    // `error` is optional; the reason is only copied out when a string was passed.
    if (!written && error)
        *error = message;
    return written ? 1 : 0;
}

double recordFrameTime(int frameRate, int counter)
{
    // Worked out afresh from the counter rather than added up frame by frame, so at 30 frames/s,
    // counter 3 is exactly 3 × (1/30) s whatever came before.
    const double dt = 1.0 / frameRate;
    return dt * counter;
}

int recordFrameCount(int frameRate)
{
    // Counted the way the main loop runs, so that rounding cannot make the
    // count and the recording disagree.
    int count = 0;
    // Counts every frame whose time is at or before endTime, including the one at time 0, by the
    // same formula the drawing loop uses.
    while (recordFrameTime(frameRate, count) <= endTime)
        ++count;
    return count;
}

std::string frameFileName(const std::string& directory, int number)
{
    char name[32];
    // Padded to six digits: 12 gives "frame000012.bmp".
    std::snprintf(name, sizeof name, "frame%06d.bmp", number);
    return directory + "/" + name;
}

std::string soundtrackFileName(const std::string& directory)
{
    return directory + "/sfx.raw";
}

bool recordingWritesSoundtrack()
{
    // Only a range that starts at frame 1 writes the soundtrack, so re-recording from a later
    // frame leaves sfx.raw untouched.
    return recordFrames.first == 1;
}

void checkRecordFrameRange()
{
    const int frames = recordFrameCount(demoSettings.frameRate);
    // last = 0 never exceeds the count, so a range that runs to the end always passes this check.
    if (recordFrames.first > frames || recordFrames.last > frames) {
        printError("mirelda: --frames: the show has %d frames at %d frames/s (1-%d)\n", frames,
                   demoSettings.frameRate, frames);
        leaveDemo(2);
    }
}

void prepareRecording()
{
    checkRecordFrameRange();
    const std::string& directory = demoSettings.recordDirectory;
    printMessage("recording demo to %s.\n", directory.c_str());
    std::string error;
    // The outcomes made, exists and pathMissing go on after their message, and the probe below
    // decides whether the files can be written.
    switch (makeDirectory(directory, error)) {
    case MakeDirectory::made:
        break;
    case MakeDirectory::exists:
        printMessage("Dir exists.\n");
        break;
    case MakeDirectory::pathMissing:
        printMessage("Parts of the path do not exist.\n");
        break;
    case MakeDirectory::failed:
        // A read-only file system, no permission, a full disk: said as it
        // is, not as the missing directory it leaves.
        stopRecording("cannot create \"" + directory + "\": " + error);
    }
    // Checked here, before the long soundtrack render, so that a bad directory or file is reported
    // at once.
    if (!probeWritable(firstFileName(), error))
        stopRecording(error);
    // Past a file-size limit a write fails with EFBIG instead of ending the process.
    letWritesFail();
}

bool writeRecordedFrame(int frameNumber, std::string& error)
{
    return writeFrameBitmap(frameFileName(demoSettings.recordDirectory, frameNumber).c_str(), &error) == 1;
}

int runRecording(FrameWriter writeFrame)
{
    std::string error;
    // Without a sample buffer there is nothing to write, and only a note is printed; otherwise
    // totalFrames × 4 bytes of sampleBuffer go to sfx.raw.
    if (recordingWritesSoundtrack() && sampleBuffer) {
        const std::string name = soundtrackFileName(demoSettings.recordDirectory);
        if (!writeWholeFile(name, reinterpret_cast<const uint8_t*>(sampleBuffer), size_t(totalFrames) * 4u, error))
            stopRecording(error);
    } else if (recordingWritesSoundtrack()) {
        printMessage("++++ No sound (--no-sound): no sfx.raw is written.\n");
    }
    // A window closed early gives RecordResult::closed, which still ends with exit code 0.
    if (renderRecordFrames(writeFrame, "Recording", error) == RecordResult::failed)
        stopRecording(error);
    return 0;
}

RecordResult renderRecordFrames(FrameWriter writeFrame, const char* verb, std::string& error)
{
    const int first = recordFrames.first;
    const int last = lastFrameOfRange();
    SceneTally tallies[sceneCount] = {};
    startRecordProgress(last - first + 1, verb);
    // The time is taken from the counter before it is raised, so file N shows time (N - 1) × dt;
    // with first = 1, file 1 shows time 0.
    frameCounter = first - 1;
    int running = 1;
    while (running != 0 && frameCounter < last) {
        const Clock::time_point frameStart = Clock::now();
        currentTime = recordFrameTime(demoSettings.frameRate, frameCounter);
        ++frameCounter;
        if (!renderFrame()) {
            // Stepped back so that the summary counts only frames that were written.
            --frameCounter;
            break;
        }
        // Returns at once with no summary; the failed frame number stays in frameCounter.
        if (!writeFrame(frameCounter, error)) {
            finishRecordProgressLine();
            return RecordResult::failed;
        }
        // A 0 ends the loop after this frame, which is still tallied and reported.
        running = pumpMessages();
        // Tallied by the scene of the frame's show time; the seconds include drawing, writing and
        // handling messages.
        SceneTally& tally = tallies[sceneAt(currentTime)];
        ++tally.frames;
        tally.seconds += std::chrono::duration<double>(Clock::now() - frameStart).count();
        reportRecordProgress(frameCounter - first + 1, currentTime);
    }
    finishRecordProgressLine();
    // Example: if the first frame of a range starting at 5 fails to render, frameCounter is back
    // at 4, written is 0 and no summary line is printed.
    const int written = frameCounter - first + 1;
    if (written > 0)
        printMessage("++++ Recorded frames %d to %d (%d) in %s, %.2f frames/s.\n", first, frameCounter, written,
                     formatDuration(recordSecondsElapsed()).c_str(), written / recordSecondsElapsed());
    printSceneTallies(tallies);
    // complete is also returned when renderFrame stopped the loop while the window was still open.
    return running != 0 ? RecordResult::complete : RecordResult::closed;
}

int recordRangeLast()
{
    return lastFrameOfRange();
}
