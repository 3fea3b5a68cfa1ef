/*
 * Checks the frame recorder's pure helpers: the bitmap row stride, the BMP file built from
 * glReadPixels-style rows, the clock that maps a frame counter to show time, the frame count of a
 * recording, and the file names and progress text. patternRows makes input whose every byte can be
 * traced, and read16 and read32 pull little-endian header fields out of the encoded file at fixed
 * offsets.
 */
#include "show/record_progress.h"
#include "show/recording.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Assembles the little-endian 32-bit field that starts at byte `at`; for example, bytes 36 00 00
// 00 at offset 10 give 54.
uint32_t read32(const std::vector<uint8_t>& file, size_t at)
{
    return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
           uint32_t(file[at + 3]) << 24;
}

uint16_t read16(const std::vector<uint8_t>& file, size_t at)
{
    // The bytes promote to int before the shift, so the high byte keeps its bits; for example,
    // bytes 18 00 give 24.
    return uint16_t(file[at] | file[at + 1] << 8);
}

// Rows as glReadPixels delivers them: bottom row first, padded to the stride,
// with each pixel's red = x, green = y, blue = 7. The padding holds 0xEE so
// that the test sees whether the encoder copies it.
std::vector<uint8_t> patternRows(int width, int height)
{
    // Three bytes per pixel rounded up to a multiple of four: width 5 gives 15, which rounds up to
    // 16.
    const int stride = bitmapStride(width);
    // The whole buffer starts as 0xEE, so after the loop only the padding bytes past 3 * width
    // keep that value.
    std::vector<uint8_t> rows(size_t(stride) * size_t(height), 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = rows.data() + size_t(y) * size_t(stride) + size_t(3 * x);
            // x and y are cut to one byte, so column 1365 holds 85; the checks compare against
            // uint8_t(x) to match.
            pixel[0] = uint8_t(x);
            pixel[1] = uint8_t(y);
            pixel[2] = 7;
        }
    return rows;
}

TEST(FrameBitmap, StrideRoundsThreeBytesPerPixelUpToFour)
{
    // 1366 * 3 = 4098, which rounds up to 4100; 1280 * 3 = 3840 is already a multiple of four and
    // stays.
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
    // For 1280x720 the stride is 3840, so the file size is 54 + 3840 * 720 = 2764854.
    const Case cases[] = {{1280, 720, 2764854}, {1366, 3, 54 + 4100 * 3}, {5, 2, 54 + 16 * 2}};
    for (const Case& c : cases) {
        std::vector<uint8_t> file = encodeFrameBitmap(c.width, c.height, patternRows(c.width, c.height));
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // This is an ASSERT so that the fixed-offset reads below never run past a file that is too
        // short.
        ASSERT_EQ(file.size(), c.fileSize);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(read32(file, 2), c.fileSize);
        EXPECT_EQ(read32(file, 6), 0u); // both reserved words
        // Pixel data starts after the 14-byte file header and the 40-byte info header.
        EXPECT_EQ(read32(file, 10), 54u);
        EXPECT_EQ(read32(file, 14), 40u);
        EXPECT_EQ(read32(file, 18), uint32_t(c.width));
        // A positive height marks a bottom-up BMP, which matches the order of rows glReadPixels
        // delivers.
        EXPECT_EQ(read32(file, 22), uint32_t(c.height));
        EXPECT_EQ(read16(file, 26), 1);
        EXPECT_EQ(read16(file, 28), 24);
        EXPECT_EQ(read32(file, 30), 0u);
        // The image size field counts only the padded rows, without the 54 header bytes.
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
        // File row y is pattern row y: both are bottom row first, so the encoder keeps the row
        // order.
        const uint8_t* row = file.data() + 54 + y * stride;
        for (int x : {0, 1, 255, 1365}) {
            // BMP stores blue, green, red, so the constant 7 comes first and x comes last.
            EXPECT_EQ(row[3 * x + 0], 7) << x << "," << y;
            EXPECT_EQ(row[3 * x + 1], uint8_t(y)) << x << "," << y;
            EXPECT_EQ(row[3 * x + 2], uint8_t(x)) << x << "," << y;
        }
        // Each row's 4098 pixel bytes leave two padding bytes, which must be zero and not the 0xEE
        // from the input.
        EXPECT_EQ(row[stride - 2], 0) << "row " << y;
        EXPECT_EQ(row[stride - 1], 0) << "row " << y;
    }
}

TEST(RecordClock, FrameKShowsKOverTheRateAndTheShowEndsPast101Seconds)
{
    struct Case {
        int rate, counter;
        double time;
    };
    // Time is counter / rate, so at 30 frames/s frame 1074 shows 1074 / 30 = 35.8 s.
    const Case times[] = {{60, 0, 0.0},        {60, 1, 1.0 / 60},      {30, 1074, 35.8},
                          {30, 1075, 35.8 + 1.0 / 30}, {60, 6060, 101.0}, {30, 3030, 101.0}, {25, 2525, 101.0}};
    for (const Case& c : times)
        EXPECT_DOUBLE_EQ(recordFrameTime(c.rate, c.counter), c.time) << c.rate << " frames/s, frame " << c.counter;

    // Every frame up to 101.0 s exactly is drawn, the next one is not.
    const int counts[][2] = {{60, 6061}, {30, 3031}, {25, 2526}};
    for (const auto& c : counts) {
        EXPECT_EQ(recordFrameCount(c[0]), c[1]) << c[0] << " frames/s";
        // This compares the double exactly, so the last frame's time must come out as 101.0 with
        // no rounding error.
        EXPECT_EQ(recordFrameTime(c[0], c[1] - 1), 101.0) << "the last frame shows the end";
        EXPECT_GT(recordFrameTime(c[0], c[1]), 101.0);
    }
}

TEST(RecordClock, FileNamesAndProgressText)
{
    EXPECT_EQ(frameFileName("cap", 1), "cap/frame000001.bmp");
    EXPECT_EQ(frameFileName("a/b", 6061), "a/b/frame006061.bmp");
    EXPECT_EQ(frameFileName("cap", 1234567), "cap/frame1234567.bmp") << "seven digits when needed";
    // With 1023 characters of directory, the full name runs past 1024 characters and must still
    // come out whole.
    const std::string longDirectory(1023, 'd');
    EXPECT_EQ(frameFileName(longDirectory, 2), longDirectory + "/frame000002.bmp");
    EXPECT_EQ(soundtrackFileName(longDirectory), longDirectory + "/sfx.raw");

    // Seconds round to the nearest whole one, so 59.6 becomes "1m 00s"; negative input gives "0s";
    // 3723 s is 1 h 2 m 3 s.
    const std::pair<double, const char*> durations[] = {
        {0.0, "0s"}, {59.4, "59s"}, {59.6, "1m 00s"}, {3599.0, "59m 59s"}, {3723.0, "1h 02m 03s"}, {-2.0, "0s"}};
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(formatDuration(seconds), text) << seconds;
    // The show time prints with three decimals and the rate with two; 1283 s left is 21 m 23 s.
    EXPECT_EQ(formatRecordProgress(12, 3031, 0.36666, 2.345, 1283.0),
              "frame 12 of 3031, show time 0.367 s, 2.35 frames/s, 21m 23s left");
}

} // namespace
