#include "platform/interrupts.h"

#include "platform/demo_window.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> caughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores without a lock");

void markInterrupt(int signal)
{
    int none = 0;
    caughtSignal.compare_exchange_strong(none, signal);
}

} // namespace

void catchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = markInterrupt;
    sigemptyset(&action.sa_mask);
    // Interrupted calls go on: a frame file or a pipe write completes, and
    // the mark is looked at after it.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int interruptSignal()
{
    return caughtSignal.load();
}

void leaveIfInterrupted()
{
    const int signal = caughtSignal.load();
    if (signal == 0)
        return;
    leaveDemoSaying(128 + signal, signal == SIGINT    ? "mirelda: stopped by SIGINT (Ctrl+C)"
                                  : signal == SIGTERM ? "mirelda: stopped by SIGTERM"
                                                      : "mirelda: stopped by a signal");
}
