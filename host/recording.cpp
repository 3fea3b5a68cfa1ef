/*
 * Saves the finished frame as an uncompressed 24-bit BMP file. writeFrameBitmap reads the window's
 * pixels into rows padded to bitmapStride. encodeFrameBitmap puts the 54-byte header in front of
 * those rows. Reading and writing share one row layout, so only each pixel's channel order
 * changes.
 */
#include "host/recording.h"

#include "host/demo_window.h"
#include "host/gl.h"

#include <cstdio>

namespace {

// Writes the low 16 bits little-endian, the byte order of the BMP header; higher bits are dropped.
void put16(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void put32(uint8_t* at, uint32_t value)
{
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
}

} // namespace

// Rounds 3 * width up to a multiple of 4: width 5 gives (15 + 3) / 4 * 4 = 16 bytes, one of them
// padding.
int bitmapStride(int width)
{
    return (3 * width + 3) / 4 * 4;
}

std::vector<uint8_t> encodeFrameBitmap(int width, int height, const std::vector<uint8_t>& rgbRows)
{
    const uint32_t stride = uint32_t(bitmapStride(width));
    const uint32_t pixelBytes = stride * uint32_t(height);
    // 14 bytes of file header plus 40 of information header come before the pixels; zero-filling
    // leaves all row padding at 0.
    std::vector<uint8_t> file(54 + pixelBytes, 0);
    uint8_t* header = file.data();
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, 54 + pixelBytes); // file size
    put32(header + 10, 54);             // offset of the pixel data
    put32(header + 14, 40);             // size of the information header
    put32(header + 18, uint32_t(width));
    put32(header + 22, uint32_t(height)); // positive: bottom row first
    put16(header + 26, 1);                // planes
    put16(header + 28, 24);               // bits per pixel
    put32(header + 30, 0);                // uncompressed
    put32(header + 34, pixelBytes);
    put32(header + 38, 3780); // 96 dpi in pixels per metre
    put32(header + 42, 3780);

    uint8_t* pixels = file.data() + 54;
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = rgbRows.data() + size_t(y) * stride;
        uint8_t* out = pixels + size_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            // GL delivers RGB and BMP stores BGR, so red and blue swap places.
            out[3 * x + 0] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x + 0];
        }
    }
    return file;
}

int writeFrameBitmap(const char* fileName)
{
    std::vector<uint8_t> rgbRows(size_t(bitmapStride(screenWidth)) * size_t(screenHeight), 0);
    // Alignment 4 makes GL pad each row exactly as bitmapStride does, which the buffer's size
    // assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, screenWidth, screenHeight, GL_RGB, GL_UNSIGNED_BYTE, rgbRows.data());
    std::vector<uint8_t> file = encodeFrameBitmap(screenWidth, screenHeight, rgbRows);

    std::FILE* out = std::fopen(fileName, "wb");
    if (!out)
        return 0;
    bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // A failed close counts as a failed write, since buffered bytes may be lost.
    written = std::fclose(out) == 0 && written;
    return written ? 1 : 0;
}
