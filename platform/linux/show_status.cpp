// The show's status on the desktop: the window and the console say it.

#include "platform/show_status.h"

void reportShowStatus(ShowPhase, double, double, const char*)
{
}

bool recordingPossible()
{
    return true;
}
