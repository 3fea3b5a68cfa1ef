#pragma once

// The signals that end a program unless it catches them, and that a user,
// a terminal or a scheduler sends to stop one: Ctrl+C (SIGINT), SIGTERM, a
// closed terminal (SIGHUP), Ctrl+\ (SIGQUIT), SIGUSR1, SIGUSR2, SIGALRM and
// a CPU-time limit reached (SIGXCPU). Each ends the program through its
// normal way out (leaveDemo: the functions given to atLeaveDemo, which stop
// ffmpeg and remove unfinished files, then SDL's shutdown, which puts the
// previous display mode back), never in the middle of a write. The signal
// only marks itself; the settings dialog, the loading phase, the frame loops
// and the long waits look at the mark between two pieces of work.
//
// SIGQUIT is caught like the others although its default is a core dump:
// what a user wants from Ctrl+\ on a show is that it stops, without the
// unfinished files it would leave. SIGVTALRM and SIGPROF stay as they are:
// profilers keep their clocks with them. A SIGHUP ignored from the start
// (nohup) stays ignored.

// Each backend has its own (platform/linux: POSIX signals; platform/win32:
// the C runtime's SIGINT and SIGTERM and the console's Ctrl+C, Ctrl+Break
// and close events).

// Installs the handlers (startVideo keeps SDL from installing its own).
// Calling it again changes nothing.
void catchInterrupts();

// The signal caught so far, 0 when none.
int interruptSignal();

// A descriptor that becomes readable once a signal has been caught (and
// stays so), for a loop that waits on descriptors, such as GTK's: -1 before
// catchInterrupts. Never read from it.
int interruptDescriptor();

// The line a signal ends the program with: "mirelda: stopped by SIGINT
// (Ctrl+C)", "mirelda: stopped by SIGHUP (the terminal went away)", ...
const char* interruptLine(int signal);

// When a signal has been caught: ends the process through leaveDemo with
// its line on stderr (interruptLine) and the exit code 128 + the signal's
// number (129 for SIGHUP, 130 for SIGINT, 143 for SIGTERM), as a shell
// reports a program that the signal ended. Returns otherwise.
void leaveIfInterrupted();

// From here on a write past a file-size limit (SIGXFSZ) or into a pipe whose
// reader has gone (SIGPIPE) fails with an error (EFBIG, EPIPE), which is
// reported like any failed write, instead of ending the process.
void letWritesFail();
