#pragma once

#include <string>
#include <vector>

// A dialog window made of the system's standard controls at fixed pixel
// positions of its client area: labels ("Static"), combo boxes, check boxes,
// push buttons and one-line edit boxes. The owner describes the controls and
// answers each control's report through a plain function; the window shows
// what the answer changed. Each backend has its own (platform/linux: GTK 3
// with a GtkFixed; platform/win32: the Win32 controls). A signal caught while
// it is shown (platform/interrupts.h) closes it as closing the window does.

enum class ControlKind { label, comboBox, checkBox, button, editBox };

struct DialogControl {
    ControlKind kind = ControlKind::label;
    // A label's, check box's or button's caption; an edit box's text, kept
    // current by the window before every report.
    std::string text;
    int id = 0; // the control's id; 0 for the labels, which report nothing
    // Place and size in pixels of the client area. A combo box's height is
    // that of its opened list; the box itself takes the height of one line.
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::string> items; // a combo box's list, in order
    // A combo box's selected item (-1: none); a check box's tick (1 or 0).
    int value = -1;
    bool enabled = true;
};

enum class DialogOutcome {
    open,    // still shown
    started, // the owner's answer closed it to start (the default button)
    closed,  // the window was closed (or a signal came)
};

struct DialogWindow {
    std::string title;
    int x = 0, y = 0;          // the window's place on the screen
    // Its size: the client area under GTK; the whole window, frame and
    // caption included, on Windows, as the classic Win32 dialog was made.
    int width = 0, height = 0;
    std::vector<DialogControl> controls;
    int defaultButton = -1; // index of the button that Enter presses; it has the focus first
    // Called when control `index` reports: a combo box's selection changed,
    // a check box clicked, a button pressed. Before the call the window has
    // stored the report in the control (a combo box's new `value`, a check
    // box's `value` flipped) and every edit box's text in its `text`; the
    // owner may change any control's `value` and `enabled`, which the window
    // then shows. Returning true closes the dialog with
    // DialogOutcome::started.
    bool (*onReport)(DialogWindow& dialog, int index) = nullptr;
};

// Starts the dialog toolkit on the display. Returns false with a message when
// the display cannot be opened.
bool startDialogToolkit(std::string& error);

// Builds and shows `dialog` (the toolkit must be started). The record must
// stay in place, and is kept current, while the window is shown.
void openDialogWindow(DialogWindow& dialog);

// Handles the window's messages until it has been drawn once.
void waitUntilDialogDrawn();

// Handles the window's messages until the owner's answer starts the show or
// the window is closed (or a signal comes), then destroys the window and
// waits until the display has removed it, so that nothing of the dialog is
// left when the show's window opens.
DialogOutcome finishDialogWindow();

// Where the shown dialog stands now.
DialogOutcome dialogOutcome();
