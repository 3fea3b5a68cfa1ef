#include "show/settings_dialog.h"

#include "show/frame_pipeline.h"
#include "show/settings_commands.h"
#include "platform/show_status.h"

#include <iterator>
#include <string_view>

SettingsDialog settingsDialog;

namespace {

// One control of the dialog: what it is, its text, its id (0 for the labels,
// which do nothing) and its place in pixels of the window's client area. A
// combo box's height is that of its opened list, as a Win32 dialog sizes it
// (GTK sizes the list by its items); the box itself takes the height of one
// line. The resolution box's list height comes from the mode count.
struct ControlLayout {
    ControlKind kind;
    const char* text;
    int id;
    int x, y, width, height;
};

const ControlLayout controlLayouts[14] = {
    {ControlKind::label, "Resolution: ", 0, 10, 15, 100, 100},
    {ControlKind::comboBox, "", resolutionBox, 100, 10, 175, 0},
    {ControlKind::checkBox, "Mute", muteBox, 10, 40, 100, 20},
    {ControlKind::label, "FSAA: ", 0, 10, 65, 100, 100},
    {ControlKind::comboBox, "", fsaaBox, 100, 60, 175, 280},
    {ControlKind::label, "SFX Buffer: ", 0, 10, 95, 100, 100},
    {ControlKind::comboBox, "", sfxBufferBox, 100, 90, 175, 280},
    {ControlKind::label, "Scene: ", 0, 10, 125, 100, 100},
    {ControlKind::comboBox, "", sceneBox, 100, 120, 175, 680},
    {ControlKind::button, "Offend!", offendButton, 185, 225, 90, 90},
    {ControlKind::checkBox, "Record", recordBox, 10, 150, 89, 20},
    {ControlKind::editBox, "", directoryBox, 100, 150, 175, 25},
    {ControlKind::label, "Frame rate:", 0, 10, 180, 100, 100},
    {ControlKind::comboBox, "", frameRateBox, 100, 180, 175, 680},
};

constexpr int frameRateLabelIndex = 12;
// The Record controls are the table's last: where the show cannot be
// recorded (a browser) the dialog ends before them and says so instead.
constexpr int recordControlsIndex = 10;
const ControlLayout noRecordingNote = {ControlKind::label, "Record: not in a browser (the desktop build records)",
                                       0, 10, 150, 265, 40};
// The resolution box's opened list gives each display mode a line this high.
constexpr int modeItemHeight = 15;

DialogControl& control(int id)
{
    return settingsDialog.window.controls[size_t(controlIndex(id))];
}

void enableRecordControls(bool enabled)
{
    if (!recordingPossible())
        return;
    control(directoryBox).enabled = enabled;
    settingsDialog.window.controls[frameRateLabelIndex].enabled = enabled;
    control(frameRateBox).enabled = enabled;
}

// A combo box's items and the item that shows the setting (-1 when none does).
void fillComboBox(DialogControl& box, const DemoSettings& settings, const std::vector<DisplayMode>& modes)
{
    switch (box.id) {
    case resolutionBox:
        for (const DisplayMode& mode : modes)
            box.items.push_back(modeItemText(mode));
        box.value = modeSelection(settings.mode, modes);
        box.height = modeItemHeight * int(modes.size());
        break;
    case fsaaBox:
        box.items.assign(fsaaItems.begin(), fsaaItems.end());
        box.value = fsaaSelection(settings.fsaa);
        break;
    case sfxBufferBox:
        box.items.assign(sfxBufferItems.begin(), sfxBufferItems.end());
        box.value = sfxBufferSelection(settings.sfxTextureSize);
        break;
    case sceneBox:
        for (const TimelineScene& scene : timeline)
            box.items.push_back(scene.name);
        box.value = settings.startScene >= 0 && settings.startScene < sceneCount ? settings.startScene : -1;
        break;
    case frameRateBox:
        box.items.assign(frameRateItems.begin(), frameRateItems.end());
        box.value = frameRateSelection(settings.frameRate);
        break;
    default:
        break;
    }
}

// A control reports: its command changes the settings, and the controls show
// what it changed.
bool onSettingsControl(DialogWindow& dialog, int index)
{
    DialogControl& reporter = dialog.controls[size_t(index)];
    DemoSettings& settings = settingsDialog.settings;
    const std::string_view text = reporter.id == offendButton && recordingPossible()
                                      ? std::string_view(control(directoryBox).text)
                                      : std::string_view();
    const int value = reporter.kind == ControlKind::button ? 0 : reporter.value;
    SettingsEffect effect = applySettingsCommand(settings, settingsDialog.modes, reporter.id, value, text);
    // The tick shows the setting.
    if (reporter.id == muteBox)
        reporter.value = settings.mute == 1 ? 1 : 0;
    if (reporter.id == recordBox)
        reporter.value = settings.record == 1 ? 1 : 0;
    if (effect == SettingsEffect::recordControlsChanged)
        enableRecordControls(settings.record == 1);
    return effect == SettingsEffect::startShow;
}

} // namespace

int controlIndex(int control)
{
    for (int i = 0; i < int(std::size(controlLayouts)); ++i)
        if (controlLayouts[i].id == control && control != 0)
            return i;
    return -1;
}

void openSettingsDialog(const DemoSettings& settings, const std::vector<DisplayMode>& modes)
{
    settingsDialog = SettingsDialog{};
    settingsDialog.settings = settings;
    settingsDialog.modes = modes;

    DialogWindow& window = settingsDialog.window;
    window.title = "Mirelda";
    window.x = 200;
    window.y = 200;
    window.width = 300;
    window.height = 360;
    std::vector<ControlLayout> layouts(std::begin(controlLayouts), std::end(controlLayouts));
    if (!recordingPossible()) {
        layouts.resize(recordControlsIndex);
        layouts.push_back(noRecordingNote);
    }
    for (const ControlLayout& layout : layouts) {
        DialogControl box;
        box.kind = layout.kind;
        box.text = layout.text;
        box.id = layout.id;
        box.x = layout.x;
        box.y = layout.y;
        box.width = layout.width;
        box.height = layout.height;
        if (layout.kind == ControlKind::comboBox)
            fillComboBox(box, settings, modes);
        if (layout.id == muteBox)
            box.value = settings.mute == 1 ? 1 : 0;
        if (layout.id == recordBox)
            box.value = settings.record == 1 ? 1 : 0;
        if (layout.id == directoryBox)
            box.text = settings.recordDirectory;
        window.controls.push_back(box);
    }
    enableRecordControls(settings.record == 1);
    // Enter presses "Offend!", which has the focus first.
    window.defaultButton = controlIndex(offendButton);
    window.onReport = onSettingsControl;
    openDialogWindow(window);
}

SettingsDialogOutcome runSettingsDialog(DemoSettings& settings, const std::vector<DisplayMode>& modes,
                                        std::string& error)
{
    if (!startDialogToolkit(error))
        return SettingsDialogOutcome::open;
    openSettingsDialog(settings, modes);
    SettingsDialogOutcome outcome = finishDialogWindow();
    if (outcome == SettingsDialogOutcome::started)
        settings = settingsDialog.settings;
    return outcome;
}
