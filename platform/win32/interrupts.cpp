// Stop requests on Windows: the console's Ctrl+C (SIGINT), Ctrl+Break
// (SIGBREAK) and its close, logoff and shutdown events (taken as SIGHUP,
// which Windows does not have), through SetConsoleCtrlHandler; and the C
// runtime's SIGINT and SIGTERM, which only raise() sends on Windows. The
// other POSIX signals of platform/interrupts.h do not exist here. A caught
// request sets an event (platform/win32/interrupt_event.h) for loops that
// wait on messages; there is no descriptor to wait on (interruptDescriptor
// is -1), and no write ends the process with a signal (letWritesFail does
// nothing). Needs KERNEL32 and the C runtime only.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/interrupts.h"
#include "platform/win32/interrupt_event.h"

#include "platform/demo_window.h"

#include <atomic>
#include <csignal>

namespace {

// The console closing counts as the terminal going away: exit code 129, as a
// shell reports SIGHUP.
constexpr int hangUp = 1;
// A request that comes from the C runtime, not the console.
constexpr DWORD noConsoleEvent = ~DWORD(0);

struct CaughtRequest {
    int signal;
    DWORD consoleEvent;
    const char* line;
};

const CaughtRequest caughtRequests[] = {
    {SIGINT, CTRL_C_EVENT, "mirelda: stopped by SIGINT (Ctrl+C)"},
    {SIGBREAK, CTRL_BREAK_EVENT, "mirelda: stopped by SIGBREAK (Ctrl+Break)"},
    {hangUp, CTRL_CLOSE_EVENT, "mirelda: stopped by SIGHUP (the console window was closed)"},
    {hangUp, CTRL_LOGOFF_EVENT, "mirelda: stopped by SIGHUP (the user logged off)"},
    {hangUp, CTRL_SHUTDOWN_EVENT, "mirelda: stopped by SIGHUP (the system is shutting down)"},
    {SIGTERM, noConsoleEvent, "mirelda: stopped by SIGTERM"},
};
constexpr int requestCount = int(sizeof caughtRequests / sizeof caughtRequests[0]);

// The first request caught: its row in caughtRequests, -1 while none. The
// console handler runs on a thread of its own.
std::atomic<int> caughtRow{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the handlers store without a lock");
HANDLE caughtEvent = nullptr;
bool handlersInstalled = false;

// After the close, logoff and shutdown events the system ends the process
// once the handler returns, or after about five seconds (ten at most);
// until then the main thread may leave the normal way.
constexpr DWORD closeGraceMilliseconds = 10000;

void markRequest(int row)
{
    int none = -1;
    if (caughtRow.compare_exchange_strong(none, row) && caughtEvent)
        SetEvent(caughtEvent);
}

int rowOf(int signal, DWORD consoleEvent)
{
    for (int row = 0; row < requestCount; ++row)
        if (caughtRequests[row].signal == signal &&
            (consoleEvent == noConsoleEvent || caughtRequests[row].consoleEvent == consoleEvent))
            return row;
    return -1;
}

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
        markRequest(rowOf(SIGINT, event));
        return TRUE;
    case CTRL_BREAK_EVENT:
        markRequest(rowOf(SIGBREAK, event));
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        markRequest(rowOf(hangUp, event));
        // The display must not stay in the show's mode if the system ends
        // the process before the main thread is out; leaving ends this
        // thread with it.
        restoreDisplayMode();
        Sleep(closeGraceMilliseconds);
        return TRUE;
    default:
        return FALSE;
    }
}

void onRuntimeSignal(int signal)
{
    markRequest(rowOf(signal, noConsoleEvent));
    // The C runtime puts the default action back before calling a handler.
    std::signal(signal, onRuntimeSignal);
}

} // namespace

void catchInterrupts()
{
    if (handlersInstalled)
        return;
    handlersInstalled = true;
    // Manual reset: once set it stays so, for every loop that waits on it.
    caughtEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (caughtEvent && caughtRow.load() >= 0)
        SetEvent(caughtEvent);
    std::signal(SIGINT, onRuntimeSignal);
    std::signal(SIGTERM, onRuntimeSignal);
    // Called before the C runtime's own console handler, which then never
    // sees Ctrl+C or Ctrl+Break.
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

int interruptSignal()
{
    const int row = caughtRow.load();
    return row >= 0 ? caughtRequests[row].signal : 0;
}

int interruptDescriptor()
{
    return -1;
}

void* interruptEvent()
{
    return caughtEvent;
}

const char* interruptLine(int signal)
{
    // The line of the request that came, where several share the number.
    const int row = caughtRow.load();
    if (row >= 0 && caughtRequests[row].signal == signal)
        return caughtRequests[row].line;
    const int first = rowOf(signal, noConsoleEvent);
    return first >= 0 ? caughtRequests[first].line : "mirelda: stopped by a signal";
}

void leaveIfInterrupted()
{
    const int signal = interruptSignal();
    if (signal == 0)
        return;
    leaveDemoSaying(128 + signal, interruptLine(signal));
}

void letWritesFail()
{
}
