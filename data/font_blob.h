#pragma once

// The glyphs and the string table of the show's font: 1352 little-endian
// half-float words, uploaded as a 26 x 26 RGBA8 texture.
constexpr int fontBlobSize = 2704;
extern const unsigned char fontBlob[fontBlobSize];
