#pragma once

#include <cstddef>
#include <string>

// The files the show writes: still frames, the soundtrack, recorded frames,
// the video and the sound beside it. A regular file is written under a
// temporary name in its folder and takes its name only when complete, so a
// write that fails (a full disk, a file-size limit) leaves whatever was
// under the name before; nothing the program did not create is ever
// removed. Anything else under the name (a named pipe, /dev/stdout, a
// device) is written in place. Waiting for a reader, one that has not opened
// a named pipe yet or one that has stopped reading, never holds off Ctrl+C
// and SIGTERM: the program leaves as from any other wait
// (platform/interrupts.h), and a temporary file goes with it.
//
// The functions that can fail return 0 or the errno of the call that failed.

struct OutputFile {
    std::string path;      // where the file goes: a symbolic link to a file is followed
    std::string temporary; // the name it is written under until complete; empty: in place
    int descriptor = -1;
};

// Opens `name` for writing. A named pipe without a reader is waited for,
// with one line on the console saying so. A file that exists but may not be
// written is refused (EACCES), a folder too (EISDIR).
int openOutputFile(const std::string& name, OutputFile& file);

// Writes all of `bytes`.
int writeOutputFile(OutputFile& file, const void* bytes, size_t size);

// Closes the file and gives a temporary file its name. On failure the
// temporary file is removed and what was under the name stays.
int finishOutputFile(OutputFile& file);

// Closes the file and removes a temporary file; what was under the name stays.
void discardOutputFile(OutputFile& file);

// openOutputFile, writeOutputFile and finishOutputFile in one.
int writeWholeOutputFile(const std::string& name, const void* bytes, size_t size);

// 0 when `name` can be written, else the errno that writing it would stop
// with, found without opening it or changing anything under it (a temporary
// file is created in its folder and removed again).
int checkOutputFile(const std::string& name);

// Creates an empty file for writing in the folder of `path`, under a new
// hidden name ".NAME.XXXXXX.part" that fits the file system (NAME shortened
// when it must be), exclusively and never through a symbolic link, with the
// owner and permission bits of the regular file at `path` when there is one.
int createTemporaryFile(const std::string& path, std::string& temporary, int& descriptor);

// One new name for createTemporaryFile, which tries names until one is free:
// `folder` (empty, or ending in a separator) + ".NAME.XXXXXX.part", six
// random letters, NAME shortened (never inside a UTF-8 character) so that
// the file name takes at most 255 bytes, the longest both Linux and Windows
// take.
std::string temporaryFileName(const std::string& folder, const std::string& name);

// `name` with the symbolic links at its end followed: the file they lead to,
// which is replaced while the links stay.
std::string followLinks(const std::string& name);

// Writes all of `bytes` to `descriptor`. Where the write would block (a
// descriptor with O_NONBLOCK: a pipe whose reader is slow or has stopped)
// it waits for room with poll and looks at the interrupt mark in between.
int writeAll(int descriptor, const void* bytes, size_t size);

// True when `name` is where standard output goes (/dev/stdout, a pipe, a
// file or a terminal); the null device does not count.
bool namesStandardOutput(const std::string& name);

// "cannot write \"NAME\": reason".
std::string cannotWriteMessage(const std::string& name, int code);
