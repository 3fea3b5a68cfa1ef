#pragma once

// The GTK 3 widgets of the dialog window (platform/dialog_window.h) while it
// is shown, for the tests that drive it through GTK's own calls. Nothing
// above the platform layer includes this.

#include <vector>

typedef struct _GtkWidget GtkWidget;

struct GtkDialogWidgets {
    GtkWidget* window = nullptr;
    GtkWidget* layout = nullptr; // the GtkFixed that holds the controls at pixel positions
    // One widget per control, in the order of DialogWindow::controls; all
    // nullptr once the window is destroyed.
    std::vector<GtkWidget*> controls;
};

extern GtkDialogWidgets gtkDialog;

// The widget of the shown dialog's control with id `id`; nullptr for 0 (the
// labels) and for an id no control has.
GtkWidget* gtkDialogControl(int id);
