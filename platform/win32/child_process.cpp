// Child processes on Windows: CreateProcess without a shell, the arguments
// quoted by the rules the C runtime (and CommandLineToArgvW) reads them
// back with. The child's standard input is a pipe whose other end is ours
// (a C runtime descriptor, for writeAll), its standard output NUL and its
// standard error the given log, and no other handle of ours: the handles
// given are named in PROC_THREAD_ATTRIBUTE_HANDLE_LIST (Windows Vista and
// later, and Wine); without it every inheritable handle would go with them,
// and the pipe end we keep never is one. It runs in a process
// group of its own, which Ctrl+C does not reach, and in a job object that
// ends it when the show ends, however it ends. Windows has no signals:
// stopping a child terminates it, and how it ended is told as Linux would
// ("Terminated", "Killed", "Segmentation fault" for a crash). Needs
// KERNEL32 and the C runtime.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/child_process.h"
#include "platform/win32/system_errors.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <io.h>

namespace {

// A pipe holds this much before a write into it waits for the reader (a
// request; the system may give less).
constexpr DWORD pipeSize = 1 << 20;

// The children the show stopped, with what Linux would call the signal.
struct StoppedChild {
    HANDLE process;
    const char* killedBy;
};
std::vector<StoppedChild> stoppedChildren;

// Crashes, named as Linux names the signal the same fault raises there.
struct Crash {
    DWORD exitCode;
    const char* killedBy;
};

const Crash crashes[] = {
    {DWORD(STATUS_ACCESS_VIOLATION), "Segmentation fault"},
    {DWORD(STATUS_STACK_OVERFLOW), "Segmentation fault"},
    {DWORD(STATUS_ILLEGAL_INSTRUCTION), "Illegal instruction"},
    {DWORD(STATUS_INTEGER_DIVIDE_BY_ZERO), "Floating point exception"},
    {DWORD(STATUS_CONTROL_C_EXIT), "Interrupt"},
};

bool endsWithExe(const std::string& name)
{
    return name.size() >= 4 && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str() + name.size() - 4, 4,
                                              ".exe", 4) == CSTR_EQUAL;
}

// `argument` as the C runtime reads it back from a command line: as it is
// when it holds no space, tab or quote, else in quotes, with the
// backslashes before a quote (and before the closing one) doubled and the
// quote itself after one more.
std::string quotedArgument(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char letter : argument) {
        if (letter == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(letter == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        quoted += letter;
        backslashes = 0;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

std::string commandLine(const std::string& program, const std::vector<std::string>& args)
{
    std::string line = quotedArgument(program);
    for (const std::string& argument : args) {
        line += ' ';
        line += quotedArgument(argument);
    }
    return line;
}

// The job every child is in: when the show ends, however it ends, the
// system closes the handle, and the job's children end with it. Null where
// the system gives none.
HANDLE childJob()
{
    static const HANDLE job = [] {
        HANDLE made = CreateJobObjectA(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (made && !SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(made);
            made = nullptr;
        }
        return made;
    }();
    return job;
}

// NUL, inheritable; INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE openNullDevice()
{
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    return CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                       OPEN_EXISTING, 0, nullptr);
}

// Starts `program` with `args` and `standard` as its standard input, output
// and error (inheritable handles, the only ones it gets), in a process group
// of its own and in childJob. Returns 0 with `process` or the Windows error.
DWORD startProcess(const std::string& program, const std::vector<std::string>& args, const HANDLE (&standard)[3],
                   HANDLE& process)
{
    // The list must not name a handle twice.
    HANDLE inherited[3];
    DWORD count = 0;
    for (const HANDLE handle : standard)
        if (std::find(inherited, inherited + count, handle) == inherited + count)
            inherited[count++] = handle;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size);
    const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    const bool listed = size > 0 && InitializeProcThreadAttributeList(list, 1, 0, &size);
    const bool handlesListed = listed && UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                                   inherited, count * sizeof(HANDLE), nullptr, nullptr);
    STARTUPINFOEXA startup{};
    startup.StartupInfo.cb = handlesListed ? sizeof startup : sizeof startup.StartupInfo;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = standard[0];
    startup.StartupInfo.hStdOutput = standard[1];
    startup.StartupInfo.hStdError = standard[2];
    startup.lpAttributeList = handlesListed ? list : nullptr;
    // Suspended until it is in the job, so that nothing it starts escapes it.
    const DWORD flags =
        CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED | (handlesListed ? EXTENDED_STARTUPINFO_PRESENT : 0);
    std::string line = commandLine(program, args);
    PROCESS_INFORMATION started{};
    const bool made = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                     &startup.StartupInfo, &started);
    const DWORD error = made ? 0 : GetLastError();
    if (listed)
        DeleteProcThreadAttributeList(list);
    if (!made)
        return error;
    if (const HANDLE job = childJob())
        AssignProcessToJobObject(job, started.hProcess);
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    process = started.hProcess;
    return 0;
}

