#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Other programs the show starts (ffmpeg for videos): found on PATH, started
// without a shell with a pipe to their standard input. Each backend has its
// own (platform/linux: fork and exec; platform/win32: CreateProcess with the
// arguments quoted for Windows).

struct ChildProcess {
    intptr_t id = 0; // the process (an id or a handle); 0 when none runs
    // Our end of the pipe to its standard input, for writeAll
    // (platform/output_file.h), which never blocks on it: a child that stops
    // reading holds the program only until Ctrl+C or SIGTERM.
    int input = -1;
};

// How a child ended.
struct ChildExit {
    int code = 0;            // its exit code (127: it could not be started)
    std::string killedBy;    // when a signal ended it: the signal's name ("Killed", "Terminated")
};

// The full name of `program` (on Windows with ".exe" added) in the first
// folder of PATH that has it as an executable file; empty when none does.
std::string findProgram(std::string_view program);

// Runs `program` with `args` (standard input and error on the null device)
// and returns what it prints on standard output.
std::string outputOfProgram(const std::string& program, const std::vector<std::string>& args);

// A new empty file, read and written, for a child's standard error: removed
// when closed, and by the system when the program ends however it ends.
// Null when none can be made.
std::FILE* openChildLog();

// Starts `program` with `args`: its standard input from a new pipe, standard
// output to the null device, standard error to `errorLog`; nothing else of
// ours open in it; a process group of its own, so that Ctrl+C on the
// terminal reaches the show only; and, where the system can, it ends with
// the show however the show ends. Returns 0 or the errno of what failed.
int startChildProcess(const std::string& program, const std::vector<std::string>& args, std::FILE* errorLog,
                      ChildProcess& child);

// Closes our end of the child's standard input (it then sees the end).
void closeChildInput(ChildProcess& child);

// True, with how it ended, once the child has ended; never waits. The child
// is gone afterwards (child.id is 0).
bool childEnded(ChildProcess& child, ChildExit& exit);

// Asks the child to stop (SIGTERM; on Windows it is terminated) or, with
// `kill`, kills it and waits until it is gone.
void stopChildProcess(ChildProcess& child, bool kill);
