#pragma once

// The song as the synthesizer reads it: 8072 little-endian half-float words
// (track, module, pattern, note and drum tables), zero-padded to a 64 x 64
// RGBA8 image. Compiled from data/song.txt at build time.
constexpr int sequenceDataSize = 16384;
constexpr int sequenceTextureWidth = 64;
extern const unsigned char sequenceData[sequenceDataSize];
