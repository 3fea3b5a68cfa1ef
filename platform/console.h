#pragma once

#include <cstddef>
#include <cstdio>

// The printf-style checks of the compiler: MinGW's C++ runtime prints
// through its own C99 printf, whose rules are GNU's, not Microsoft's.
#ifdef __MINGW32__
#define MIRELDA_PRINTF(formatIndex, firstArgument) __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#else
#define MIRELDA_PRINTF(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#endif

// All diagnostics of the show go to standard output through these two.
void printMessage(const char* format, ...) MIRELDA_PRINTF(1, 2);
void formatString(char* buffer, size_t size, const char* format, ...) MIRELDA_PRINTF(3, 4);

// From here on printMessage writes to the stream of printError instead: for
// a run whose output file is standard output (--export-audio /dev/stdout),
// which must hold nothing but that file.
void moveMessagesToStandardError();

// The program's own error lines ("mirelda: ..."), on the standard error the
// process was started with, also after keepLibrariesOffStandardError.
void printError(const char* format, ...) MIRELDA_PRINTF(1, 2);

// From here on printError writes to `stream` (the backend's copy of the
// standard error the process was started with).
void useErrorStream(std::FILE* stream);

// Points the process's standard error (descriptor 2) at /dev/null, keeping a
// copy of the old one for printError (and for the sanitizers' reports, in a
// sanitized build). The audio, MIDI and GL libraries the show loads write
// their own chatter there from any thread (PulseAudio's client library
// among them, which no call turns off), so only the program's own lines
// reach the user. MIRELDA_LIBRARY_MESSAGES=1 in the environment leaves
// standard error as it is, for looking into a library's trouble. Where the
// libraries keep quiet (Windows) it changes nothing.
void keepLibrariesOffStandardError();
