// The show's status on the desktop (Linux and Windows): the window and the
// console say it. The browser's is platform/web/show_status.cpp.

#include "platform/show_status.h"

void reportShowStatus(ShowPhase, double, double, const char*)
{
}

bool recordingPossible()
{
    return true;
}
