#pragma once

#include <cstdint>

// What the system lets the process have in memory, as far as it tells.
// A figure it does not limit (or that cannot be read) is noLimit.
constexpr uint64_t noLimit = UINT64_MAX;

struct MemoryRoom {
    // The address-space limit (ulimit -v, RLIMIT_AS) on everything mapped.
    uint64_t addressSpaceLimit = noLimit;
    // Memory the process can still fill: the machine's available memory and
    // free swap, or less where a memory cgroup's limit (memory.max) leaves
    // its group less than that.
    uint64_t available = noLimit;
    bool cgroupLimited = false; // `available` is the cgroup's room
    // What the process holds now (its resident set).
    uint64_t resident = 0;
};

MemoryRoom memoryRoom();

// From here on, an allocation of the program's own that fails (operator new,
// or a std::bad_alloc nobody catches) ends the process with exit code 1 and
// one line on stderr: "mirelda: out of memory", then the text given to
// setOutOfMemoryDetail. On the main thread it leaves through leaveDemo, so
// ffmpeg is stopped and unfinished files go; on another thread at once.
// Any other exception that nobody catches ends the process with one line
// naming it ("mirelda: stopped by an unexpected error: ...") and SIGABRT.
void catchAllocationFailures();

// What the out-of-memory line says after "mirelda: out of memory" (copied,
// at most 255 characters): what the show was doing or needed.
void setOutOfMemoryDetail(const char* detail);
