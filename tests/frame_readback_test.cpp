// writeFrameBitmap reads the window's back buffer: a picture of four known
// quadrants must come out bottom row first, blue-green-red, in the file.

#include "platform/demo_window.h"
#include "platform/gl.h"
#include "platform/gl_entry_points.h"
#include "show/recording.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void fill(int x, int y, int width, int height, float r, float g, float b)
{
    glScissor(x, y, width, height);
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

TEST(FrameReadback, BackBufferBecomesBottomFirstBgrRows)
{
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glEnable(GL_SCISSOR_TEST);
    const int w = testScreenWidth, h = testScreenHeight;
    // GL's y runs upwards: y = 0 is the bottom row of the picture.
    fill(0, 0, w / 2, h / 2, 1.0f, 0.0f, 0.0f);         // bottom left red
    fill(w / 2, 0, w - w / 2, h / 2, 0.0f, 1.0f, 0.0f); // bottom right green
    fill(0, h / 2, w, h - h / 2, 0.0f, 0.0f, 1.0f);     // top blue
    glDisable(GL_SCISSOR_TEST);

    fs::path file = scratchFolder("readback") / "frame.bmp";
    std::string error;
    ASSERT_EQ(writeFrameBitmap(file.c_str(), &error), 1) << error;
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    fs::remove(file);
    const size_t stride = size_t(bitmapStride(w));
    ASSERT_EQ(data.size(), 54 + stride * size_t(h));

    struct Probe {
        int x, fileRow;
        uint8_t b, g, r;
    };
    const Probe probes[] = {{0, 0, 0, 0, 255},          {w - 1, 0, 0, 255, 0}, {3, h / 2 - 1, 0, 0, 255},
                            {w - 1, h / 2 - 1, 0, 255, 0}, {0, h / 2, 255, 0, 0}, {w - 1, h - 1, 255, 0, 0}};
    for (const Probe& p : probes) {
        const uint8_t* pixel = data.data() + 54 + size_t(p.fileRow) * stride + size_t(3 * p.x);
        EXPECT_EQ(pixel[0], p.b) << p.x << "," << p.fileRow;
        EXPECT_EQ(pixel[1], p.g) << p.x << "," << p.fileRow;
        EXPECT_EQ(pixel[2], p.r) << p.x << "," << p.fileRow;
    }

    // A file that cannot be created is reported, not skipped.
    EXPECT_EQ(writeFrameBitmap("/nonexistent-dir/frame.bmp", &error), 0);
    EXPECT_EQ(error, "cannot write \"/nonexistent-dir/frame.bmp\": No such file or directory");
}

} // namespace
