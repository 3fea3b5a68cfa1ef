#pragma once

#include <string>
#include <string_view>

// The show as one video file with sound, rendered on record mode's fixed
// clock and encoded by the ffmpeg program: raw RGB frames go to its standard
// input through a pipe, the soundtrack (cut to the picture's length) as a WAV
// file next to the output. The container follows the file name: .mp4 and
// .mkv hold H.264 (yuv420p) with AAC, .webm holds VP9 with Opus; lossless
// (.mkv only) holds FFV1 with the exact RGB pixels and 16-bit PCM. ffmpeg
// writes to a temporary file of the program's own in the same folder
// (platform/output_file.h), which becomes the file only when the whole video
// is done; ffmpeg gets every name as "file:NAME", which it cannot take for an
// option or another protocol.

struct VideoSettings {
    std::string file;
    int crf = 18; // x264's and VP9's quality knob: lower is better and bigger
    bool lossless = false;
    bool withSound = true; // false: a picture without a sound track
};
extern VideoSettings videoSettings;

// True when the name ends in a container this writes (.mp4, .mkv, .webm).
bool isVideoFileName(std::string_view name);

// The largest --video-crf for `file`: 51 for H.264, 63 for VP9.
int maximumVideoCrf(std::string_view file);

// Before the show window opens: finds ffmpeg on PATH, makes sure it has the
// encoders the container needs and that the output can be written (its
// folder takes a file, and no folder, pipe or device is under the name), and
// that the picture size suits yuv420p. Ends the process with one line and exit
// code 1 (2 for a size the format cannot take) when something is missing.
void prepareVideo();

// After loading: renders the frames of recordFrames into the video and
// finishes the file, or ends the process with exit code 1 and one line
// naming the cause, leaving nothing under the file's name. Returns the exit
// code.
int runVideo();
