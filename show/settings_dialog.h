#pragma once

#include "platform/demo_settings.h"
#include "platform/dialog_window.h"

#include <string>
#include <vector>

// How the settings dialog ended: DialogOutcome::started when "Offend!" was
// pressed (start the show with the dialog's settings), DialogOutcome::closed
// when the window was closed (end the program); DialogOutcome::open while it
// is shown.
using SettingsDialogOutcome = DialogOutcome;

// The settings dialog while it is shown: the settings its controls have made
// so far, the display modes its resolution box lists, and its window.
struct SettingsDialog {
    DemoSettings settings;
    std::vector<DisplayMode> modes;
    // The fourteen controls in the order they are created: "Resolution: ",
    // its box, "Mute", "FSAA: ", its box, "SFX Buffer: ", its box, "Scene: ",
    // its box, "Offend!", "Record", the directory box, "Frame rate:", its box.
    DialogWindow window;
};

extern SettingsDialog settingsDialog;

// Index into settingsDialog.window.controls of the control with id
// `control`; -1 for 0 (the labels) and for an unknown id.
int controlIndex(int control);

// Sets settingsDialog up from `settings` and `modes` (the window record:
// title, place, size, the controls preset from the settings, "Offend!" as
// the default button) and shows it; the dialog toolkit must be started.
void openSettingsDialog(const DemoSettings& settings, const std::vector<DisplayMode>& modes);

// The whole dialog: starts the dialog toolkit, shows the dialog preset from
// `settings` and waits for the user. When "Offend!" is pressed the dialog's
// choices are written to `settings`. A signal caught meanwhile
// (platform/interrupts.h, once catchInterrupts has run) closes the dialog as
// closing its window does; interruptSignal() then tells which. Returns
// SettingsDialogOutcome::open with a message in `error` when the toolkit
// cannot start.
SettingsDialogOutcome runSettingsDialog(DemoSettings& settings, const std::vector<DisplayMode>& modes,
                                        std::string& error);
