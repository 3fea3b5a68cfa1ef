// What the process may still have in memory on Linux: /proc/meminfo, the
// memory cgroup (version 2) and RLIMIT_AS. The out-of-memory handling is
// the same everywhere (platform/allocation_failures.cpp).

#include "platform/memory_limits.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>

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
