// The settings dialog in a browser: there is none; the page starts the show
// with its flags (--no-dialog, --headless).

#include "platform/dialog_window.h"

bool startDialogToolkit(std::string& error)
{
    error = "the settings dialog is not in a browser; start the show with --no-dialog";
    return false;
}

void openDialogWindow(DialogWindow&)
{
}

void waitUntilDialogDrawn()
{
}

DialogOutcome finishDialogWindow()
{
    return DialogOutcome::closed;
}

DialogOutcome dialogOutcome()
{
    return DialogOutcome::closed;
}
