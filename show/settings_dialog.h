#pragma once

#include "platform/demo_settings.h"

#include <array>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

enum class SettingsDialogOutcome {
    open,    // still shown
    started, // "Offend!" was pressed: start the show with the dialog's settings
    closed,  // the window was closed: end the program
};

// The settings dialog while it is shown: its widgets and the settings its
// controls have made so far.
struct SettingsDialog {
    GtkWidget* window = nullptr;
    GtkWidget* layout = nullptr; // the GtkFixed that holds the controls at pixel positions
    // The fourteen controls in the order they are created: "Resolution: ",
    // its box, "Mute", "FSAA: ", its box, "SFX Buffer: ", its box, "Scene: ",
    // its box, "Offend!", "Record", the directory box, "Frame rate:", its box.
    std::array<GtkWidget*, 14> controls{};
    DemoSettings settings;
    std::vector<DisplayMode> modes;
    SettingsDialogOutcome outcome = SettingsDialogOutcome::open;
    bool drawn = false; // the window has been drawn once
};

extern SettingsDialog settingsDialog;

// Index into SettingsDialog::controls of the control with id `control`.
int controlIndex(int control);
GtkWidget* dialogControl(int control);

// Initialises GTK on the display SDL also uses. Returns false with a message
// when the display cannot be opened.
bool startDialogToolkit(std::string& error);

// Builds and shows the dialog (GTK must be started), its controls preset
// from `settings` and its mode list from `modes`.
void openSettingsDialog(const DemoSettings& settings, const std::vector<DisplayMode>& modes);

// Runs GTK's loop until the dialog has been drawn once.
void waitUntilSettingsDialogDrawn();

// Runs GTK's loop until "Offend!" is pressed or the window is closed, then
// destroys the window and waits until the X server has removed it, so that
// nothing of the dialog is left when the show's window opens.
SettingsDialogOutcome finishSettingsDialog();

// The whole dialog: starts GTK, shows the dialog preset from `settings` and
// waits for the user. When "Offend!" is pressed the dialog's choices are
// written to `settings`. A signal caught meanwhile (platform/interrupts.h,
// once catchInterrupts has run) closes the dialog as closing its window
// does; interruptSignal() then tells which. Returns
// SettingsDialogOutcome::open with a message in `error` when GTK cannot start.
SettingsDialogOutcome runSettingsDialog(DemoSettings& settings, const std::vector<DisplayMode>& modes,
                                        std::string& error);