// The name a stop of the show gave `process`'s end, null when none did;
// forgets it.
const char* takeStop(HANDLE process)
{
    for (auto stopped = stoppedChildren.begin(); stopped != stoppedChildren.end(); ++stopped)
        if (stopped->process == process) {
            const char* killedBy = stopped->killedBy;
            stoppedChildren.erase(stopped);
            return killedBy;
        }
    return nullptr;
}

} // namespace

std::string findProgram(std::string_view program)
{
    std::string name(program);
    if (!endsWithExe(name))
        name += ".exe";
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const size_t semicolon = rest.find(';');
        std::string folder(rest.substr(0, semicolon));
        // A folder may be written in quotes ("C:\Program Files\x").
        folder.erase(std::remove(folder.begin(), folder.end(), '"'), folder.end());
        if (!folder.empty()) {
            if (folder.back() != '\\' && folder.back() != '/')
                folder += '\\';
            const std::string candidate = folder + name;
            const DWORD attributes = GetFileAttributesA(candidate.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                return candidate;
        }
        if (semicolon == std::string_view::npos)
            break;
        rest = rest.substr(semicolon + 1);
    }
    return {};
}

std::string outputOfProgram(const std::string& program, const std::vector<std::string>& args)
{
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, pipeSize))
        return {};
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    const HANDLE null = openNullDevice();
    HANDLE process = nullptr;
    const bool started = null != INVALID_HANDLE_VALUE && startProcess(program, args, {null, writeEnd, null}, process) == 0;
    // Only the child holds the write end now: its end is the end of the pipe.
    CloseHandle(writeEnd);
    if (null != INVALID_HANDLE_VALUE)
        CloseHandle(null);
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (started && ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(readEnd);
    if (started) {
        WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
    }
    return text;
}

int startChildProcess(const std::string& program, const std::vector<std::string>& args, std::FILE* errorLog,
                      ChildProcess& child)
{
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, pipeSize))
        return errnoOf(GetLastError());
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    const HANDLE null = openNullDevice();
    if (null == INVALID_HANDLE_VALUE) {
        const int code = errnoOf(GetLastError());
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return code;
    }
    // The log's own handle stays as it is: the child gets an inheritable copy.
    HANDLE error = null;
    const intptr_t log = errorLog ? _get_osfhandle(_fileno(errorLog)) : -1;
    if (log != -1 && !DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(log), GetCurrentProcess(),
                                      &error, 0, TRUE, DUPLICATE_SAME_ACCESS))
        error = null;
    HANDLE process = nullptr;
    const DWORD failure = startProcess(program, args, {readEnd, null, error}, process);
    CloseHandle(readEnd);
    if (error != null)
        CloseHandle(error);
    CloseHandle(null);
    if (failure != 0) {
        CloseHandle(writeEnd);
        return errnoOf(failure);
    }
    child.id = reinterpret_cast<intptr_t>(process);
    child.input = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), 0);
    if (child.input < 0) {
        CloseHandle(writeEnd);
        stopChildProcess(child, true);
        return EMFILE;
    }
    return 0;
}

void closeChildInput(ChildProcess& child)
{
    if (child.input >= 0)
        _close(child.input);
    child.input = -1;
}

bool childEnded(ChildProcess& child, ChildExit& exit)
{
    exit = ChildExit{};
    if (child.id == 0)
        return true;
    const HANDLE process = reinterpret_cast<HANDLE>(child.id);
    if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT)
        return false;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    if (const char* stop = takeStop(process))
        exit.killedBy = stop;
    for (const Crash& crash : crashes)
        if (exit.killedBy.empty() && crash.exitCode == code)
            exit.killedBy = crash.killedBy;
    if (exit.killedBy.empty())
        exit.code = int(code);
    CloseHandle(process);
    child.id = 0;
    return true;
}

void stopChildProcess(ChildProcess& child, bool kill)
{
    if (child.id == 0)
        return;
    const HANDLE process = reinterpret_cast<HANDLE>(child.id);
    // It fails for a child that has ended already, which then tells its own end.
    if (TerminateProcess(process, kill ? 128 + 9 : 128 + 15))
        stoppedChildren.push_back({process, kill ? "Killed" : "Terminated"});
    if (!kill)
        return;
    WaitForSingleObject(process, INFINITE);
    takeStop(process);
    CloseHandle(process);
    child.id = 0;
}

std::FILE* openChildLog()
{
    // The C runtime's tmpfile makes its file in the root of the current
    // drive, which an ordinary user may not write to: the user's temporary
    // folder instead, deleted when closed ("D") and never flushed to disk
    // unless it must be ("T").
    char folder[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, "mir", 0, name) == 0)
        return nullptr;
    std::FILE* log = std::fopen(name, "w+bDT");
    if (!log)
        DeleteFileA(name);
    return log;
}
