#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Record mode: the show rendered offline on a fixed-step clock, every frame
// written as "frame%06d.bmp" (numbered from 1) and the soundtrack once as
// "sfx.raw", all into demoSettings.recordDirectory.

// Bytes per row of a 24-bit frame file: three per pixel, padded to a multiple of 4.
int bitmapStride(int width);

// A complete 24-bit BMP file of width x height pixels. `rgbRows` holds the
// picture as glReadPixels delivers it with a pack alignment of 4: bottom row
// first, RGB, each row padded to bitmapStride(width).
std::vector<uint8_t> encodeFrameBitmap(int width, int height, const std::vector<uint8_t>& rgbRows);

// Reads the finished frame from the window's back buffer (framebuffer 0 must
// be bound) and writes it to `fileName` (as writeWholeFile). Returns 1 when
// written, 0 when the file could not be created or fully written; then
// `error` (when given) says why.
int writeFrameBitmap(const char* fileName, std::string* error = nullptr);

// Writes `bytes` to `fileName` as a whole, replacing it only when complete
// (platform/output_file.h: a pipe or a device is written in place). On
// failure returns false with the file and the reason in `error`
// ("cannot write \"FILE\": reason"); what was under the name stays.
bool writeWholeFile(const std::string& fileName, const uint8_t* bytes, size_t size, std::string& error);

// --- The fixed-step clock. Frame k (k = 0, 1, 2, ...) shows time dt x k with
// dt = 1 / frame rate, however long it takes to draw, and goes to the file
// numbered k + 1. The show ends at the first frame past endTime.

extern int frameCounter; // frames drawn so far in record mode

// Show time of the frame drawn when `counter` frames have been drawn before it.
double recordFrameTime(int frameRate, int counter);

// Frames of a whole recording: 6061 at 60 frames/s, 3031 at 30, 2526 at 25.
int recordFrameCount(int frameRate);

// The frame numbers a recording writes: `first` to `last`, both counted from
// 1; last = 0 means to the end of the show.
struct FrameRange {
    int first = 1;
    int last = 0;
};
extern FrameRange recordFrames;

// "DIR/frame%06d.bmp" and "DIR/sfx.raw".
std::string frameFileName(const std::string& directory, int number);
std::string soundtrackFileName(const std::string& directory);

// True when the recording of demoSettings writes "sfx.raw" (its frame range
// starts at frame 1), and so needs the soundtrack rendered.
bool recordingWritesSoundtrack();

// Ends the process with exit code 2 and one line when recordFrames lies
// beyond the show at demoSettings.frameRate (the rate may come from a dialog).
void checkRecordFrameRange();

// Before the show window opens: checks the frame range against the frame
// rate (exit 2), prints "recording demo to %s.\n", creates the directory
// (reporting an existing one and a missing parent; any other reason it
// cannot be made ends the process with exit code 1 and that reason) and
// makes sure that the first file of the recording can be written there, so
// that a mistake shows before the long soundtrack render (exit 1 with the
// file and the reason).
void prepareRecording();

// After loading: writes "sfx.raw" when the range starts at frame 1 and the
// soundtrack was rendered, then draws and writes every frame of the range
// through `writeFrame` (called after the final pass with framebuffer 0
// bound; returns false with a message to stop). Prints progress at most once
// a second and a summary at the end. A file that cannot be written ends the
// process with exit code 1 and one line naming it; closing the window ends
// it early with 0. Returns the exit code.
using FrameWriter = bool (*)(int frameNumber, std::string& error);
int runRecording(FrameWriter writeFrame);

// The drawing loop of runRecording without the soundtrack file: frames
// first to last of recordFrames through `writeFrame`, with the progress lines
// (each starting with `verb`), a summary line and the time per scene. Stops
// at the first frame `writeFrame` fails (`error` says why) or when the
// window is closed.
enum class RecordResult { complete, closed, failed };
RecordResult renderRecordFrames(FrameWriter writeFrame, const char* verb, std::string& error);

// The last frame number of recordFrames (the end of the show for "FIRST-").
int recordRangeLast();

// The writer of record mode: the frame as "frame%06d.bmp".
bool writeRecordedFrame(int frameNumber, std::string& error);
