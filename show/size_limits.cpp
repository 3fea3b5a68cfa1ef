/*
 * Works out whether a picture size fits the machine and the OpenGL driver before anything is
 * drawn, and ends the process with one line when it does not. showMemoryNeed adds a fixed driver
 * part to a frame part that grows with the pixel count. memoryShortage words the first limit the
 * need breaks, and checkShowMemory runs both and stores a detail line for later out-of-memory
 * messages. currentGlLimits reads the current context, so checkGlLimits needs a GL context to
 * exist first.
 */
#include "show/size_limits.h"

#include "platform/console.h"
#include "platform/demo_window.h"
#include "platform/gl.h"

#include <cstdio>

namespace {

// A decimal megabyte, the same unit sizeText divides by (1e6, 1e9).
constexpr uint64_t megabyte = 1000 * 1000;

// The driver's part, measured with a warm shader cache (bench/memory.sh and
// runs under ulimit -v): the loading bar's still took 113 MB and crashed in
// the driver under 300 MB of address space; a still frame of the scenes took
// 209 MB and crashed under 650 MB.
constexpr MemoryNeed loadingBarDriver{100 * megabyte, 300 * megabyte, 0};
// Both parts are the measurements rounded down (209 MB becomes 200 MB, 650 MB becomes 600 MB), so
// the check errs toward letting a run go.
constexpr MemoryNeed scenesDriver{200 * megabyte, 600 * megabyte, 0};

// "1.6 GB" or "310 MB".
std::string sizeText(uint64_t bytes)
{
    char text[32];
    // From 1000 MB up the size is shown in GB with one decimal: 1,600,000,000 bytes gives "1.6
    // GB", and 999,000,000 bytes gives "999 MB".
    if (bytes >= 1000 * megabyte)
        std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / 1e9);
    else
        std::snprintf(text, sizeof text, "%.0f MB", double(bytes) / 1e6);
    return text;
}

std::string sizeName(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

MemoryNeed showMemoryNeed(int width, int height, FrameReadBack readBack, bool scenes)
{
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    // A BMP row of 3 bytes per pixel, padded to a multiple of 4: a width of 1001 gives (3003 + 3)
    // / 4 * 4 = 3004.
    const uint64_t stride = uint64_t(3 * uint64_t(width) + 3) / 4 * 4;
    // 16 bytes per pixel: 1920x1080 is 2,073,600 pixels, or 33,177,600 bytes before any read-back.
    uint64_t frame = pixels * (4 + 4)   // the window's colour and depth-stencil buffers
                     + pixels * (4 + 4); // the two off-screen targets
    if (readBack == FrameReadBack::bitmap)
        frame += 2 * stride * uint64_t(height);
    else if (readBack == FrameReadBack::video)
        frame += 3 * pixels;
    const MemoryNeed driver = scenes ? scenesDriver : loadingBarDriver;
    // The frame part counts toward both resident memory and address space.
    return {driver.resident + frame, driver.addressSpace + frame, frame};
}

std::string memoryShortage(const MemoryNeed& need, const MemoryRoom& room, int width, int height)
{
    // "the show at WxH needs at least N of KIND, LIMIT; choose a smaller
    // --resolution or RAISE", without the smaller resolution where the
    // driver alone does not fit.
    auto shortage = [&](uint64_t needed, uint64_t limit, const char* kind, const std::string& limitText,
                        const char* raise) {
        // When the driver part alone (need minus frame) exceeds the limit, no smaller resolution
        // would fit, so only the advice to raise the limit is given.
        return "the show at " + sizeName(width, height) + " needs at least " + sizeText(needed) + " of " + kind +
               ", " + limitText + (needed - need.frame > limit ? "; " : "; choose a smaller --resolution or ") +
               raise;
    };
    if (need.addressSpace > room.addressSpaceLimit)
        return shortage(need.addressSpace, room.addressSpaceLimit, "address space",
                        "more than its limit of " + sizeText(room.addressSpaceLimit) + " (ulimit -v)",
                        "raise the limit");
    // Memory the process could hold is what it already holds plus what is free; noLimit passes
    // through unchanged instead of being added to.
    const uint64_t memory = room.available == noLimit ? noLimit : room.resident + room.available;
    if (need.resident > memory)
        return shortage(need.resident, memory, "memory",
                        room.cgroupLimited ? "and its memory cgroup leaves it " + sizeText(memory) + " (memory.max)"
                                           : "and this machine has " + sizeText(memory) + " free (memory and swap)",
                        room.cgroupLimited ? "raise memory.max" : "free some memory");
    // Address space is checked before memory, so only the first shortage is reported.
    return {};
}

void checkShowMemory(int width, int height, FrameReadBack readBack, bool scenes)
{
    const MemoryNeed need = showMemoryNeed(width, height, readBack, scenes);
    const std::string shortage = memoryShortage(need, memoryRoom(), width, height);
    if (!shortage.empty()) {
        printError("mirelda: out of memory: %s\n", shortage.c_str());
        leaveDemo(1);
    }
    const std::string detail = " (the show at " + sizeName(width, height) + " needs at least " +
                               sizeText(need.resident) + " of memory)";
    // Set even when the run fits, so that a later out-of-memory message can say what the run
    // needed.
    setOutOfMemoryDetail(detail.c_str());
}

GlLimits currentGlLimits()
{
    GlLimits limits;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limits.textureSize);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &limits.renderbufferSize);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    limits.viewportWidth = viewport[0];
    limits.viewportHeight = viewport[1];
    return limits;
}

std::string glLimitProblem(int width, int height, const GlLimits& limits)
{
    // A limit the driver does not report (0) limits nothing.
    auto over = [](int size, int limit) { return limit > 0 && size > limit; };
    // The texture and render-buffer limits are square, so only the larger side is compared against
    // them.
    const int largest = width > height ? width : height;
    std::string why;
    // Only the first limit exceeded is named, in the order texture, render buffer, viewport.
    if (over(largest, limits.textureSize))
        why = "textures up to " + sizeName(limits.textureSize, limits.textureSize);
    else if (over(largest, limits.renderbufferSize))
        why = "render buffers up to " + sizeName(limits.renderbufferSize, limits.renderbufferSize);
    else if (over(width, limits.viewportWidth) || over(height, limits.viewportHeight))
        why = "viewports up to " + sizeName(limits.viewportWidth, limits.viewportHeight);
    if (why.empty())
        return {};
    return "--resolution: " + sizeName(width, height) + " is larger than this OpenGL driver draws (" + why +
           "); choose a smaller size";
}

void checkGlLimits(int width, int height)
{
    const std::string problem = glLimitProblem(width, height, currentGlLimits());
    if (!problem.empty()) {
        printError("mirelda: %s\n", problem.c_str());
        leaveDemo(2);
    }
}
