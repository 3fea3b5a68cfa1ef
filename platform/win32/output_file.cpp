// Output files on Windows: Win32 handles behind C runtime descriptors, names
// in the ANSI code page, "\" and "/" both separators. A file is created
// exclusively under a temporary name in its folder and moved over its name
// with MoveFileEx once complete; the hidden, system and not-indexed marks of
// the file it replaces go over to it, but Windows gives it the folder's
// access rights (copying the old file's would need ADVAPI32). There are no
// symbolic links to follow and no signals a write could raise: failures
// come back as errno values (platform/win32/system_errors.h). Devices (NUL,
// CON), names under "\\.\" such as named pipes, and the program's own
// streams (/dev/stdout, /dev/stderr) are written in place; a write into a
// pipe runs on a thread of its own, so that a reader that takes nothing
// holds the program only until Ctrl+C. Needs KERNEL32 and the C runtime.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include "platform/output_file.h"

#include "platform/console.h"
#include "platform/demo_window.h"
#include "platform/files.h" // before <windows.h>, whose function ReadFile hides its type ReadFile
#include "platform/interrupts.h"

#include <windows.h>

#include "platform/win32/interrupt_event.h"
#include "platform/win32/system_errors.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>

namespace {

// The temporary file being written and its descriptor, removed when the
// program leaves before it is complete. Closed first: an open file keeps
// its name until then.
std::string unfinishedTemporary;
int unfinishedDescriptor = -1;

void removeUnfinishedTemporary()
{
    if (unfinishedDescriptor >= 0)
        _close(unfinishedDescriptor);
    unfinishedDescriptor = -1;
    if (!unfinishedTemporary.empty())
        DeleteFileA(unfinishedTemporary.c_str());
    unfinishedTemporary.clear();
}

void forgetUnfinishedTemporary()
{
    unfinishedTemporary.clear();
    unfinishedDescriptor = -1;
}

bool equalsIgnoringCase(const std::string& text, const char* other)
{
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, text.c_str(), int(text.size()), other, -1) ==
           CSTR_EQUAL;
}

// The names of the program's own streams, which Windows does not have as files.
struct StandardStream {
    const char* name;
    int descriptor;
};

const StandardStream standardStreams[] = {{"/dev/stdout", 1}, {"/dev/stderr", 2}};

// The descriptor of the stream `name` stands for, -1 when it names none.
int standardStreamOf(const std::string& name)
{
    for (const StandardStream& stream : standardStreams)
        if (name == stream.name)
            return stream.descriptor;
    return -1;
}

// How `name` is written: 0 with `inPlace` telling whether it is written
// where it is (a device, a pipe, one of the program's own streams), or the
// errno that stops it.
int targetOf(const std::string& name, bool& inPlace)
{
    inPlace = standardStreamOf(name) >= 0 || isSpecialFile(name);
    if (inPlace)
        return 0;
    const DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Nothing there yet: the new file's folder answers when it is made.
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : errnoOf(error);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return EISDIR;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return EACCES;
    return 0;
}

// A C runtime descriptor for `handle`, which it then owns; -1 with the
// handle closed when the runtime has no room for another.
int descriptorOf(HANDLE handle)
{
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
    if (descriptor < 0)
        CloseHandle(handle);
    return descriptor;
}

// Opens `name` where it is. Nothing of it is ever removed. A named pipe
// whose every instance is busy is waited for, looking at the interrupt mark
// in between.
int openInPlace(const std::string& name, int& descriptor)
{
    const int stream = standardStreamOf(name);
    if (stream >= 0) {
        descriptor = _dup(stream);
        if (descriptor < 0)
            return errno;
        _setmode(descriptor, _O_BINARY);
        return 0;
    }
    bool waitSaid = false;
    HANDLE handle = INVALID_HANDLE_VALUE;
    while ((handle = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_PIPE_BUSY)
            return errnoOf(error);
        if (!waitSaid) {
            printMessage("++++ \"%s\" is a named pipe: waiting for a reader.\n", name.c_str());
            waitSaid = true;
        }
        leaveIfInterrupted();
        WaitNamedPipeA(name.c_str(), 50);
    }
    descriptor = descriptorOf(handle);
    return descriptor < 0 ? EMFILE : 0;
}

// One piece of a write into a pipe, done on a thread of its own.
struct PipeWrite {
    HANDLE handle;
    const char* bytes;
    DWORD size;
    DWORD written;
    DWORD error;
};

DWORD WINAPI runPipeWrite(void* data)
{
    PipeWrite& write = *static_cast<PipeWrite*>(data);
    write.error = WriteFile(write.handle, write.bytes, write.size, &write.written, nullptr) ? 0 : GetLastError();
    return 0;
}

