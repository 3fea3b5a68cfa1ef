// Sizes the machine cannot hold: the memory a run needs against the limits
// it runs under, the OpenGL driver's largest sizes, and an allocation that
// fails anyway.

#include "platform/memory_limits.h"
#include "show/size_limits.h"

#include <gtest/gtest.h>

#include <csignal>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

constexpr uint64_t MB = 1000 * 1000;

TEST(SizeLimits, MemoryNeededIsComparedWithEveryLimit)
{
    struct Case {
        const char* what;
        int width, height;
        FrameReadBack readBack;
        bool scenes;
        MemoryRoom room;
        std::string shortage; // empty: the run may go on
    };
    MemoryRoom none;
    none.resident = 30 * MB;
    auto addressLimit = [&](uint64_t bytes) {
        MemoryRoom room = none;
        room.addressSpaceLimit = bytes;
        return room;
    };
    auto free = [&](uint64_t bytes, bool cgroup = false) {
        MemoryRoom room = none;
        room.available = bytes;
        room.cgroupLimited = cgroup;
        return room;
    };
    const Case cases[] = {
        // Two 8192 x 8192 RGBA targets alone are 512 MB.
        {"a huge still under ulimit -v", 8192, 8192, FrameReadBack::bitmap, true, addressLimit(1300 * MB),
         "the show at 8192x8192 needs at least 2.1 GB of address space, more than its limit of 1.3 GB (ulimit -v); "
         "choose a smaller --resolution or raise the limit"},
        {"a usual still under the same limit", 1280, 720, FrameReadBack::bitmap, true, addressLimit(1300 * MB), ""},
        {"a limit the driver alone exceeds", 64, 36, FrameReadBack::bitmap, true, addressLimit(300 * MB),
         "the show at 64x36 needs at least 600 MB of address space, more than its limit of 300 MB (ulimit -v); "
         "raise the limit"},
        {"the loading bar needs less of the driver", 64, 36, FrameReadBack::bitmap, false,
         addressLimit(400 * MB), ""},
        {"a 4K video on a machine with little free", 3840, 2160, FrameReadBack::video, true, free(270 * MB),
         "the show at 3840x2160 needs at least 358 MB of memory, and this machine has 300 MB free (memory and "
         "swap); choose a smaller --resolution or free some memory"},
        {"the same video with room", 3840, 2160, FrameReadBack::video, true, free(400 * MB), ""},
        {"the show in a memory cgroup", 1920, 1080, FrameReadBack::none, true, free(200 * MB, true),
         "the show at 1920x1080 needs at least 233 MB of memory, and its memory cgroup leaves it 230 MB "
         "(memory.max); choose a smaller --resolution or raise memory.max"},
        {"no limit known", 16384, 16384, FrameReadBack::bitmap, true, none, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(memoryShortage(showMemoryNeed(c.width, c.height, c.readBack, c.scenes), c.room, c.width, c.height),
                  c.shortage)
            << c.what;
}

TEST(SizeLimits, ReadBackBuffersFollowTheFrameWriters)
{
    // A BMP frame is read back in rows padded to 4 bytes, then copied into
    // the file; a video frame is read back unpadded, once.
    const uint64_t targets = 66 * 36 * 16;
    EXPECT_EQ(showMemoryNeed(66, 36, FrameReadBack::none, true).frame, targets);
    EXPECT_EQ(showMemoryNeed(66, 36, FrameReadBack::bitmap, true).frame, targets + 2 * 200 * 36);
    EXPECT_EQ(showMemoryNeed(66, 36, FrameReadBack::video, true).frame, targets + 3 * 66 * 36);
}

TEST(SizeLimits, OnlySizesBeyondTheDriversLimitsAreRefused)
{
    struct Case {
        int width, height;
        GlLimits limits;
        std::string problem;
    };
    const GlLimits llvmpipe{16384, 16384, 16384, 16384};
    const Case cases[] = {
        {16384, 16384, llvmpipe, ""},
        {8193, 100, {8192, 16384, 16384, 16384},
         "--resolution: 8193x100 is larger than this OpenGL driver draws (textures up to 8192x8192); choose a "
         "smaller size"},
        {100, 12000, {16384, 8192, 16384, 16384},
         "--resolution: 100x12000 is larger than this OpenGL driver draws (render buffers up to 8192x8192); "
         "choose a smaller size"},
        {9000, 5000, {16384, 16384, 16384, 4096},
         "--resolution: 9000x5000 is larger than this OpenGL driver draws (viewports up to 16384x4096); choose a "
         "smaller size"},
        {9000, 9000, {}, ""}, // a driver that reports nothing limits nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(glLimitProblem(c.width, c.height, c.limits), c.problem) << c.width << "x" << c.height;
}

// A failed allocation in the program's own code ends it with one line and
// exit code 1, on the main thread and on any other; any other exception that
// nobody catches is named too.
TEST(OutOfMemoryDeathTest, AFailedAllocationEndsTheProgramWithOneLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#if !defined(__SANITIZE_ADDRESS__) // AddressSanitizer reports an allocation this large itself
    EXPECT_EXIT(
        {
            catchAllocationFailures();
            setOutOfMemoryDetail(" (the show at 64x36 needs at least 200 MB of memory)");
            char* volatile huge = new char[size_t(1) << 62];
            huge[0] = 1;
        },
        testing::ExitedWithCode(1), "^mirelda: out of memory \\(the show at 64x36 needs at least 200 MB of memory\\)\n$");
#endif
    EXPECT_EXIT(
        {
            catchAllocationFailures();
            setOutOfMemoryDetail("");
            std::thread([] { throw std::bad_alloc(); }).join();
        },
        testing::ExitedWithCode(1), "^mirelda: out of memory\n$");
    EXPECT_EXIT(
        {
            catchAllocationFailures();
            std::thread([] { throw std::runtime_error("a test's own"); }).join();
        },
        testing::KilledBySignal(SIGABRT), "^mirelda: stopped by an unexpected error: a test's own\n$");
}

} // namespace
