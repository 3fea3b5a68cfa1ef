// The console in a browser: standard output and standard error go to the
// page (and the browser's console), where the page reads the program's
// "mirelda: ..." line. No library writes there, so nothing is shielded, and
// none has messages to keep quiet.

#include "platform/console.h"
#include "platform/library_messages.h"

void keepLibrariesOffStandardError()
{
}

void quietLibraryMessages()
{
}