// Writes into a pipe: a write waits until the reader has taken all but what
// the pipe holds, and no call can give it up. So the thread that writes is
// another one, and this one waits for it or for a signal (Ctrl+C), which
// ends the program through leaveIfInterrupted; the writing thread ends with
// the process. Returns 0 or the Windows error.
DWORD writeToPipe(HANDLE handle, const char* bytes, DWORD size, DWORD& written)
{
    PipeWrite write{handle, bytes, size, 0, 0};
    const HANDLE thread =
        CreateThread(nullptr, 64 * 1024, runPipeWrite, &write, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) {
        runPipeWrite(&write);
    } else {
        const HANDLE interrupt = static_cast<HANDLE>(interruptEvent());
        const HANDLE events[] = {thread, interrupt};
        if (interrupt && WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0)
            leaveIfInterrupted();
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    written = write.written;
    return write.error;
}

} // namespace

bool namesStandardOutput(const std::string& name)
{
    const intptr_t out = _get_osfhandle(1);
    if (out == -1)
        return false;
    const HANDLE handle = reinterpret_cast<HANDLE>(out);
    DWORD mode = 0;
    const bool console = GetConsoleMode(handle, &mode) != 0;
    if (name == "/dev/stdout")
        // The null device does not count.
        return console || GetFileType(handle) != FILE_TYPE_CHAR;
    return console && (equalsIgnoringCase(name, "CON") || equalsIgnoringCase(name, "CONOUT$"));
}

std::string followLinks(const std::string& name)
{
    return name;
}

int createTemporaryFile(const std::string& path, std::string& temporary, int& descriptor)
{
    // The folder ends at the last separator, or after the drive of "C:NAME".
    const size_t separator = path.find_last_of("/\\");
    const size_t cut = separator != std::string::npos ? separator + 1 : path.size() >= 2 && path[1] == ':' ? 2 : 0;
    const std::string folder = path.substr(0, cut);
    const std::string name = path.substr(cut);
    const DWORD replaced = GetFileAttributesA(path.c_str());
    const DWORD kept = replaced == INVALID_FILE_ATTRIBUTES || (replaced & FILE_ATTRIBUTE_DIRECTORY)
                           ? 0
                           : replaced & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
        temporary = temporaryFileName(folder, name);
        // CREATE_NEW: a new file of our own, never one that is there already.
        const HANDLE handle = CreateFileA(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | kept, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            descriptor = descriptorOf(handle);
            if (descriptor >= 0)
                return 0;
            DeleteFileA(temporary.c_str());
            temporary.clear();
            return EMFILE;
        }
        error = GetLastError();
    }
    temporary.clear();
    return errnoOf(error);
}

int checkOutputFile(const std::string& name)
{
    bool inPlace = false;
    if (const int code = targetOf(name, inPlace))
        return code;
    if (inPlace)
        return 0;
    std::string temporary;
    int descriptor = -1;
    if (const int code = createTemporaryFile(name, temporary, descriptor))
        return code;
    _close(descriptor);
    DeleteFileA(temporary.c_str());
    return 0;
}

int openOutputFile(const std::string& name, OutputFile& file)
{
    file = OutputFile{};
    bool inPlace = false;
    if (const int code = targetOf(name, inPlace))
        return code;
    file.path = name;
    if (inPlace)
        return openInPlace(name, file.descriptor);
    atLeaveDemo(removeUnfinishedTemporary);
    const int code = createTemporaryFile(file.path, file.temporary, file.descriptor);
    unfinishedTemporary = file.temporary;
    unfinishedDescriptor = file.descriptor;
    return code;
}

int finishOutputFile(OutputFile& file)
{
    int code = 0;
    if (file.descriptor >= 0 && _close(file.descriptor) != 0)
        code = errno;
    file.descriptor = -1;
    if (!file.temporary.empty()) {
        if (code == 0 && !MoveFileExA(file.temporary.c_str(), file.path.c_str(),
                                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            code = errnoOf(GetLastError());
        if (code != 0)
            DeleteFileA(file.temporary.c_str());
        file.temporary.clear();
        forgetUnfinishedTemporary();
    }
    return code;
}

void discardOutputFile(OutputFile& file)
{
    if (file.descriptor >= 0)
        _close(file.descriptor);
    file.descriptor = -1;
    if (!file.temporary.empty())
        DeleteFileA(file.temporary.c_str());
    file.temporary.clear();
    forgetUnfinishedTemporary();
}

int writeAll(int descriptor, const void* bytes, size_t size)
{
    const intptr_t osHandle = _get_osfhandle(descriptor);
    if (osHandle == -1)
        return EBADF;
    const HANDLE handle = reinterpret_cast<HANDLE>(osHandle);
    const bool pipe = GetFileType(handle) == FILE_TYPE_PIPE;
    // Straight to the handle: always binary, whatever mode the runtime
    // keeps for the descriptor.
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const DWORD piece = DWORD(std::min<size_t>(size, size_t(1) << 30));
        DWORD written = 0;
        DWORD error = 0;
        if (pipe)
            error = writeToPipe(handle, at, piece, written);
        else if (!WriteFile(handle, at, piece, &written, nullptr))
            error = GetLastError();
        if (error != 0)
            return errnoOf(error);
        if (written == 0)
            return EIO;
        at += written;
        size -= written;
    }
    return 0;
}
