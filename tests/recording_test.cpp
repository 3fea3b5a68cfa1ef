#include "host/recording.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

uint32_t read32(const std::vector<uint8_t>& file, size_t at)
{
    return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
           uint32_t(file[at + 3]) << 24;
}

uint16_t read16(const std::vector<uint8_t>& file, size_t at)
{
    return uint16_t(file[at] | file[at + 1] << 8);
}

// Rows as glReadPixels delivers them: bottom row first, padded to the stride,
// with each pixel's red = x, green = y, blue = 7. The padding holds 0xEE so
// that the test sees whether the encoder copies it.
std::vector<uint8_t> patternRows(int width, int height)
{
    const int stride = bitmapStride(width);
    std::vector<uint8_t> rows(size_t(stride) * size_t(height), 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = rows.data() + size_t(y) * size_t(stride) + size_t(3 * x);
            pixel[0] = uint8_t(x);
            pixel[1] = uint8_t(y);
            pixel[2] = 7;
        }
    return rows;
}

TEST(FrameBitmap, StrideRoundsThreeBytesPerPixelUpToFour)
{
    const int cases[][2] = {{1, 4}, {2, 8}, {4, 12}, {1280, 3840}, {1366, 4100}, {1920, 5760}};
    for (const auto& c : cases)
        EXPECT_EQ(bitmapStride(c[0]), c[1]) << "width " << c[0];
}

TEST(FrameBitmap, HeaderFieldsAndFileSize)
{
    struct Case {
        int width, height;
        uint32_t fileSize;
    };
    const Case cases[] = {{1280, 720, 2764854}, {1366, 3, 54 + 4100 * 3}, {5, 2, 54 + 16 * 2}};
    for (const Case& c : cases) {
        std::vector<uint8_t> file = encodeFrameBitmap(c.width, c.height, patternRows(c.width, c.height));
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ASSERT_EQ(file.size(), c.fileSize);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(read32(file, 2), c.fileSize);
        EXPECT_EQ(read32(file, 6), 0u); // both reserved words
        EXPECT_EQ(read32(file, 10), 54u);
        EXPECT_EQ(read32(file, 14), 40u);
        EXPECT_EQ(read32(file, 18), uint32_t(c.width));
        EXPECT_EQ(read32(file, 22), uint32_t(c.height));
        EXPECT_EQ(read16(file, 26), 1);
        EXPECT_EQ(read16(file, 28), 24);
        EXPECT_EQ(read32(file, 30), 0u);
        EXPECT_EQ(read32(file, 34), c.fileSize - 54);
        EXPECT_EQ(read32(file, 38), 3780u);
        EXPECT_EQ(read32(file, 42), 3780u);
        EXPECT_EQ(read32(file, 46), 0u);
        EXPECT_EQ(read32(file, 50), 0u);
    }
}

TEST(FrameBitmap, PixelsAreBgrBottomRowFirstWithZeroPadding)
{
    const int width = 1366, height = 3, stride = 4100;
    std::vector<uint8_t> file = encodeFrameBitmap(width, height, patternRows(width, height));
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = file.data() + 54 + y * stride;
        for (int x : {0, 1, 255, 1365}) {
            EXPECT_EQ(row[3 * x + 0], 7) << x << "," << y;
            EXPECT_EQ(row[3 * x + 1], uint8_t(y)) << x << "," << y;
            EXPECT_EQ(row[3 * x + 2], uint8_t(x)) << x << "," << y;
        }
        EXPECT_EQ(row[stride - 2], 0) << "row " << y;
        EXPECT_EQ(row[stride - 1], 0) << "row " << y;
    }
}

} // namespace
