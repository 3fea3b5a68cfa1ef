#pragma once

#include "platform/memory_limits.h"

#include <cstdint>
#include <string>

// Whether the picture size fits the machine, found out before anything is
// drawn: a run that cannot hold its frames says so at once instead of dying
// inside the driver or after minutes of rendering.

// What a run does with each frame it has drawn.
enum class FrameReadBack {
    none,   // shows it (the show, an audio export)
    bitmap, // reads it back and writes a BMP file (still frames, recordings)
    video,  // reads it back and hands the pixels to ffmpeg
};

// Memory the show needs at width x height, in bytes, counted from below so
// that no run is refused that could have finished.
struct MemoryNeed {
    uint64_t resident = 0;     // memory it fills
    uint64_t addressSpace = 0; // address space it maps (what ulimit -v limits)
    uint64_t frame = 0;        // of both, what grows with the picture
};

// The driver and the programs it compiles (what the smallest run that draws
// took on Mesa llvmpipe with a warm shader cache: the loading bar alone,
// or the scenes' programs as every other run compiles them), then per
// pixel: the window's colour and depth-stencil buffers (4 + 4 bytes), the
// two off-screen RGBA targets (gpu/screen_target.cpp, 4 + 4 bytes) and the
// read-back buffers of an offline render (a BMP frame's rows and its file,
// 2 x 3 bytes; a video frame's pixels, 3 bytes). The soundtrack's 18 MB
// buffers are left out.
MemoryNeed showMemoryNeed(int width, int height, FrameReadBack readBack, bool scenes);

// Why `room` cannot hold `need` ("the show at WxH needs at least ..."), or
// an empty text when it can.
std::string memoryShortage(const MemoryNeed& need, const MemoryRoom& room, int width, int height);

// Before the show window opens: ends the process with exit code 1 and one
// line ("mirelda: out of memory: ...") when the machine's limits leave less
// than showMemoryNeed. Also gives an out-of-memory line later on what the
// run needs (setOutOfMemoryDetail).
void checkShowMemory(int width, int height, FrameReadBack readBack, bool scenes);

// The sizes the OpenGL driver draws at most.
struct GlLimits {
    int textureSize = 0;      // GL_MAX_TEXTURE_SIZE: the off-screen targets
    int renderbufferSize = 0; // GL_MAX_RENDERBUFFER_SIZE
    int viewportWidth = 0;    // GL_MAX_VIEWPORT_DIMS
    int viewportHeight = 0;
};

// The limits of the current context.
GlLimits currentGlLimits();

// Why a width x height picture cannot be drawn within `limits`
// ("--resolution: ..."), or an empty text when it can. (The soundtrack's
// blocks, 1024 x 1024 at most, always fit: OpenGL 3.0 draws textures of
// 1024 and more.)
std::string glLimitProblem(int width, int height, const GlLimits& limits);

// Once the GL context is made: ends the process with exit code 2 and one
// line when glLimitProblem finds one (the size asked for is one this
// driver cannot draw, as a display mode the display lacks is).
void checkGlLimits(int width, int height);
