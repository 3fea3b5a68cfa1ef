#pragma once

// The Windows side of platform/interrupts.h, for the other parts of the
// Windows backend: an event (a HANDLE, kept as void* so that this header
// needs no <windows.h>) that becomes signalled once Ctrl+C, Ctrl+Break, the
// console being closed or SIGTERM has been caught, and stays so. A message
// loop waits on it with MsgWaitForMultipleObjects. Null before
// catchInterrupts.
void* interruptEvent();

// Puts the display mode that was there before the show switched it back,
// from any thread (the console's close event runs on a thread of its own,
// and the system ends the process soon after it). Does nothing when no mode
// was switched.
void restoreDisplayMode();
