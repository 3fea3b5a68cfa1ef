/*
 * Turns the settings dialog's control commands into DemoSettings changes and back.
 * applySettingsCommand maps a control id and its selection to a setting. The selection functions
 * find the combo-box item that shows a current value. applyCommandLineSettings sends command-line
 * options through the same commands, so flags and dialog share one set of range checks. The item
 * arrays, frameRates and the computed values (FSAA factor, buffer size) all follow the same index
 * order.
 */
#include "show/settings_commands.h"

#include "show/command_line.h"
#include "show/frame_pipeline.h"

#include <cstdio>

// Item i stands for a factor of (i + 1)²; for example, "9x" is item 2.
const std::array<const char*, 6> fsaaItems = {"1x (None)", "4x", "9x", "16x", "25x", "36x"};
// Item i stands for 128 × 2^i pixels on a side.
const std::array<const char*, 4> sfxBufferItems = {"128x128 px", "256x256 px", "512x512 px", "1024x1024 px"};
const std::array<const char*, 3> frameRateItems = {"60 FPS", "30 FPS", "25 FPS"};

namespace {

// In the same order as frameRateItems, so one selection index serves both.
constexpr int frameRates[] = {60, 30, 25};

bool listed(int selection, size_t itemCount)
{
    // Rejects -1 and anything past the list; the cast to size_t only happens once the value is
    // known not to be negative.
    return selection >= 0 && size_t(selection) < itemCount;
}

} // namespace

SettingsEffect applySettingsCommand(DemoSettings& settings, const std::vector<DisplayMode>& modes, int control,
                                    int value, std::string_view text)
{
    switch (control) {
    case resolutionBox:
        if (listed(value, modes.size()))
            settings.mode = modes[size_t(value)];
        return SettingsEffect::none;
    case muteBox:
        // Any nonzero tick counts as on.
        settings.mute = value != 0 ? 1 : 0;
        return SettingsEffect::none;
    case offendButton:
        // The directory is cut to at most recordDirectoryMaxBytes bytes without splitting a UTF-8
        // character.
        settings.recordDirectory = std::string(cutAtCharacter(text, recordDirectoryMaxBytes));
        return SettingsEffect::startShow;
    case fsaaBox:
        if (listed(value, fsaaItems.size()))
            settings.fsaa = (value + 1) * (value + 1);
        return SettingsEffect::none;
    case sfxBufferBox:
        if (listed(value, sfxBufferItems.size())) {
            // Doubled once per step: selection 2 gives 512, and so 262144 samples per block.
            float size = 128.0f;
            for (int i = 0; i < value; ++i)
                size *= 2.0f;
            settings.sfxTextureSize = size;
            settings.samplesPerBlock = int(size * size);
        }
        return SettingsEffect::none;
    case sceneBox:
        if (listed(value, sceneCount))
            settings.startScene = value;
        return SettingsEffect::none;
    case recordBox:
        settings.record = value != 0 ? 1 : 0;
        // Reported so the dialog can enable or disable the directory and frame-rate controls.
        return SettingsEffect::recordControlsChanged;
    case frameRateBox:
        if (listed(value, frameRateItems.size()))
            settings.frameRate = frameRates[value];
        return SettingsEffect::none;
    default: // the directory box and anything unknown
        return SettingsEffect::none;
    }
}

std::string modeItemText(const DisplayMode& mode)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d x %d @ %d Hz", mode.width, mode.height, mode.refreshRate);
    return text;
}

int modeSelection(const DisplayMode& mode, const std::vector<DisplayMode>& modes)
{
    // All three fields must match; with duplicates, the first one wins.
    for (size_t i = 0; i < modes.size(); ++i)
        if (modes[i].width == mode.width && modes[i].height == mode.height &&
            modes[i].refreshRate == mode.refreshRate)
            return int(i);
    return -1;
}

int fsaaSelection(int fsaa)
{
    for (int i = 0; i < int(fsaaItems.size()); ++i)
        if ((i + 1) * (i + 1) == fsaa)
            return i;
    return -1;
}

int sfxBufferSelection(float sfxTextureSize)
{
    float size = 128.0f;
    // Powers of two are exact in a float, so == is reliable here; any value outside 128 to 1024 in
    // doubling steps, such as 300, gives -1.
    for (int i = 0; i < int(sfxBufferItems.size()); ++i, size *= 2.0f)
        if (size == sfxTextureSize)
            return i;
    return -1;
}

int frameRateSelection(int frameRate)
{
    for (int i = 0; i < int(frameRateItems.size()); ++i)
        if (frameRates[i] == frameRate)
            return i;
    return -1;
}

std::string_view cutAtCharacter(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the
    // character that does not fit whole; a character has at most three.
    auto continues = [&](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    // Example: with maxBytes 4 and a three-byte character in bytes 3–5, byte 4 is a continuation,
    // so end becomes 3 and the result is the first three bytes.
    for (int step = 0; step < 3 && end > 0 && continues(end); ++step)
        --end;
    // If end still sits on a continuation byte after three steps, the text is not valid UTF-8
    // there, and it is cut at maxBytes.
    return text.substr(0, continues(end) ? maxBytes : end);
}

void applyCommandLineSettings(const CommandLine& options, DemoSettings& settings)
{
    // With an empty mode list, the resolution is left alone here.
    const std::vector<DisplayMode> noModes;
    applySettingsCommand(settings, noModes, muteBox, options.mute ? 1 : 0);
    // An option value with no matching item gives -1, which leaves the setting as it was.
    applySettingsCommand(settings, noModes, fsaaBox, fsaaSelection(options.fsaa));
    applySettingsCommand(settings, noModes, sfxBufferBox, sfxBufferSelection(float(options.sfxBlock)));
    applySettingsCommand(settings, noModes, sceneBox, options.startScene);
    // Options can only turn record on; without the flag the setting stays as it is.
    if (options.record) {
        applySettingsCommand(settings, noModes, recordBox, 1);
        // Taken whole, without the cutAtCharacter limit that the dialog path applies.
        settings.recordDirectory = options.recordDirectory;
    }
    applySettingsCommand(settings, noModes, frameRateBox, frameRateSelection(options.frameRate));
}
