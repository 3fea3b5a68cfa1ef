#pragma once

#include <string>
#include <vector>

struct DisplayMode {
    int width = 0;
    int height = 0;
    int refreshRate = 0;
};

// What the user chose before the show starts (settings dialog or command line).
struct DemoSettings {
    DisplayMode mode{1280, 720, 60};
    int mute = 0;
    int fsaa = 36;
    float sfxTextureSize = 512.0f;
    int samplesPerBlock = 262144;
    int startScene = 0;
    int record = 0;
    std::string recordDirectory = "Mirelda.cap";
    int frameRate = 60;
};

extern DemoSettings demoSettings;

// The distinct display modes of the primary display, in the order the system
// first reports them, and the index of 1280 x 720 at 60 Hz (0 when absent).
extern std::vector<DisplayMode> displayModes;
extern int defaultModeIndex;

// Keeps the first appearance of every (width, height, rate) triple of `reported`.
std::vector<DisplayMode> distinctModes(const std::vector<DisplayMode>& reported);
// Index of 1280 x 720 at 60 Hz in `modes`, or 0.
int preferredModeIndex(const std::vector<DisplayMode>& modes);

// Fills displayModes and defaultModeIndex from the video system (startVideo
// must have run); each backend has its own (platform/demo_window.h).
void enumerateDisplayModes();

// Prints the console summary of the chosen settings. A run without any
// soundtrack (`withoutSound`) says so instead of "playing" or "muted".
void printSettingsSummary(bool withoutSound = false);
