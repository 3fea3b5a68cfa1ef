// What the program may have in memory in a browser: the WebAssembly heap,
// which grows (-sALLOW_MEMORY_GROWTH) up to its largest size.

#include "platform/memory_limits.h"

#include <emscripten/heap.h>

MemoryRoom memoryRoom()
{
    MemoryRoom room;
    const uint64_t size = emscripten_get_heap_size();
    const uint64_t largest = emscripten_get_heap_max();
    room.resident = size;
    room.available = largest > size ? largest - size : 0;
    return room;
}
