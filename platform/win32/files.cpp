// Files on Windows: the Win32 file functions, "\" and "/" both separators,
// names in the ANSI code page as the C runtime takes them (std::filesystem
// paths in UTF-16). Windows has no FIFOs or sockets in its folders: the
// special files are the devices (NUL, CON, COM1, ...) and the names under
// "\\.\" (named pipes among them), all known by their name alone, so that
// none is ever opened to find out. The reasons given are the system's own
// words (FormatMessage). Needs KERNEL32 and the C runtime only; the
// build-time tools link this file alone.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include "platform/files.h"

// Win32's function ReadFile hides the interface's type of the same name once
// <windows.h> is in.
using ReadResult = ReadFile;

#include <windows.h>

#include <cstdio>
#include <io.h>

namespace {

// The system's words for Windows error `error`, on one line and without the
// closing full stop, to follow a colon in a message.
std::string systemMessage(DWORD error)
{
    char* text = nullptr;
    const DWORD size = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = size > 0 && text ? std::string(text, size) : "";
    LocalFree(text);
    while (!message.empty() && (message.back() == ' ' || message.back() == '.' || message.back() == '\r' ||
                                message.back() == '\n'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(error) : message;
}

// True when the full name the system makes of `name` lies under "\\.\": a
// device by its reserved name (NUL, CON, COM1, also with a folder or an
// extension in front of or after it, as Windows reads them) or a name in the
// device space such as a named pipe.
bool namesDevice(const wchar_t* name)
{
    wchar_t full[MAX_PATH];
    const DWORD size = GetFullPathNameW(name, MAX_PATH, full, nullptr);
    return size >= 4 && size < MAX_PATH && (full[0] == L'\\' || full[0] == L'/') &&
           (full[1] == L'\\' || full[1] == L'/') && full[2] == L'.' && (full[3] == L'\\' || full[3] == L'/');
}

bool namesDevice(const std::string& name)
{
    const int size = MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0);
    if (size <= 0)
        return false;
    std::wstring wide(size_t(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide.data(), size);
    return namesDevice(wide.c_str());
}

} // namespace

ReadResult readRegularFile(const std::filesystem::path& path, size_t limit, std::string& text, std::string& what)
{
    if (namesDevice(path.c_str())) {
        what = "a special file";
        return ReadResult::notRegular;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        what = systemMessage(GetLastError());
        return ReadResult::failed;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        what = "a directory";
        return ReadResult::notRegular;
    }
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        what = systemMessage(GetLastError());
        return ReadResult::failed;
    }
    // Should the name have been given to something else since: what was
    // opened is looked at again.
    ReadResult result = ReadResult::done;
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK) {
        what = "a special file";
        result = ReadResult::notRegular;
    } else if (!GetFileSizeEx(file, &size)) {
        what = systemMessage(GetLastError());
        result = ReadResult::failed;
    } else if (static_cast<unsigned long long>(size.QuadPart) > limit) {
        result = ReadResult::tooBig;
    }
    text.clear();
    char buffer[16384];
    while (result == ReadResult::done) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            what = systemMessage(GetLastError());
            result = ReadResult::failed;
        } else if (got == 0) {
            break;
        } else if (text.size() + got > limit) {
            result = ReadResult::tooBig; // it grew since
        } else {
            text.append(buffer, got);
        }
    }
    CloseHandle(file);
    return result;
}

MakeDirectory makeDirectory(const std::string& path, std::string& reason)
{
    if (CreateDirectoryA(path.c_str(), nullptr))
        return MakeDirectory::made;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return MakeDirectory::exists;
    if (error == ERROR_PATH_NOT_FOUND)
        return MakeDirectory::pathMissing;
    reason = systemMessage(error);
    return MakeDirectory::failed;
}

bool standardOutputIsTerminal()
{
    // A console only: the C runtime's _isatty also says yes for NUL and
    // every other character device.
    const intptr_t handle = _get_osfhandle(_fileno(stdout));
    DWORD mode = 0;
    return handle != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

bool isSpecialFile(const std::string& name)
{
    return namesDevice(name);
}
