/*
 * Holds the chosen settings and the display-mode list, plus helpers to tidy that list and pick its
 * default entry. It also prints the console summary of the settings.
 */
#include "platform/demo_settings.h"

#include "platform/console.h"

DemoSettings demoSettings;
std::vector<DisplayMode> displayModes;
int defaultModeIndex = 0;

// Quadratic in the number of modes. Each mode is kept only if no earlier kept mode has the same
// width, height and rate, so the first appearance fixes the order.
std::vector<DisplayMode> distinctModes(const std::vector<DisplayMode>& reported)
{
    std::vector<DisplayMode> modes;
    for (const DisplayMode& mode : reported) {
        bool known = false;
        for (const DisplayMode& listed : modes)
            known = known || (listed.width == mode.width && listed.height == mode.height &&
                              listed.refreshRate == mode.refreshRate);
        if (!known)
            modes.push_back(mode);
    }
    return modes;
}

// For example, modes {1920x1080@60, 1280x720@50, 1280x720@60} give 2; a list without 1280x720@60
// gives 0, also when empty.
int preferredModeIndex(const std::vector<DisplayMode>& modes)
{
    for (size_t i = 0; i < modes.size(); ++i)
        if (modes[i].width == 1280 && modes[i].height == 720 && modes[i].refreshRate == 60)
            return static_cast<int>(i);
    return 0;
}

void printSettingsSummary(bool withoutSound)
{
    printMessage("Rendering Demo with:\nSound ");
    // --no-sound takes precedence; otherwise only mute == 1 counts as muted.
    printMessage(withoutSound ? "off (--no-sound)" : demoSettings.mute == 1 ? "muted" : "playing");
    printMessage("\nResolution: %d * %d\n", demoSettings.mode.width, demoSettings.mode.height);
    printMessage("FSAA: %d*\n", demoSettings.fsaa);
}
