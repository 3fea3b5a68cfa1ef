// The system libraries' messages on Windows: nothing to quiet. wave-out, the
// multimedia MIDI functions, WGL and the window functions report through
// their results and print nothing on standard error, so there is no handler
// to replace here.

#include "platform/library_messages.h"

void quietLibraryMessages()
{
}
