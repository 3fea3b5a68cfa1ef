// Standard error on Windows: nothing to shield, since the libraries the show
// uses here (wave-out, multimedia MIDI, WGL, the window functions) print
// nothing on it; printError writes to the process's own standard error.
//
// The console: mirelda.exe is a console program, so Windows gives it one
// (the terminal's, or a new window when started from Explorer), and its
// standard streams are used as they are, redirected or not. Only a process
// started without any standard output (detached from every console) opens a
// console of its own for its lines, as the show always did on Windows.
// Needs KERNEL32 and the C runtime only.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/console.h"

#include <cstdio>

namespace {

bool hasHandle(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

} // namespace

void keepLibrariesOffStandardError()
{
    if (hasHandle(STD_OUTPUT_HANDLE) || GetConsoleWindow() != nullptr)
        return;
    // Only the streams that led nowhere move to the new console; AllocConsole
    // gives every handle a console one, so look before.
    const bool input = hasHandle(STD_INPUT_HANDLE);
    const bool error = hasHandle(STD_ERROR_HANDLE);
    if (!AllocConsole())
        return;
    if (!input)
        std::freopen("CONIN$", "r", stdin);
    std::freopen("CONOUT$", "w", stdout);
    if (!error)
        std::freopen("CONOUT$", "w", stderr);
}
