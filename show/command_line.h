#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the command line asks for. The flags preset the same settings that the
// settings dialog offers, plus the ways of running without one.
struct CommandLine {
    bool help = false;
    bool version = false;
    bool windowed = false;
    bool headless = false;
    bool noDialog = false; // start at once with the flags, without the settings dialog
    bool debugView = false; // start with the debug view shown, as after one Enter
    bool resolutionGiven = false;
    int width = 1280;
    int height = 720;
    int startScene = 0;
    int fsaa = 36;
    bool screenshot = false;
    std::string screenshotFile;
    bool timeGiven = false;
    double time = 0.0;
    bool mute = false;
    bool noSound = false; // no soundtrack rendered or played; the show runs on the wall clock
    int sfxBlock = 512; // side S of the soundtrack renderer's square blocks
    bool exportAudio = false;
    std::string exportAudioFile;
    bool record = false; // render offline into recordDirectory
    std::string recordDirectory;
    int frameRate = 60; // frames per second of a recording: 60, 30 or 25
    bool framesGiven = false;
    int firstFrame = 1; // frame numbers of a recording, from 1; lastFrame 0 = to the end
    int lastFrame = 0;
    bool loadingBarStill = false; // --screenshot writes the loading bar instead of a show frame
    float loadingBarProgress = 0.0f;
    std::string shaderDir; // read the rows from here instead of the built-in text; empty: built-in
    bool video = false; // render offline into one video file through ffmpeg
    std::string videoFile;
    bool videoCrfGiven = false;
    int videoCrf = 18;
    bool videoLossless = false;
};

// Parses the arguments after the program name. Returns false with a one-line
// message naming the flag and what it allows in `error`.
bool parseCommandLine(const std::vector<std::string_view>& args, CommandLine& options, std::string& error);

// The text --help prints.
extern const char* const usageText;

// The line --version prints: "mirelda 1.0.0 (git 0123456789ab)\n", the
// revision left out when the program was not built from a checkout.
std::string versionText();
