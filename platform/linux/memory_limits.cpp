#include "platform/memory_limits.h"

#include "platform/console.h"
#include "platform/demo_window.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <new>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// The value of the line "name:   1234 kB" of a file such as /proc/meminfo,
// in bytes; noLimit when there is no such line.
uint64_t kilobyteField(const char* file, const char* name)
{
    std::ifstream in(file);
    std::string line;
    const size_t length = std::strlen(name);
    while (std::getline(in, line))
        if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':')
            return std::strtoull(line.c_str() + length + 1, nullptr, 10) * 1024u;
    return noLimit;
}

// The number a cgroup file holds; noLimit for "max" or when it cannot be read.
uint64_t cgroupNumber(const std::string& file)
{
    std::ifstream in(file);
    std::string text;
    if (!(in >> text) || text == "max")
        return noLimit;
    char* end = nullptr;
    const uint64_t value = std::strtoull(text.c_str(), &end, 10);
    return end && *end == '\0' && end != text.c_str() ? value : noLimit;
}

// The room under memory.max of the process's cgroup (version 2) and of every
// group above it: the limit less what the group uses.
uint64_t cgroupRoom()
{
    std::ifstream in("/proc/self/cgroup");
    std::string line, group;
    while (std::getline(in, line))
        if (line.rfind("0::", 0) == 0)
            group = line.substr(3);
    uint64_t room = noLimit;
    while (!group.empty() && group[0] == '/') {
        const std::string folder = "/sys/fs/cgroup" + (group == "/" ? std::string() : group);
        const uint64_t limit = cgroupNumber(folder + "/memory.max");
        const uint64_t used = cgroupNumber(folder + "/memory.current");
        if (limit != noLimit && used != noLimit)
            room = std::min(room, limit > used ? limit - used : 0);
        if (group == "/")
            break;
        group.erase(std::max<size_t>(group.rfind('/'), 1));
    }
    return room;
}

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
        _exit(1);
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

MemoryRoom memoryRoom()
{
    MemoryRoom room;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        room.addressSpaceLimit = uint64_t(limit.rlim_cur);
    const uint64_t available = kilobyteField("/proc/meminfo", "MemAvailable");
    const uint64_t swap = kilobyteField("/proc/meminfo", "SwapFree");
    if (available != noLimit)
        room.available = available + (swap != noLimit ? swap : 0);
    const uint64_t cgroup = cgroupRoom();
    if (cgroup < room.available) {
        room.available = cgroup;
        room.cgroupLimited = true;
    }
    const uint64_t resident = kilobyteField("/proc/self/status", "VmRSS");
    room.resident = resident != noLimit ? resident : 0;
    return room;
}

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
