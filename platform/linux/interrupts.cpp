// Signals on Linux: POSIX sigaction for every signal of platform/
// interrupts.h, and a non-blocking pipe that wakes a loop waiting on
// descriptors (GTK's) once one has come.

#include "platform/interrupts.h"

#include "platform/demo_window.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores without a lock");

// The pipe the handler writes one byte into, so that a loop waiting on
// descriptors wakes up; both ends close on exec and never block.
int wakePipe[2] = {-1, -1};

struct CaughtSignal {
    int number;
    const char* line;
};

const CaughtSignal caughtSignals[] = {
    {SIGHUP, "mirelda: stopped by SIGHUP (the terminal went away)"},
    {SIGINT, "mirelda: stopped by SIGINT (Ctrl+C)"},
    {SIGQUIT, "mirelda: stopped by SIGQUIT (Ctrl+\\)"},
    {SIGUSR1, "mirelda: stopped by SIGUSR1"},
    {SIGUSR2, "mirelda: stopped by SIGUSR2"},
    {SIGALRM, "mirelda: stopped by SIGALRM"},
    {SIGTERM, "mirelda: stopped by SIGTERM"},
    {SIGXCPU, "mirelda: stopped by SIGXCPU (the CPU time limit was reached)"},
};

void markInterrupt(int signal)
{
    int none = 0;
    if (!caughtSignal.compare_exchange_strong(none, signal) || wakePipe[1] < 0)
        return;
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(wakePipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void catchInterrupts()
{
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wakePipe[0] = wakePipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = markInterrupt;
    // One signal at a time: the mark holds the first.
    sigemptyset(&action.sa_mask);
    for (const CaughtSignal& caught : caughtSignals)
        sigaddset(&action.sa_mask, caught.number);
    // Interrupted calls go on: a frame file or a pipe write completes, and
    // the mark is looked at after it.
    action.sa_flags = SA_RESTART;
    for (const CaughtSignal& caught : caughtSignals) {
        // Started under nohup, the program outlives its terminal, as asked.
        struct sigaction before {};
        if (caught.number == SIGHUP && sigaction(SIGHUP, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(caught.number, &action, nullptr);
    }
}

int interruptSignal()
{
    return caughtSignal.load();
}

int interruptDescriptor()
{
    return wakePipe[0];
}

const char* interruptLine(int signal)
{
    for (const CaughtSignal& caught : caughtSignals)
        if (caught.number == signal)
            return caught.line;
    return "mirelda: stopped by a signal";
}

void leaveIfInterrupted()
{
    const int signal = caughtSignal.load();
    if (signal == 0)
        return;
    leaveDemoSaying(128 + signal, interruptLine(signal));
}

void letWritesFail()
{
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}
