// What the process may still have in memory on Windows, from KERNEL32 only:
// GlobalMemoryStatusEx for the machine, K32GetProcessMemoryInfo (KERNEL32
// since Windows 7, so psapi.dll is not needed) for the working set. A 64-bit
// process has no address-space limit worth the name; a job object's memory
// limit is not looked at (cgroupLimited stays false). The out-of-memory
// handling is the same everywhere (platform/allocation_failures.cpp).

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#define PSAPI_VERSION 2
#include <windows.h>
#include <psapi.h>

#include "platform/memory_limits.h"

#include <algorithm>

MemoryRoom memoryRoom()
{
    MemoryRoom room;
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) {
        // A 32-bit process can map no more than its user address space.
        if constexpr (sizeof(void*) < 8)
            room.addressSpaceLimit = status.ullTotalVirtual;
        // What can still be committed (the commit limit is the memory plus
        // the page files, less what is committed) bounds every allocation;
        // of that, what can be filled without pushing the machine into its
        // page file is the free memory plus the page files' size at most.
        const uint64_t pageFiles =
            status.ullTotalPageFile > status.ullTotalPhys ? status.ullTotalPageFile - status.ullTotalPhys : 0;
        room.available = std::min<uint64_t>(status.ullAvailPageFile, status.ullAvailPhys + pageFiles);
    }
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        room.resident = counters.WorkingSetSize;
    return room;
}
