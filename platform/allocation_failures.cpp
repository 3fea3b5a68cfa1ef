// A failed allocation and an exception nobody catches, the same on every
// system: one line on stderr, then the way out (platform/memory_limits.h).

#include "platform/memory_limits.h"

#include "platform/console.h"
#include "platform/demo_window.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <thread>

namespace {

char outOfMemoryDetail[256] = "";
std::thread::id mainThread;
std::atomic<bool> leavingOutOfMemory{false};

[[noreturn]] void leaveOutOfMemory()
{
    // The main thread leaves the normal way; what that way allocates is small
    // next to what just failed. Another thread, or a second failure on the
    // way out, ends the process at once (the line is not out yet).
    if (leavingOutOfMemory.exchange(true) || std::this_thread::get_id() != mainThread) {
        printError("mirelda: out of memory%s\n", outOfMemoryDetail);
        std::_Exit(1);
    }
    char line[300];
    std::snprintf(line, sizeof line, "mirelda: out of memory%s", outOfMemoryDetail);
    leaveDemoSaying(1, line);
}

void onTerminate()
{
    if (std::exception_ptr caught = std::current_exception()) {
        try {
            std::rethrow_exception(caught);
        } catch (const std::bad_alloc&) {
            leaveOutOfMemory();
        } catch (const std::exception& error) {
            printError("mirelda: stopped by an unexpected error: %s\n", error.what());
        } catch (...) {
            printError("mirelda: stopped by an unexpected error\n");
        }
    } else {
        printError("mirelda: stopped by an unexpected error\n");
    }
    std::abort();
}

} // namespace

void catchAllocationFailures()
{
    mainThread = std::this_thread::get_id();
    std::set_new_handler(leaveOutOfMemory);
    std::set_terminate(onTerminate);
}

void setOutOfMemoryDetail(const char* detail)
{
    std::snprintf(outOfMemoryDetail, sizeof outOfMemoryDetail, "%s", detail);
}
