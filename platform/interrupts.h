#pragma once

// Ctrl+C (SIGINT) and SIGTERM end the program through its normal way out
// (leaveDemo: the functions given to atLeaveDemo, then SDL's shutdown, which
// puts the previous display mode back), never in the middle of a write. The
// signal only marks itself; the loading phase, the frame loops and the long
// waits look at the mark between two pieces of work.

// Installs the handlers (startVideo keeps SDL from installing its own).
void catchInterrupts();

// The signal caught so far, 0 when none.
int interruptSignal();

// When a signal has been caught: ends the process through leaveDemo with one
// line on stderr ("mirelda: stopped by SIGINT (Ctrl+C)") and the exit code
// 128 + the signal's number (130 for SIGINT, 143 for SIGTERM), as a shell
// reports a program that the signal ended. Returns otherwise.
void leaveIfInterrupted();
