#pragma once

#include "platform/demo_settings.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

struct CommandLine;

// Ids of the settings dialog's controls that act on the settings.
enum SettingsControl : int {
    resolutionBox = 5,
    muteBox = 6,
    offendButton = 7,
    fsaaBox = 8,
    sfxBufferBox = 9,
    sceneBox = 10,
    recordBox = 11,
    directoryBox = 12,
    frameRateBox = 13,
};

// What the dialog has to do after a command, besides the settings change.
enum class SettingsEffect {
    none,
    recordControlsChanged, // enable the directory box, "Frame rate:" and its box when record is on
    startShow,             // close the dialog and start the show
};

// The command table: control `control` reports `value` (a combo box's
// selection, -1 for none; a check box's tick, 0 or 1) and `text` (the
// directory box's text, read when "Offend!" is pressed). Only a listed item
// reaches a setting: -1 or a selection past the item list leaves the setting
// as it was, so the mode index never leaves the mode list, the FSAA factor is
// never 0 and the start scene is always a scene.
SettingsEffect applySettingsCommand(DemoSettings& settings, const std::vector<DisplayMode>& modes, int control,
                                    int value, std::string_view text = {});

// The items of the combo boxes, in order.
extern const std::array<const char*, 6> fsaaItems;
extern const std::array<const char*, 4> sfxBufferItems;
extern const std::array<const char*, 3> frameRateItems;
// "%d x %d @ %d Hz" of `mode`.
std::string modeItemText(const DisplayMode& mode);

// The item of each combo box that shows a setting's current value, or -1
// when no item does.
int modeSelection(const DisplayMode& mode, const std::vector<DisplayMode>& modes);
int fsaaSelection(int fsaa);
int sfxBufferSelection(float sfxTextureSize);
int frameRateSelection(int frameRate);

// The longest prefix of `text` of at most `maxBytes` bytes that ends on a
// whole UTF-8 character.
std::string_view cutAtCharacter(std::string_view text, size_t maxBytes);
constexpr size_t recordDirectoryMaxBytes = 1023;

// Presets the settings the flags name, through the same commands as the
// dialog's controls. The display mode is chosen separately, against the
// display's mode list.
void applyCommandLineSettings(const CommandLine& options, DemoSettings& settings);
