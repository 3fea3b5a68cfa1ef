#pragma once

#include <cstdint>
#include <vector>

// Bytes per row of a 24-bit frame file: three per pixel, padded to a multiple of 4.
int bitmapStride(int width);

// A complete 24-bit BMP file of width x height pixels. `rgbRows` holds the
// picture as glReadPixels delivers it with a pack alignment of 4: bottom row
// first, RGB, each row padded to bitmapStride(width).
std::vector<uint8_t> encodeFrameBitmap(int width, int height, const std::vector<uint8_t>& rgbRows);

// Reads the finished frame from the window's back buffer (framebuffer 0 must
// be bound) and writes it to `fileName`. Returns 1 when written, 0 when the
// file could not be written.
int writeFrameBitmap(const char* fileName);
