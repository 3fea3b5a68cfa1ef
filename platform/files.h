#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// What the layers above need of the file system beyond std::filesystem and
// stdio. Each backend has its own (platform/linux: POSIX; platform/win32:
// the Win32 file functions, "\" and "/" both separators).

enum class ReadFile { done, notRegular, tooBig, failed };

// Reads the regular file `path` into `text`, at most `limit` bytes. Anything
// else is not opened at all: a FIFO would block until something writes to it
// and a device may never end. `what` tells why not: the kind of file ("a
// directory", "a FIFO", ...), or the system's reason.
ReadFile readRegularFile(const std::filesystem::path& path, size_t limit, std::string& text, std::string& what);

enum class MakeDirectory {
    made,
    exists,      // something is there under the name already
    pathMissing, // a folder on the way does not exist (or is no folder)
    failed,      // anything else: `reason` says what
};

// Creates the folder `path` (not its parents).
MakeDirectory makeDirectory(const std::string& path, std::string& reason);

// True when standard output is a terminal (or a console).
bool standardOutputIsTerminal();

// True when something other than a regular file or a folder is under `name`
// (a named pipe, a device, a socket).
bool isSpecialFile(const std::string& name);
